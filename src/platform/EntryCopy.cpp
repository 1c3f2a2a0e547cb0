/*
 * Provides the per-entry steps of the directory copy, each working relative to open folder
 * descriptors. A folder is listed whole, and a source entry is opened only when it still matches
 * what the listing saw. Owner, mode, POSIX access lists and times are set on the open copy;
 * contents are copied in the kernel, with a buffered fallback. Temporary entries are either
 * renamed into place or unlinked. Every per-entry failure is raised as NotCopied, carrying errno
 * where there is one, so the caller can record the entry as skipped and go on.
 */
#include "platform/EntryCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/FolderChain.h"
#include "platform/TempName.h"

namespace movrano::copying {

namespace {

// A POSIX access list of an open file; nothing where it has none, or its
// file system keeps none.
std::optional<std::string> AccessListOf(int fd, const char* name) {
  char small[256];
  // Most lists fit in 256 bytes, so one call usually suffices.
  ssize_t size = ::fgetxattr(fd, name, small, sizeof small);
  if (size >= 0) return std::string(small, static_cast<size_t>(size));
  // On ERANGE the size is asked for and the list is read again; if it grew in between, ERANGE
  // repeats the loop. Any other error, such as a missing list or a file system without lists,
  // answers nothing.
  while (errno == ERANGE) {
    size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) break;
    std::string value(static_cast<size_t>(size), '\0');
    size = ::fgetxattr(fd, name, value.data(), value.size());
    if (size >= 0) return value.substr(0, static_cast<size_t>(size));
  }
  return std::nullopt;
}

// Errors that only say the kernel cannot copy between these two files.
bool KernelCopyUnsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
         error == EBADF;
}

constexpr size_t kBufferSize = size_t{256} << 10;

}  // namespace

NotCopied::NotCopied(int code)
    : std::runtime_error(std::system_category().message(code)), error(code) {}

NotCopied Changed() {
  return NotCopied("it changed while the copy ran");
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "named pipe";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
  return "special file";
}

std::vector<std::string> NamesIn(int folder) {
  // A fresh descriptor for "." is opened because closedir closes the descriptor it was given, and
  // the caller's descriptor must stay open.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw NotCopied(errno);
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    const int error = errno;
    ::close(fd);
    throw NotCopied(error);
  }
  std::vector<std::string> names;
  for (;;) {
    // Clearing errno separates readdir's normal end, a null result with errno 0, from a failure.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) throw NotCopied(error);
  return names;
}

struct stat StatAt(int folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw NotCopied(errno);
  return st;
}

FileDescriptor OpenSourceAt(int folder, const std::string& name, const struct stat& seen, int flags,
                            struct stat& now) {
  FileDescriptor fd(::openat(folder, name.c_str(),
                             flags | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    // ELOOP comes from O_NOFOLLOW meeting a link, ENOTDIR from a non-folder where O_DIRECTORY was
    // asked for, and ENOENT from a removed entry; all three mean the entry changed.
    if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) throw Changed();
    throw NotCopied(errno);
  }
  if (::fstat(fd.get(), &now) != 0) throw NotCopied(errno);
  if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino ||
      (now.st_mode & S_IFMT) != (seen.st_mode & S_IFMT)) {
    throw Changed();
  }
  return fd;
}

void TakeOverAccessLists(int in, int out, bool folder) {
  static const char* const kLists[] = {"system.posix_acl_access", "system.posix_acl_default"};
  // Folders take both lists, the default one included; files take only the access list.
  for (size_t i = 0; i < (folder ? 2u : 1u); ++i) {
    const std::optional<std::string> wanted = AccessListOf(in, kLists[i]);
    // When both sides match, including both having none, nothing is written, so file systems
    // without lists are left alone. A list that the copy inherited but the source lacks is
    // removed.
    if (wanted == AccessListOf(out, kLists[i])) continue;
    const int done = wanted ? ::fsetxattr(out, kLists[i], wanted->data(), wanted->size(), 0)
                            : ::fremovexattr(out, kLists[i]);
    if (done != 0) throw NotCopied(errno);
  }
}

// A setuid or setgid bit on a copy whose owner could not be given would let
// it run as the copier.
void TakeOverOwnerAndMode(int in, int out, const struct stat& source) {
  mode_t mode = source.st_mode & 07777;
  // A failed fchown is not raised; the copy keeps going without setuid and setgid.
  if (::fchown(out, source.st_uid, source.st_gid) != 0) mode &= ~(S_ISUID | S_ISGID);
  TakeOverAccessLists(in, out, S_ISDIR(source.st_mode));
  // The mode is set after the lists, so the final permission bits are the source's even though
  // writing an access list also rewrites the mode.
  if (::fchmod(out, mode) != 0) throw NotCopied(errno);
}

bool TakeOverTimes(int fd, const struct stat& source) {
  // Only access and modification times can be given; the change time is set by the kernel.
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  return ::futimens(fd, times) == 0;
}

void TakeOverFolder(int in, int out, const struct stat& source) {
  struct stat current;
  if (::fstat(out, &current) != 0 || current.st_uid != source.st_uid ||
      current.st_gid != source.st_gid || (current.st_mode & 07777) != (source.st_mode & 07777)) {
    TakeOverOwnerAndMode(in, out, source);
  } else {
    TakeOverAccessLists(in, out, true);
  }
  // The result is ignored, so a folder whose times cannot be set still counts as copied.
  TakeOverTimes(out, source);
}

void ContentCopier::copy(int in, int out) {
  for (;;) {
    // Null offsets use and advance the file positions, so when the kernel copy stops partway, the
    // read loop goes on from where it stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n == 0) return;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (KernelCopyUnsupported(errno)) break;
    throw NotCopied(errno);
  }
  // Made once: filling a fresh buffer for every small file costs more than
  // copying it.
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  for (;;) {
    const ssize_t n = ::read(in, buffer_.get(), kBufferSize);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw NotCopied(errno);
    }
    try {
      WriteAll(out, std::string_view(buffer_.get(), static_cast<size_t>(n)));
    } catch (const EOSError& e) {
      // WriteAll's EOSError is turned into NotCopied with the same error code.
      throw NotCopied(e.errorCode());
    }
  }
}

// The writing is not started file by file, which made the copy wait for
// the disk: the tree copy starts it in the background (BackgroundSync.h).
void CopyFileContents(ContentCopier& contents, int in, int out, const struct stat& source) {
  // Times come last, because writing the contents and changing the owner would alter them.
  contents.copy(in, out);
  TakeOverOwnerAndMode(in, out, source);
  if (!TakeOverTimes(out, source)) throw NotCopied(errno);
}

TempEntry::~TempEntry() {
  // An empty name means the entry took its final name.
  if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
}

void TempEntry::renameTo(const std::string& name) {
  if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) throw NotCopied(errno);
  // The name is cleared so that the destructor does not unlink the entry under its final name.
  name_.clear();
}

void RemoveLeftOvers(int folder) {
  try {
    for (const std::string& name : NamesIn(folder)) {
      // Only names that IsLeftOverTempName accepts are unlinked; failures to unlink are ignored.
      if (IsLeftOverTempName(name)) ::unlinkat(folder, name.c_str(), 0);
    }
  } catch (const NotCopied&) {
    // a folder that cannot be listed fails its copy on its own
  }
}

size_t EntriesAt(int folder, const std::string& name) {
  // Whatever is no folder (or cannot be opened as one) is one entry.
  FileDescriptor top(
      ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // Counted depth-first without recursion: a folder holding a/ (with x and y) and the file b
  // counts itself, a, x, y and b, which is 5. A folder that cannot be listed counts as itself
  // only.
  size_t entries = 1;
  if (!top.valid()) return entries;
  FolderChain chain(top.get());
  // The names still to count in each folder of the chain.
  std::vector<std::vector<std::string>> pending;
  const auto list = [&] {
    try {
      pending.push_back(NamesIn(chain.fd()));
    } catch (const NotCopied&) {
      pending.emplace_back();
    }
  };
  list();
  while (!pending.empty()) {
    std::vector<std::string>& names = pending.back();
    // `pending` holds one name list per level of `chain`, so each pop is paired with a
    // chain.leave().
    if (names.empty() || chain.lost()) {
      pending.pop_back();
      chain.leave();
      continue;
    }
    const std::string inner = std::move(names.back());
    names.pop_back();
    ++entries;
    FileDescriptor below(::openat(chain.fd(), inner.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // An inner entry that is not a folder, or is a link, is counted but not entered.
    if (!below.valid()) continue;
    chain.enter(std::move(below));
    list();
  }
  return entries;
}

}  // namespace movrano::copying
