#include "TurnCounter.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <atomic>

namespace movrano::bench {

namespace {

constexpr int kSockets = 4096;

std::atomic<size_t> turns{0};
// Per socket: whether it received since it last sent.
std::array<std::atomic<bool>, kSockets> sentLast{};

using SendFn = ssize_t (*)(int, const void*, size_t, int);
using RecvFn = ssize_t (*)(int, void*, size_t, int);

}  // namespace

size_t TurnsSoFar() {
  return turns;
}

}  // namespace movrano::bench

using movrano::bench::kSockets;
using movrano::bench::RecvFn;
using movrano::bench::SendFn;
using movrano::bench::sentLast;
using movrano::bench::turns;

// The C library's calls, by their own names, so that the database client
// (a shared library) reaches these.
extern "C" ssize_t send(int fd, const void* buffer, size_t length, int flags) {
  static const auto real = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "send"));
  if (fd >= 0 && fd < kSockets && !sentLast[fd].exchange(true)) ++turns;
  return real(fd, buffer, length, flags);
}

extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
  static const auto real = reinterpret_cast<RecvFn>(dlsym(RTLD_NEXT, "recv"));
  const ssize_t got = real(fd, buffer, length, flags);
  if (got > 0 && fd >= 0 && fd < kSockets) sentLast[fd] = false;
  return got;
}
