/*
 * Copies a folder tree into another folder through open descriptors. CopyDirectory and
 * CopyDirectoryInto both open the source with OpenSourceFolder, which refuses a missing source or
 * a destination inside it. They then open or make the destination folder and pass both descriptors
 * to CopyInto, which runs a TreeCopy and returns its skipped entries. OpenFolder::CreateNew gives
 * a folder that this process made and holds open, so CopyDirectoryInto and CopyFileInto create
 * their entries by name relative to its descriptor rather than by path.
 */
#include "platform/DirectoryCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/EntryCopy.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/TreeCopy.h"

namespace movrano {

namespace fs = std::filesystem;

namespace {

using namespace copying;

// The destination is the source or one of its sub-folders (also through
// links or a different spelling).
bool InsideSource(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  // weakly_canonical resolves links and ".." in the part that exists, so "/v/a/../a/sub" and
  // "/v/a/sub" compare equal; an error on either side answers false, leaving the refusal to later
  // steps.
  const fs::path from = fs::weakly_canonical(source, ec);
  if (ec) return false;
  const fs::path to = fs::weakly_canonical(destination, ec);
  if (ec) return false;
  // Element by element: source "/d/vault" against "/d/vault/copy" matches every source element and
  // answers true, while against "/d/vaults" the element "vault" differs from "vaults" and answers
  // false.
  auto f = from.begin();
  auto t = to.begin();
  for (; f != from.end(); ++f, ++t) {
    if (f->empty() && std::next(f) == from.end()) break;  // trailing "/"
    if (t == to.end() || *f != *t) return false;
  }
  return true;
}

// The source folder, opened once its copy may go to `destination`.
FileDescriptor OpenSourceFolder(const fs::path& source, const fs::path& destination,
                                struct stat& st) {
  std::error_code ec;
  // The error code is swallowed, so a path whose kind cannot be read is reported as not found as
  // well.
  if (source.empty() || !fs::is_directory(source, ec)) {
    throw EDirectoryNotFoundException(
        Format("The specified path was not found: %s", source.string()));
  }
  if (InsideSource(source, destination)) {
    throw EInOutError(Format("Cannot copy the folder %s into itself (%s)", source.string(),
                             destination.string()));
  }
  FileDescriptor fd(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // `st` receives the source folder's owner, mode and times, which CopyInto later gives to a
  // destination folder made here.
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) throw MakeOSError(errno);
  return fd;
}

// Makes the folder's missing parents as `mkdir -p` does (0755 within the
// umask, never wider).
void MakeParents(const fs::path& folder) {
  // For "/a/b/c" where only "/a" exists, the stat of "/a/b" fails, the recursion stops at "/a",
  // and "/a/b" is made; "/a/b/c" itself is left to the caller. The `parent == folder` test ends
  // the recursion at the root, whose parent is itself.
  const fs::path parent = folder.parent_path();
  struct stat st;
  if (parent.empty() || parent == folder || ::stat(parent.c_str(), &st) == 0) return;
  MakeParents(parent);
  // EEXIST is accepted because another process may make the same parent in the meantime.
  if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) throw MakeOSError(errno);
}

// Copies into the open destination folder; one that this copy made takes
// the source's owner and mode, as `cp -a` gives them.
std::vector<SkippedEntry> CopyInto(int from, const struct stat& source, const fs::path& sourcePath,
                                   int to, const fs::path& destination, bool made,
                                   const BeforeFileOpen& beforeFileOpen) {
  TreeCopy copy(from, to, sourcePath.string(), destination.string(), beforeFileOpen);
  copy.run(made);
  // The top folder's own attributes are set only after the tree is in place, because every entry
  // written into it changes its times. A failure here becomes a skipped entry for the source
  // folder rather than ending the copy.
  if (made) {
    try {
      TakeOverFolder(from, to, source);
    } catch (const NotCopied& e) {
      copy.skip(sourcePath, e.what());
    }
  } else {
    // A folder that already existed keeps its owner and mode; only its times follow the source.
    TakeOverTimes(to, source);
  }
  // The sync comes after the top folder's attributes, so those changes are included too.
  copy.sync();
  return std::move(copy).skipped();
}

}  // namespace

// A skipped folder with ten entries below it adds 11.
size_t EntriesNotCopied(const std::vector<SkippedEntry>& skipped) {
  size_t entries = 0;
  for (const SkippedEntry& s : skipped)
    entries += s.entries;
  return entries;
}

std::optional<OpenFolder> OpenFolder::CreateNew(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) != 0) {
    // An entry of that name of any kind makes mkdir fail with EEXIST, which answers nothing
    // instead of raising.
    if (errno == EEXIST) return std::nullopt;
    throw MakeOSError(errno);
  }
  // O_NOFOLLOW makes the open fail when a link has replaced the new folder, which also answers
  // nothing.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  // Who can write the parent folder can put a folder of theirs in its place.
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return std::nullopt;
  return OpenFolder(path, std::move(fd));
}

std::vector<SkippedEntry> CopyDirectory(const fs::path& source, const fs::path& destination,
                                        const BeforeFileOpen& beforeFileOpen) {
  struct stat st;
  const FileDescriptor from = OpenSourceFolder(source, destination, st);
  // A destination written with a trailing slash, "/x/y/", has no file name, so the folder becomes
  // "/x/y".
  const fs::path folder = destination.has_filename() ? destination : destination.parent_path();
  struct stat existing;
  bool made = false;
  if (::stat(folder.c_str(), &existing) != 0) {
    if (errno != ENOENT) throw MakeOSError(errno);
    MakeParents(folder);
    // Mode 0700 keeps others out while the copy is under way; CopyInto gives the source's owner
    // and mode once `made` is true.
    if (::mkdir(folder.c_str(), 0700) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      throw MakeOSError(errno);
    }
  }
  const FileDescriptor to(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!to.valid()) throw MakeOSError(errno);
  return CopyInto(from.get(), st, source, to.get(), destination, made, beforeFileOpen);
}

std::vector<SkippedEntry> CopyDirectoryInto(const fs::path& source, const OpenFolder& parent,
                                            const std::string& name) {
  struct stat st;
  const FileDescriptor from = OpenSourceFolder(source, parent.path() / name, st);
  // mkdirat fails on any existing name, so no existing entry is ever reused, which is why `made`
  // is always true here.
  if (::mkdirat(parent.fd(), name.c_str(), 0700) != 0) throw MakeOSError(errno);
  const FileDescriptor to(
      ::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to.valid()) throw MakeOSError(errno);
  return CopyInto(from.get(), st, source, to.get(), parent.path() / name, true, {});
}

void CopyFileInto(const fs::path& source, const OpenFolder& folder, const std::string& name) {
  // Turns an errno into an EInOutError carrying the system's message for it.
  const auto fail = [](int error) { return EInOutError(std::system_category().message(error)); };
  struct stat st;
  const FileDescriptor in = OpenWithoutWaiting(source, st);
  if (!in.valid()) throw fail(errno);
  // A source that is not a regular file is refused with the text for EINVAL.
  if (!S_ISREG(st.st_mode)) throw fail(EINVAL);
  // O_EXCL and O_NOFOLLOW make the open fail on any existing name or link; mode 0600 holds until
  // CopyFileContents sets the source's mode.
  FileDescriptor out(::openat(folder.fd(), name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) throw fail(errno);
  try {
    ContentCopier contents;
    CopyFileContents(contents, in.get(), out.get(), st);
    // The close is checked because some write errors are reported only there; release() keeps the
    // descriptor from being closed a second time.
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) throw NotCopied(errno);
  } catch (const NotCopied& e) {
    ::unlinkat(folder.fd(), name.c_str(), 0);
    throw EInOutError(e.what());
  }
}

}  // namespace movrano
