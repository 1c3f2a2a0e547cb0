#include "support/services/RefusingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/LoopbackAddress.h"

namespace movrano::testing {
namespace {

constexpr int kReadWaitMs = 10000;  // a client that sends nothing more is given up
constexpr size_t kLongestHead = 64 << 10;

// Reads what is there, after waiting for it; "" once the peer is gone or silent.
std::string ReadSome(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, kReadWaitMs) <= 0) return {};
  char buffer[4096];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The value of Content-Length in a request head, 0 when none.
size_t ContentLength(const std::string& head) {
  const char* const name = "\r\ncontent-length:";
  std::string lower = head;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find(name);
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + std::strlen(name)));
}

}  // namespace

RefusingProxy::RefusingProxy() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = LoopbackAddress();
  socklen_t length = sizeof address;
  if (!listener_.valid() ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 16) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error(std::string("The refusing proxy cannot listen: ") +
                             std::strerror(errno));
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RefusingProxy::~RefusingProxy() {
  // A listening socket shut down fails the accept that waits on it.
  ::shutdown(listener_.get(), SHUT_RDWR);
  thread_.join();
}

std::string RefusingProxy::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> RefusingProxy::RequestLines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void RefusingProxy::serve() {
  while (true) {
    const FileDescriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    refuse(connection.get());
  }
}

void RefusingProxy::refuse(int connection) {
  std::string head;
  size_t end;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    const std::string more = ReadSome(connection);
    if (more.empty() || head.size() > kLongestHead) return;
    head += more;
  }
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(head.substr(0, head.find("\r\n")));
  }
  // The body is read too: a socket closed on unread bytes is reset, and the
  // reset may overtake the answer.
  for (size_t body = head.size() - end - 4, length = ContentLength(head); body < length;) {
    const std::string more = ReadSome(connection);
    if (more.empty()) return;
    body += more.size();
  }
  const std::string answer =
      "HTTP/1.1 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: Basic realm=\"company proxy\"\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n";
  if (::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return;
  ::shutdown(connection, SHUT_WR);
  while (!ReadSome(connection).empty()) {
  }
}

}  // namespace movrano::testing
