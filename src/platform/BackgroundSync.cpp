#include "platform/BackgroundSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace movrano::copying {

// A descriptor of its own: each open file learns of a file system's write
// errors by itself, so the copy's own sync still reports any that these
// syncs met, and these can ignore them.
BackgroundSync::BackgroundSync(int folder, size_t every)
    : every_(every), folder_(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!folder_.valid()) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
  }
}

BackgroundSync::~BackgroundSync() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void BackgroundSync::written(size_t bytes) {
  if (!thread_.joinable()) return;
  bool due = false;
  {
    const std::lock_guard lock(mutex_);
    unsynced_ += bytes;
    due = unsynced_ >= every_;
  }
  if (due) wake_.notify_one();
}

void BackgroundSync::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || unsynced_ >= every_; });
    if (stop_) return;
    unsynced_ = 0;
    lock.unlock();
    ::syncfs(folder_.get());
    lock.lock();
  }
}

}  // namespace movrano::copying
