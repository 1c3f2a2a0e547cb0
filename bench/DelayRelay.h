#pragma once
// A network path of a given round trip, for benchmarks: a TCP relay on
// 127.0.0.1 (an ephemeral port) that holds every byte a fixed time in each
// direction before passing it on to 127.0.0.1:<upstream port>, and counts
// the connections it takes. A new connection costs a round trip, as its
// TCP handshake would: the first bytes the client sends wait that much
// longer. Bandwidth is not limited.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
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

 private:
  struct Link {
    FileDescriptor client, server;
    std::thread up, down;
  };
  void accept();

  uint16_t upstreamPort_;
  std::chrono::microseconds oneWay_;
  FileDescriptor listener_;
  uint16_t port_ = 0;
  std::atomic<size_t> taken_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::list<Link> links_;
  std::thread thread_;
};

}  // namespace movrano::bench
