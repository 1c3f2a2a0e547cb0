#pragma once
// A name server that takes every query and answers none, for tests. The
// calling thread, and the threads it starts from then on, get a network of
// their own (only a loopback interface) and a view of the file system of
// their own in which /etc/resolv.conf names the silent server at
// 127.0.0.1:53, with a 30 s wait per lookup. The rest of the process keeps
// its network and its files. The thread cannot go back: make one on a
// thread of its own that ends afterwards, and end it there. Needs root.
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/FileDescriptor.h"
#include "support/db/LoopbackNamespace.h"
#include "support/platform/TempDir.h"

namespace movrano::testing {

class SilentResolver {
 public:
  // Throws std::runtime_error with the reason when the thread cannot move.
  SilentResolver();
  ~SilentResolver();
  SilentResolver(const SilentResolver&) = delete;
  SilentResolver& operator=(const SilentResolver&) = delete;

  // The queries that reached it. Any thread.
  size_t Queries() const { return queries_; }

 private:
  TempDir dir_;
  LoopbackNamespace network_;
  ino_t view_ = 0;  // the mount namespace it made
  FileDescriptor socket_;
  std::atomic<size_t> queries_{0};
  std::thread thread_;
};

}  // namespace movrano::testing
