#pragma once
// The writing of a large copy to disk, started while the copy goes on: a
// thread of its own syncs the destination's file system each time enough
// was written since it last began, so that the copy's own sync at the end
// waits for little and the copying thread never waits for the disk.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/FileDescriptor.h"

namespace movrano::copying {

class BackgroundSync {
 public:
  // Syncs the file system of `folder` each time `every` bytes more were
  // written; does nothing where no thread can be had.
  BackgroundSync(int folder, size_t every);
  // Waits for a sync under way.
  ~BackgroundSync();
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  void written(size_t bytes);

 private:
  void run();

  const size_t every_;
  FileDescriptor folder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t unsynced_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace movrano::copying
