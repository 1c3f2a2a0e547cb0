#include "DelayRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "support/LoopbackAddress.h"

namespace movrano::bench {
namespace {

void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// Moves what `from` sends to `to`, each piece `oneWay` after it arrived
// and the first one `firstExtra` later still, never one before the other;
// passes the end of the stream on the same way. Ends when both are done
// or the relay stops (its sockets are shut down).
void DelayRelay::pump(int from, int to, bool fromClient, std::chrono::microseconds firstExtra) {
  struct Piece {
    Clock::time_point due;
    std::string bytes;  // empty: the end of the stream
  };
  std::deque<Piece> pieces;
  Clock::time_point last;
  bool ended = false;
  while (!ended || !pieces.empty()) {
    timespec wait{0, 100'000'000};
    if (!pieces.empty()) {
      const auto left = std::max(Clock::duration::zero(), pieces.front().due - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }
    pollfd p{from, POLLIN, 0};
    const int ready = ::ppoll(&p, ended ? 0 : 1, &wait, nullptr);
    if (ready > 0) {
      char buffer[64 << 10];
      const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      ended = n <= 0;
      const Clock::time_point now = Clock::now(), due = std::max(now + oneWay_ + firstExtra, last);
      firstExtra = {};
      last = due;
      pieces.push_back({due, n > 0 ? std::string(buffer, size_t(n)) : ""});
      std::lock_guard lock(mutex_);
      if (fromClient && inFlight_ == 0 && lastDelivered_) clientTime_ += now - *lastDelivered_;
      ++inFlight_;
    }
    while (!pieces.empty() && pieces.front().due <= Clock::now()) {
      const std::string bytes = std::move(pieces.front().bytes);
      pieces.pop_front();
      {
        std::lock_guard lock(mutex_);
        --inFlight_;
        lastDelivered_ = Clock::now();
      }
      if (bytes.empty()) {
        ::shutdown(to, SHUT_WR);
        continue;
      }
      if (::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
        ::shutdown(from, SHUT_RD);  // the other side is gone: so is this one
        return;
      }
    }
  }
}

std::chrono::duration<double> DelayRelay::takeClientTime() {
  std::lock_guard lock(mutex_);
  const auto time = clientTime_;
  clientTime_ = {};
  lastDelivered_.reset();
  return time;
}

DelayRelay::DelayRelay(uint16_t upstreamPort, std::chrono::microseconds oneWay)
    : upstreamPort_(upstreamPort),
      oneWay_(oneWay),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = testing::LoopbackAddress();
  socklen_t length = sizeof address;
  if (!listener_.valid() ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 64) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error(std::string("The relay cannot listen: ") + std::strerror(errno));
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { accept(); });
}

DelayRelay::~DelayRelay() {
  stopping_ = true;
  ::shutdown(listener_.get(), SHUT_RDWR);  // fails the accept that waits
  thread_.join();
  for (Link& link : links_) {
    ::shutdown(link.client.get(), SHUT_RDWR);
    ::shutdown(link.server.get(), SHUT_RDWR);
    link.up.join();
    link.down.join();
  }
}

void DelayRelay::accept() {
  while (!stopping_) {
    FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    ++taken_;
    FileDescriptor server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in upstream = testing::LoopbackAddress(upstreamPort_);
    if (::connect(server.get(), reinterpret_cast<const sockaddr*>(&upstream), sizeof upstream) != 0)
      continue;  // the client sees its connection closed
    NoDelay(client.get());
    NoDelay(server.get());
    std::lock_guard lock(mutex_);
    Link& link = links_.emplace_back();
    link.client = std::move(client);
    link.server = std::move(server);
    // The client's connect returned at once: what it sent first waits the
    // round trip of the handshake it would have waited for.
    link.up = std::thread(&DelayRelay::pump, this, link.client.get(), link.server.get(), true,
                          2 * oneWay_);
    link.down = std::thread(&DelayRelay::pump, this, link.server.get(), link.client.get(), false,
                            std::chrono::microseconds(0));
  }
}

}  // namespace movrano::bench
