#include "support/services/SilentResolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/LoopbackAddress.h"

namespace movrano::testing {
namespace {

constexpr const char* kResolvConf = "/etc/resolv.conf";

// The calling thread's view of the mounts, by its namespace's inode.
ino_t MountNamespace() {
  struct stat s {};
  return ::stat("/proc/thread-self/ns/mnt", &s) == 0 ? s.st_ino : 0;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("Silent resolver: " + what + ": " + std::strerror(errno));
}

}  // namespace

SilentResolver::SilentResolver() {
  const std::string conf =
      dir_.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n").string();
  if (::unshare(CLONE_NEWNS) != 0) Fail("unshare");
  socket_ = FileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = LoopbackAddress(53);
  if (!socket_.valid() ||
      ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    Fail("bind 127.0.0.1:53");
  // Last, since nothing undoes it when this fails. Mounts made from here
  // on stay in this view.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    Fail("make the mounts private");
  if (::mount(conf.c_str(), kResolvConf, nullptr, MS_BIND, nullptr) != 0)
    Fail(std::string("mount over ") + kResolvConf);
  view_ = MountNamespace();
  thread_ = std::thread([this] {
    char query[512];
    while (::recv(socket_.get(), query, sizeof query, 0) > 0)
      ++queries_;
  });
}

SilentResolver::~SilentResolver() {
  ::shutdown(socket_.get(), SHUT_RDWR);  // ends the wait for the next query
  thread_.join();
  // The file can go only once no mount stands on it; on another thread the
  // mount there would be the rest of the process's own.
  if (view_ != 0 && MountNamespace() == view_) ::umount2(kResolvConf, MNT_DETACH);
}

}  // namespace movrano::testing
