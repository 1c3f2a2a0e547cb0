// The directory copy of the file storage against `cp -a` of the same tree,
// followed by `sync -f` (our copy is synced before it returns), at the
// scale of a vault: 60,000 files of 1-64 KB in 5,000 folders and one file
// of 200 MB. Each copy goes into a freshly made ext4 file system on a
// loop-mounted image (run as root); where no loop device can be had, into a
// folder beside the source, which the output says. The two alternate over
// several rounds (whichever runs first has the colder cache); the medians,
// their ratio cp time / our time and the range of the rounds' ratios are
// printed.
//
//   dir_copy_bench [folder for the source and the image] [rounds]
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryCopy.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using movrano::bench::Median;

constexpr int kTopFolders = 50;
constexpr int kFoldersEach = 99;  // 50 + 50 * 99 = 5,000 folders
constexpr int kFiles = 60000;
constexpr size_t kLargeFile = 200u << 20;

void WriteFile(const fs::path& file, size_t size, std::mt19937_64& random) {
  std::vector<uint64_t> words(size / 8 + 1);
  for (auto& w : words)
    w = random();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

// Revision folders two levels deep, the files spread over the lower ones,
// the large file at the top.
size_t MakeTree(const fs::path& root, std::mt19937_64& random) {
  fs::create_directories(root);
  WriteFile(root / "ItemRevisions.zip", kLargeFile, random);
  size_t total = kLargeFile;
  std::uniform_int_distribution<size_t> size(1024, 64 * 1024);
  for (int i = 0; i < kFiles; ++i) {
    const int lower = i % (kTopFolders * kFoldersEach);
    const fs::path folder = root / ("ItemRevisions-" + std::to_string(lower % kTopFolders)) /
                            ("CMP-" + std::to_string(lower / kTopFolders));
    fs::create_directories(folder);
    const size_t bytes = size(random);
    WriteFile(folder / ("CMP-" + std::to_string(i) + ".zip"), bytes, random);
    total += bytes;
  }
  return total;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Runs the program with its arguments and waits; answers whether it
// exited with 0.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MustRun(const std::vector<std::string>& args) {
  if (!Run(args)) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
}

// Where the copies go: a fresh ext4 on a loop-mounted image for each copy,
// or a plain folder.
class Target {
 public:
  explicit Target(const fs::path& root) : image_(root / "ext4.img"), mount_(root / "mnt") {
    fs::create_directories(mount_);
    loop_ = ::geteuid() == 0 && makeExt4();
    if (!loop_) fs::remove(image_);
  }
  ~Target() {
    if (loop_) ::umount(mount_.c_str());
  }
  bool loop() const { return loop_; }
  fs::path copy() const { return mount_ / "copy"; }

  // Nothing of an earlier copy there, nor waiting to be written.
  bool fresh() {
    if (loop_) return makeExt4();
    fs::remove_all(copy());
    movrano::SyncFileSystem(mount_);
    return true;
  }

 private:
  // The inode tables are written now, not by the kernel in the background
  // while a copy runs.
  bool makeExt4() {
    ::umount(mount_.c_str());
    fs::remove(image_);
    std::ofstream(image_).close();
    fs::resize_file(image_, 8ull << 30);
    return Run({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0",
                image_.string()}) &&
           Run({"mount", "-o", "loop", image_.string(), mount_.string()});
  }

  fs::path image_;
  fs::path mount_;
  bool loop_ = false;
};

// `cp -a` and then `sync -f` of the copy: the same durable result as ours.
double TimeCp(const fs::path& from, const fs::path& to) {
  const auto start = Clock::now();
  MustRun({"cp", "-a", from.string(), to.string()});
  MustRun({"sync", "-f", to.string()});
  return Seconds(Clock::now() - start);
}

double TimeOurs(const fs::path& from, const fs::path& to) {
  const auto start = Clock::now();
  const auto skipped = movrano::CopyDirectory(from, to);
  const auto took = Clock::now() - start;
  if (!skipped.empty()) {
    std::fprintf(stderr, "%zu entries not copied, the first %s: %s\n",
                 movrano::EntriesNotCopied(skipped), skipped.front().path.c_str(),
                 skipped.front().reason.c_str());
    std::exit(1);
  }
  return Seconds(took);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path root = base / ("dir_copy_bench-" + std::to_string(getpid()));
  std::mt19937_64 random(12);
  const size_t bytes = MakeTree(root / "source", random);
  std::printf("tree: %d files and %d folders, %.0f MB, largest %.0f MB\n", kFiles + 1,
              kTopFolders * (1 + kFoldersEach), bytes / 1048576.0, kLargeFile / 1048576.0);
  movrano::SyncFileSystem(root);
  std::optional<Target> target(root);
  std::printf("copies into %s\n", target->loop() ? "a fresh ext4 on a loop device each time"
                                                 : "a folder beside the source (no loop device)");

  std::vector<double> cp, ours, ratios;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      const bool cpNow = (r + k) % 2 == 0;
      if (!target->fresh()) {
        std::fprintf(stderr, "cannot make a fresh file system\n");
        return 1;
      }
      const double s = cpNow ? TimeCp(root / "source", target->copy())
                             : TimeOurs(root / "source", target->copy());
      (cpNow ? cp : ours).push_back(s);
    }
    ratios.push_back(cp.back() / ours.back());
    std::printf("round %d: cp -a + sync -f %.3f s, CopyDirectory %.3f s, ratio %.2f\n", r + 1,
                cp.back(), ours.back(), ratios.back());
    std::fflush(stdout);
  }
  target.reset();
  fs::remove_all(root);
  std::printf(
      "median: cp -a + sync -f %.3f s, CopyDirectory %.3f s (synced), ratio cp/ours %.2f"
      " (rounds %.2f-%.2f, goal >= 0.9)\n",
      Median(cp), Median(ours), Median(cp) / Median(ours),
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
