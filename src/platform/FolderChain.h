#pragma once
// The open folders from the top of a walk down to the folder it is in, at
// any depth with a bounded number of descriptors: the top folders and the
// deepest stay open, a folder between is closed on the way down and opened
// again through ".." of the one below on the way back, only when it is
// still the folder it was. For the directory copy.
#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "platform/FileDescriptor.h"

namespace movrano::copying {

class FolderChain {
 public:
  // Folders less deep than this stay open.
  static constexpr size_t kHeld = 16;

  // `top` stays open with its owner.
  explicit FolderChain(int top);
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The deepest folder; -1 once it is lost.
  int fd() const { return levels_.back().fd; }
  // The walk came back to a folder that was moved or replaced meanwhile,
  // or to one above such a folder that was closed.
  bool lost() const { return fd() < 0; }

  // Goes down into `folder`, opened in the deepest one.
  void enter(FileDescriptor folder);
  // Goes back up to the folder above the deepest (not beyond the top).
  void leave();

 private:
  struct Level {
    FileDescriptor owned;
    int fd = -1;
    dev_t device = 0;  // known once it is closed
    ino_t inode = 0;
  };
  std::vector<Level> levels_;
};

}  // namespace movrano::copying
