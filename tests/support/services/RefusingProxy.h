#pragma once
// A web proxy that wants credentials nobody gives it, for tests: listens on
// 127.0.0.1 (an ephemeral port), records the first line of every request
// that reaches it ("POST http://host:port/... HTTP/1.1", "CONNECT host:port
// HTTP/1.1") and answers each with 407, closing the connection.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileDescriptor.h"

namespace movrano::testing {

class RefusingProxy {
 public:
  RefusingProxy();  // throws std::runtime_error when it cannot listen
  ~RefusingProxy();
  RefusingProxy(const RefusingProxy&) = delete;
  RefusingProxy& operator=(const RefusingProxy&) = delete;

  std::string Url() const;  // "http://127.0.0.1:<port>"
  std::vector<std::string> RequestLines() const;

 private:
  void serve();
  void refuse(int connection);

  FileDescriptor listener_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace movrano::testing
