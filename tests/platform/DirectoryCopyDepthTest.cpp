// Folder trees deeper than any store holds, as whoever can write a store
// can plant them: copied whole, whatever the depth and the limit on open
// descriptors, and never out of either tree when folders move meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DirectoryCopy.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderChain.h"
#include "support/platform/FileSystemFaults.h"
#include "support/platform/InChild.h"
#include "support/platform/TempDir.h"

namespace movrano {
namespace {

namespace fs = std::filesystem;
using testing::InChild;
using testing::MountTmpfs;
using testing::ReadFileBytes;
using testing::TempDir;

// Far deeper than the call stack of a copy that recursed once a level
// would hold, and than the usual limit of 1,024 open descriptors.
constexpr size_t kDeep = 12000;

FileDescriptor OpenFolderAt(int parent, const char* name) {
  return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A chain of `depth` folders "d" below `top`, made there, with the file
// "f" at its bottom.
void MakeChain(const fs::path& top, size_t depth, const std::string& bottom) {
  fs::create_directories(top);
  FileDescriptor folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(folder.get(), "d", 0750), 0) << i;
    folder = OpenFolderAt(folder.get(), "d");
    ASSERT_TRUE(folder.valid()) << i;
  }
  const FileDescriptor file(::openat(folder.get(), "f", O_WRONLY | O_CREAT | O_EXCL, 0640));
  WriteAll(file.get(), bottom);
}

struct ChainEnd {
  size_t depth = 0;
  size_t widerOrNarrower = 0;  // folders whose mode is not 0750
  std::string bottom;          // the file at its bottom
};

ChainEnd FollowChain(const fs::path& top) {
  ChainEnd end;
  FileDescriptor folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (FileDescriptor below; (below = OpenFolderAt(folder.get(), "d")).valid(); ++end.depth) {
    struct stat st;
    if (::fstat(below.get(), &st) != 0 || (st.st_mode & 07777) != 0750) ++end.widerOrNarrower;
    folder = std::move(below);
  }
  const FileDescriptor file(::openat(folder.get(), "f", O_RDONLY | O_NOFOLLOW));
  char bytes[64];
  const ssize_t n = file.valid() ? ::read(file.get(), bytes, sizeof bytes) : -1;
  if (n > 0) end.bottom.assign(bytes, static_cast<size_t>(n));
  return end;
}

// Removes the chain below `top` from its bottom up, without the long
// paths with which the test folder's own removal walks it slowly.
void RemoveChain(const fs::path& top) {
  FileDescriptor folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  size_t depth = 0;
  for (FileDescriptor below; (below = OpenFolderAt(folder.get(), "d")).valid(); ++depth) {
    folder = std::move(below);
  }
  ::unlinkat(folder.get(), "f", 0);
  for (; depth > 0; --depth) {
    folder = OpenFolderAt(folder.get(), "..");
    ASSERT_EQ(::unlinkat(folder.get(), "d", AT_REMOVEDIR), 0) << depth;
  }
}

// The limit on open descriptors in the child that copies: raised as far as
// the process may (true), or the usual one.
class PlatformDirectoryCopyDepth : public ::testing::TestWithParam<bool> {};

TEST_P(PlatformDirectoryCopyDepth, CopiesATreeDeeperThanTheStackAndTheDescriptorsWouldHold) {
  TempDir dir;
  // A file system in memory, where one can be had, forgets the trees at once.
  const auto memory = MountTmpfs(dir.path() / "fs", 64 << 20);
  const fs::path base = memory ? dir.path() / "fs" : dir.path();
  const fs::path source = base / "src";
  const fs::path dest = base / "dst";
  MakeChain(source, kDeep, "at the bottom");
  // One as deep that cannot be copied: a file stands where it would go.
  MakeChain(source / "blocked", kDeep, "not copied");
  fs::create_directories(dest);
  std::ofstream(dest / "blocked").close();
  const int end = InChild([&] {
    struct rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (GetParam()) {
      const struct rlimit wanted = {4 * kDeep, 4 * kDeep};
      if (limit.rlim_max >= wanted.rlim_max || ::setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
    } else {
      limit.rlim_cur = 1024;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const auto skipped = CopyDirectory(source, dest);
    for (const auto& s : skipped)
      std::fprintf(stderr, "not copied: %s (%zu entries)\n", s.reason.c_str(), s.entries);
    const bool blocked = skipped.size() == 1 && skipped[0].path == source / "blocked" &&
                         skipped[0].entries == kDeep + 2;
    return blocked ? 0 : 2;
  });
  EXPECT_EQ(end, 0) << "a negative end is the signal that ended the copy";
  const ChainEnd copied = FollowChain(dest);
  EXPECT_EQ(copied.depth, kDeep);
  EXPECT_EQ(copied.widerOrNarrower, 0u);
  EXPECT_EQ(copied.bottom, "at the bottom");
  if (!memory) {
    RemoveChain(source);
    RemoveChain(source / "blocked");
    RemoveChain(dest);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, PlatformDirectoryCopyDepth, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Raised" : "Usual"; });

// Down `depth` folders "d" below `top`.
fs::path Down(const fs::path& top, size_t depth) {
  fs::path path = top;
  for (size_t i = 0; i < depth; ++i)
    path /= "d";
  return path;
}

// Below the folders that stay open, the walk finds its way back up through
// "..": a folder moved out of either tree meanwhile leads it elsewhere,
// where nothing may be copied from or written to.
class PlatformDirectoryCopyMovedFolder : public ::testing::TestWithParam<bool> {};

TEST_P(PlatformDirectoryCopyMovedFolder, LeadsTheCopyNowhereOutsideEitherTree) {
  const bool sourceSide = GetParam();
  constexpr size_t kMoved = copying::FolderChain::kHeld + 2;
  TempDir dir;
  const fs::path source = dir.path() / "src";
  const fs::path dest = dir.path() / "dst";
  MakeChain(source, kMoved + 1, "at the bottom");
  // Left to copy above the moved folder when the walk comes back, if the
  // listing gave it after "d"; the same name outside.
  dir.write((Down("src", kMoved - 1) / "z").string(), "copied");
  const fs::path outside = dir.mkdir("outside");
  dir.write("outside/z", "outside");
  ASSERT_EQ(::chmod(outside.c_str(), 0711), 0);

  const auto skipped = CopyDirectory(source, dest, [&](const fs::path& file) {
    if (file.filename() != "f") return;
    const fs::path tree = sourceSide ? source : dest;
    fs::rename(Down(tree, kMoved), outside / "d");
  });
  const std::string changed = "it changed while the copy ran";
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].path, Down(source, kMoved - 1));
  EXPECT_EQ(skipped[0].reason, changed);
  EXPECT_EQ(skipped[1].path, Down(source, kMoved - 2));
  EXPECT_EQ(skipped[1].reason, changed);
  EXPECT_EQ(ReadFileBytes(outside / "z"), "outside");
  EXPECT_EQ(ReadFileBytes(Down(outside, 2) / "f"), "at the bottom");
  const fs::path z = Down(dest, kMoved - 1) / "z";
  if (fs::exists(z)) {
    EXPECT_EQ(ReadFileBytes(z), "copied");
  }
  std::vector<std::string> inOutside;
  for (const auto& entry : fs::directory_iterator(outside))
    inOutside.push_back(entry.path().filename());
  std::sort(inOutside.begin(), inOutside.end());
  EXPECT_EQ(inOutside, (std::vector<std::string>{"d", "z"}));
  EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0711));
  EXPECT_EQ(FollowChain(dest).depth, sourceSide ? kMoved + 1 : kMoved - 1);
}

INSTANTIATE_TEST_SUITE_P(Sides, PlatformDirectoryCopyMovedFolder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Source" : "Destination"; });

}  // namespace
}  // namespace movrano
