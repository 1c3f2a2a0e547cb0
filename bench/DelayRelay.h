#pragma once
// A network path of a given round trip, for benchmarks: a TCP relay on
// 127.0.0.1 (an ephemeral port) that holds every byte a fixed time in each
// direction before passing it on to 127.0.0.1:<upstream port>, and counts
// the connections it takes. A new connection costs a round trip, as its
// TCP handshake would: the first bytes the client sends wait that much
// longer. Bandwidth is not limited. It also tells how long its clients
// took between an answer and what they sent next: their own work, when
// one client at a time makes one request at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/FileDescriptor.h"

namespace movrano::bench {

class DelayRelay {
 public:
  DelayRelay(uint16_t upstreamPort, std::chrono::microseconds oneWay);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  uint16_t port() const { return port_; }
  size_t connectionsTaken() const { return taken_; }
  // The time from the delivery of the last bytes it held to the arrival of
  // a client's next bytes, summed since the last call.
  std::chrono::duration<double> takeClientTime();

 private:
  struct Link {
    FileDescriptor client, server;
    std::thread up, down;
  };
  using Clock = std::chrono::steady_clock;
  void accept();
  void pump(int from, int to, bool fromClient, std::chrono::microseconds firstExtra);

  uint16_t upstreamPort_;
  std::chrono::microseconds oneWay_;
  FileDescriptor listener_;
  uint16_t port_ = 0;
  std::atomic<size_t> taken_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::list<Link> links_;
  size_t inFlight_ = 0;  // pieces held, either way
  std::optional<Clock::time_point> lastDelivered_;
  Clock::duration clientTime_{};
  std::thread thread_;
};

}  // namespace movrano::bench
