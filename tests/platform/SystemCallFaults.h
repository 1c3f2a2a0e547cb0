#pragma once
// System calls that fail on demand, for the tests of this executable only:
// it defines close() and syncfs() itself, which the code under test then
// calls in place of the C library's. While nothing is armed they are the C
// library's own.
#include <sys/types.h>

namespace movrano::testing {

// While alive, closing a regular file open for writing fails with `error`
// (the descriptor is closed all the same), as where a write error shows
// only at the close (a network file system, a full disk with delayed
// allocation).
class FailingClose {
 public:
  explicit FailingClose(int error);
  ~FailingClose();
  FailingClose(const FailingClose&) = delete;
  FailingClose& operator=(const FailingClose&) = delete;
};

// While alive, syncing the file system of `device` fails with `error`.
class FailingSyncfs {
 public:
  FailingSyncfs(dev_t device, int error);
  ~FailingSyncfs();
  FailingSyncfs(const FailingSyncfs&) = delete;
  FailingSyncfs& operator=(const FailingSyncfs&) = delete;
};

}  // namespace movrano::testing
