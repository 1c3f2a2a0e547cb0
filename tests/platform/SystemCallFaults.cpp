/*
 * Replaces close() and syncfs() for the test executable; each finds the C library's own function
 * once through dlsym(RTLD_NEXT) and calls it unless an armed error applies. FailingClose and
 * FailingSyncfs arm the shared atomics in their constructors and zero the error in their
 * destructors, so a fault lasts only while one of them is alive.
 */
#include "SystemCallFaults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace movrano::testing {

namespace {

std::atomic<int> closeError{0};
std::atomic<int> syncfsError{0};
std::atomic<dev_t> syncfsDevice{0};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool WrittenFile(int fd) {
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &st) == 0 &&
         S_ISREG(st.st_mode);
}

bool OnDevice(int fd, dev_t device) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == device;
}

}  // namespace

FailingClose::FailingClose(int error) {
  closeError = error;
}

FailingClose::~FailingClose() {
  closeError = 0;
}

FailingSyncfs::FailingSyncfs(dev_t device, int error) {
  syncfsDevice = device;
  syncfsError = error;
}

FailingSyncfs::~FailingSyncfs() {
  syncfsError = 0;
}

}  // namespace movrano::testing

using movrano::testing::closeError;
using movrano::testing::syncfsDevice;
using movrano::testing::syncfsError;

extern "C" int close(int fd) {
  static const auto real = movrano::testing::Next<int (*)(int)>("close");
  const int error = closeError;
  // Checked before the real close, because fcntl and fstat need the descriptor still open; a
  // failure of the real close is returned as it is.
  const bool fail = error != 0 && movrano::testing::WrittenFile(fd);
  const int result = real(fd);
  if (!fail || result != 0) return result;
  errno = error;
  return -1;
}

extern "C" int syncfs(int fd) {
  static const auto real = movrano::testing::Next<int (*)(int)>("syncfs");
  const int error = syncfsError;
  if (error != 0 && movrano::testing::OnDevice(fd, syncfsDevice)) {
    errno = error;
    return -1;
  }
  return real(fd);
}
