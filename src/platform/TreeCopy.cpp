#include "platform/TreeCopy.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace movrano::copying {

namespace {

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Bytes written between two syncs that the copy starts early.
constexpr size_t kSyncEvery = size_t{128} << 20;

// Joins as std::filesystem::path does, for reports.
void Append(std::string& path, const std::string& name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

std::string Joined(std::string path, const std::string& name) {
  Append(path, name);
  return path;
}

}  // namespace

TreeCopy::TreeCopy(int from, int to, std::string fromPath, std::string toPath,
                   const BeforeFileOpen& beforeFileOpen)
    : beforeFileOpen_(beforeFileOpen),
      from_(from),
      to_(to),
      fromPath_(std::move(fromPath)),
      toPath_(std::move(toPath)),
      background_(to, kSyncEvery) {
  if (!noteFileSystem(to)) throw MakeOSError(errno);
}

// A folder of another file system that is mounted in the destination is
// synced too. Answers false (errno set) where it cannot be told.
bool TreeCopy::noteFileSystem(int folder) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return false;
  if (std::find(devices_.begin(), devices_.end(), st.st_dev) != devices_.end()) return true;
  FileDescriptor again(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!again.valid()) return false;
  devices_.push_back(st.st_dev);
  fileSystems_.push_back(std::move(again));
  return true;
}

// Files are not synced one by one: one sync of each file system makes the
// whole copy durable at a fraction of the cost.
void TreeCopy::sync() const {
  for (const FileDescriptor& folder : fileSystems_) {
    if (::syncfs(folder.get()) != 0) throw MakeOSError(errno);
  }
}

void TreeCopy::skip(const std::string& source, const std::string& reason, size_t entries) {
  skipped_.push_back({source, reason, entries});
}

std::string TreeCopy::sourceOf(const std::string& name) const {
  return Joined(fromPath_, name);
}

std::string TreeCopy::targetOf(const std::string& name) const {
  return Joined(toPath_, name);
}

void TreeCopy::run(bool toIsNew) {
  push("", {}, toIsNew);
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.next == frame.names.size()) {
      pop();
    } else {
      const std::string name = std::move(frame.names[frame.next++]);
      copyEntry(name);
    }
  }
}

// The folders just entered on both sides (none for the top).
void TreeCopy::push(const std::string& name, const struct stat& source, bool toIsNew) {
  Frame frame;
  frame.source = source;
  frame.fromLength = fromPath_.size();
  frame.toLength = toPath_.size();
  if (!name.empty()) {
    Append(fromPath_, name);
    Append(toPath_, name);
  }
  if (!toIsNew) RemoveLeftOvers(to_.fd());
  try {
    frame.names = NamesIn(from_.fd());
  } catch (const NotCopied& e) {
    skip(fromPath_, e.what());  // its listing failed: what it holds is unknown
  }
  frames_.push_back(std::move(frame));
}

// Back to the folders above, once the copy of the deepest is complete; the
// top folder is its caller's.
void TreeCopy::pop() {
  const Frame frame = std::move(frames_.back());
  frames_.pop_back();
  if (frames_.empty()) return;
  if (!from_.lost() && !to_.lost()) {
    try {
      TakeOverFolder(from_.fd(), to_.fd(), frame.source);
    } catch (const NotCopied& e) {
      skip(fromPath_, e.what());
    }
  }
  from_.leave();
  to_.leave();
  fromPath_.resize(frame.fromLength);
  toPath_.resize(frame.toLength);
  // The folder above was moved or replaced: what is left of it is not copied.
  if (from_.lost() || to_.lost()) {
    skip(fromPath_, Changed().what());
    frames_.back().next = frames_.back().names.size();
  }
}

void TreeCopy::copyEntry(const std::string& name) {
  try {
    const struct stat seen = StatAt(from_.fd(), name);
    if (S_ISDIR(seen.st_mode)) {
      copyFolder(name, seen);
    } else if (S_ISREG(seen.st_mode)) {
      copyFile(name, seen);
    } else if (S_ISLNK(seen.st_mode)) {
      copyLink(name, seen);
    } else {
      throw NotCopied(std::string("it is a ") + KindOf(seen.st_mode) +
                      ", not a file, folder or link");
    }
  } catch (const NotCopied& e) {
    skip(sourceOf(name), e.what());
  }
}

// What stands at the target is not followed nor removed where the source
// has a file or link: a folder, or a user's link out of the store.
void TreeCopy::refuseTargetInTheWay(const std::string& name, bool linkAllowed) const {
  struct stat existing;
  if (::fstatat(to_.fd(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    throw NotCopied(errno);
  }
  if (S_ISDIR(existing.st_mode)) throw NotCopied(Quoted(targetOf(name)) + " is a folder");
  if (S_ISLNK(existing.st_mode) && !linkAllowed) {
    throw NotCopied(Quoted(targetOf(name)) + " is a symbolic link");
  }
}

void TreeCopy::copyFile(const std::string& name, const struct stat& seen) {
  refuseTargetInTheWay(name, false);
  if (beforeFileOpen_) beforeFileOpen_(sourceOf(name));
  struct stat now;
  const FileDescriptor in = OpenSourceAt(from_.fd(), name, seen, 0, now);
  const int to = to_.fd();
  FileDescriptor out;
  TempEntry temp(to, [&](const std::string& tempName) {
    out = FileDescriptor(
        ::openat(to, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return out.valid();
  });
  CopyFileContents(contents_, in.get(), out.get(), now);
  // Where writing fails late (a network file system), only the close says so.
  if (::close(out.release()) != 0) throw NotCopied(errno);
  temp.renameTo(name);
  background_.written(static_cast<size_t>(now.st_size));
}

void TreeCopy::copyLink(const std::string& name, const struct stat& seen) {
  refuseTargetInTheWay(name, true);
  std::vector<char> text(PATH_MAX + 1);
  const ssize_t length = ::readlinkat(from_.fd(), name.c_str(), text.data(), text.size());
  if (length < 0) throw errno == EINVAL ? Changed() : NotCopied(errno);
  if (static_cast<size_t>(length) >= text.size()) throw NotCopied(ENAMETOOLONG);
  text[static_cast<size_t>(length)] = '\0';
  const int to = to_.fd();
  TempEntry temp(to, [&](const std::string& tempName) {
    return ::symlinkat(text.data(), to, tempName.c_str()) == 0;
  });
  // A link's own owner and times, where the file system keeps them.
  ::fchownat(to, temp.name().c_str(), seen.st_uid, seen.st_gid, AT_SYMLINK_NOFOLLOW);
  const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
  ::utimensat(to, temp.name().c_str(), times, AT_SYMLINK_NOFOLLOW);
  temp.renameTo(name);
}

// The folder of the same name in the destination, made when missing
// (private until its copy is complete). `made` tells which.
FileDescriptor TreeCopy::targetFolder(const std::string& name, bool& made) const {
  const int to = to_.fd();
  struct stat existing;
  made = false;
  if (::fstatat(to, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(existing.st_mode)) throw NotCopied(Quoted(targetOf(name)) + " is a symbolic link");
    if (!S_ISDIR(existing.st_mode)) {
      throw NotCopied(Quoted(targetOf(name)) + " is a file, not a folder");
    }
  } else if (errno != ENOENT) {
    throw NotCopied(errno);
  } else if (::mkdirat(to, name.c_str(), 0700) == 0) {
    made = true;
  } else if (errno != EEXIST) {
    throw NotCopied(errno);
  }
  FileDescriptor folder(
      ::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    if (errno == ELOOP) throw NotCopied(Quoted(targetOf(name)) + " is a symbolic link");
    if (errno == ENOTDIR) throw NotCopied(Quoted(targetOf(name)) + " is a file, not a folder");
    throw NotCopied(errno);
  }
  return folder;
}

void TreeCopy::copyFolder(const std::string& name, const struct stat& seen) {
  struct stat now;
  FileDescriptor in = OpenSourceAt(from_.fd(), name, seen, O_DIRECTORY, now);
  bool made = false;
  FileDescriptor out;
  try {
    out = targetFolder(name, made);
  } catch (const NotCopied& e) {
    skip(sourceOf(name), e.what(), EntriesAt(from_.fd(), name));
    return;
  }
  if (!noteFileSystem(out.get())) throw NotCopied(errno);
  from_.enter(std::move(in));
  to_.enter(std::move(out));
  push(name, now, made);
}

}  // namespace movrano::copying
