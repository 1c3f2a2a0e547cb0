#pragma once
// The walk of the directory copy: every entry below a source folder copied
// to the same place below a destination folder, depth first through open
// folders, so that no path that someone changes meanwhile leads the copy
// out of either tree. The folders on the way are a stack of its own and
// two folder chains, so that neither the call stack nor the descriptors
// grow with the depth of the tree.
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/BackgroundSync.h"
#include "platform/DirectoryCopy.h"
#include "platform/EntryCopy.h"
#include "platform/FolderChain.h"

namespace movrano::copying {

class TreeCopy {
 public:
  // The two folders stay open with their owners; their paths name them in
  // reports. Raises EOSError.
  TreeCopy(int from, int to, std::string fromPath, std::string toPath,
           const BeforeFileOpen& beforeFileOpen);

  // Copies what `from` holds into `to`; a `to` that was there before may
  // hold what a killed copy left.
  void run(bool toIsNew);

  // Makes the copy durable: one sync of each file system it wrote to.
  // Raises EOSError.
  void sync() const;

  void skip(const std::string& source, const std::string& reason, size_t entries = 1);
  std::vector<SkippedEntry> skipped() && { return std::move(skipped_); }

 private:
  // A folder on the way down and the names in it still to copy.
  struct Frame {
    std::vector<std::string> names;
    size_t next = 0;
    struct stat source {};  // the source folder as opened
    size_t fromLength = 0;  // the paths' lengths above it
    size_t toLength = 0;
  };

  void push(const std::string& name, const struct stat& source, bool toIsNew);
  void pop();
  void copyEntry(const std::string& name);
  void copyFile(const std::string& name, const struct stat& seen);
  void copyLink(const std::string& name, const struct stat& seen);
  void copyFolder(const std::string& name, const struct stat& seen);
  FileDescriptor targetFolder(const std::string& name, bool& made) const;
  bool noteFileSystem(int folder);
  void refuseTargetInTheWay(const std::string& name, bool linkAllowed) const;
  std::string sourceOf(const std::string& name) const;
  std::string targetOf(const std::string& name) const;

  const BeforeFileOpen& beforeFileOpen_;
  FolderChain from_;
  FolderChain to_;
  std::string fromPath_;
  std::string toPath_;
  std::vector<Frame> frames_;
  // A folder of each file system written to.
  std::vector<dev_t> devices_;
  std::vector<FileDescriptor> fileSystems_;
  ContentCopier contents_;
  BackgroundSync background_;
  std::vector<SkippedEntry> skipped_;
};

}  // namespace movrano::copying
