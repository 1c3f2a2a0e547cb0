// Copies that fail where only the system's answers tell: a close that
// reports a write error, a sync of a file system that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "SystemCallFaults.h"
#include "platform/DirectoryCopy.h"
#include "support/platform/FileSystemFaults.h"
#include "support/platform/TempDir.h"

namespace movrano {
namespace {

namespace fs = std::filesystem;
using testing::FailingClose;
using testing::FailingSyncfs;
using testing::MountTmpfs;
using testing::ReadFileBytes;
using testing::TempDir;

// Device id of the file system holding path, which FailingSyncfs uses to pick the file system
// whose sync fails. A failed stat fails the test and yields 0, since st is zeroed.
dev_t DeviceOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_dev;
}

// Everything below the folder, as sorted relative paths.
std::vector<std::string> EntriesBelow(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    entries.push_back(fs::relative(entry.path(), root).string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The source holds a.txt and sub/b.txt, and the destination already holds an older a.txt, so one
// copy replaces a file and another makes a new one.
class PlatformCopyFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("src/a.txt", "new a");
    dir.write("src/sub/b.txt", "new b");
    dir.write("dst/a.txt", "old a");
    source = dir.path() / "src";
    dest = dir.path() / "dst";
  }
  TempDir dir;
  fs::path source;
  fs::path dest;
};

// Tests here mount a file system and skip themselves when the mount cannot be made.
class PlatformCopyFaultsAsRoot : public PlatformCopyFaults {};

TEST_F(PlatformCopyFaults, AFileWhoseCloseFailsIsReportedAndNeverTakesItsName) {
  std::vector<SkippedEntry> skipped;
  {
    FailingClose failing(EIO);
    skipped = CopyDirectory(source, dest);
  }
  std::vector<std::tuple<fs::path, std::string>> reported;
  for (const auto& s : skipped)
    reported.emplace_back(s.path, s.reason);
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<std::tuple<fs::path, std::string>>{
                          {source / "a.txt", "Input/output error"},
                          {source / "sub/b.txt", "Input/output error"}}));
  EXPECT_EQ(ReadFileBytes(dest / "a.txt"), "old a");
  EXPECT_EQ(EntriesBelow(dest), (std::vector<std::string>{"a.txt", "sub"}));

  // CopyFileInto throws instead of reporting, and the new folder stays empty.
  auto backup = OpenFolder::CreateNew(dir.path() / "backup");
  ASSERT_TRUE(backup);
  {
    FailingClose failing(EIO);
    EXPECT_THROW(CopyFileInto(source / "a.txt", *backup, "a.txt"), EInOutError);
  }
  EXPECT_TRUE(fs::is_empty(backup->path()));
}

// A failing sync of the destination's file system makes the whole copy throw EOSError carrying
// EIO, rather than adding a skipped entry.
TEST_F(PlatformCopyFaults, ASyncThatFailsFailsTheCopy) {
  FailingSyncfs failing(DeviceOf(dir.path()), EIO);
  try {
    CopyDirectory(source, dest);
    ADD_FAILURE() << "copied";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.errorCode(), EIO);
  }
}

// A file system mounted in the destination has its own sync.
TEST_F(PlatformCopyFaultsAsRoot, ASyncThatFailsOnAFileSystemMountedInTheDestinationFailsTheCopy) {
  // A 1 MiB tmpfs on dest/sub gives the copy a second file system to sync; FailingSyncfs then
  // targets only its device.
  const auto mounted = MountTmpfs(dest / "sub", 1 << 20);
  if (!mounted) GTEST_SKIP() << "cannot mount a tmpfs";
  FailingSyncfs failing(DeviceOf(dest / "sub"), EIO);
  EXPECT_THROW(CopyDirectory(source, dest), EOSError);
}

}  // namespace
}  // namespace movrano
