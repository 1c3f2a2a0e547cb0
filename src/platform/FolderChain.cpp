/*
 * Keeps the open folders of a walk as a stack whose top entry is never owned. Once the depth
 * passes kHeld, enter closes the level above after noting its device and inode. leave reopens that
 * level through ".." of the folder below and keeps it only when both still match; otherwise fd
 * stays -1.
 */
#include "platform/FolderChain.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace movrano::copying {

FolderChain::FolderChain(int top) {
  levels_.push_back({FileDescriptor(), top});
}

void FolderChain::enter(FileDescriptor folder) {
  Level& above = levels_.back();
  if (levels_.size() > kHeld && above.fd >= 0) {
    // One that cannot be told again is lost on the way back.
    struct stat st;
    if (::fstat(above.fd, &st) == 0) {
      above.device = st.st_dev;
      above.inode = st.st_ino;
    }
    above.owned.reset();
    above.fd = -1;
  }
  const int fd = folder.get();
  levels_.push_back({std::move(folder), fd});
}

void FolderChain::leave() {
  if (levels_.size() == 1) return;
  const Level below = std::move(levels_.back());
  levels_.pop_back();
  Level& back = levels_.back();
  // Nothing to reopen when the level above stayed open, or when the folder below was itself lost
  // and has no ".." to open.
  if (back.fd >= 0 || below.fd < 0) return;
  FileDescriptor again(::openat(below.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!again.valid() || ::fstat(again.get(), &st) != 0 || st.st_dev != back.device ||
      st.st_ino != back.inode) {
    return;
  }
  back.fd = again.get();
  back.owned = std::move(again);
}

}  // namespace movrano::copying
