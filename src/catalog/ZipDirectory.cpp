#include "catalog/ZipDirectory.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace movrano {

namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kDirectoryRecord = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint16_t kZip64ExtraField = 0x0001;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kRecordSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kLongestComment = 0xFFFF;
constexpr size_t kCheckpointEvery = 256;

struct Malformed {
  const char* what;
};

uint64_t Read(const std::string& bytes, size_t at, int size) {
  if (at + static_cast<size_t>(size) > bytes.size()) throw Malformed{"truncated directory"};
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

std::string ReadAt(int fd, uint64_t offset, uint64_t size) {
  std::string bytes(size, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Malformed{"truncated archive"};
    got += static_cast<size_t>(n);
  }
  return bytes;
}

// Where a directory lies, as an end record names it.
struct Directory {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The directories the end record at `end` names: by its own fields, and by
// the ZIP64 end record that a locator right before it points at. Both are
// taken: whichever a reader follows is then among them.
std::vector<Directory> NamedDirectories(int fd, const std::string& record, uint64_t end) {
  std::vector<Directory> named{{Read(record, 16, 4), Read(record, 12, 4)}};
  try {
    if (end < kLocatorSize) return named;
    const std::string locator = ReadAt(fd, end - kLocatorSize, kLocatorSize);
    if (Read(locator, 0, 4) != kZip64Locator) return named;
    const uint64_t at = Read(locator, 8, 8);
    if (at > end || end - at < kZip64EndSize) return named;
    const std::string end64 = ReadAt(fd, at, kZip64EndSize);
    if (Read(end64, 0, 4) == kZip64EndOfDirectory) {
      named.push_back({Read(end64, 48, 8), Read(end64, 40, 8)});
    }
  } catch (const Malformed&) {
  }
  return named;
}

// Where one entry's record begins, and how many bytes of its data follow
// the local header.
struct Placement {
  uint64_t offset;
  uint64_t dataSize;
};

struct Record {
  ListedZipEntry listed;
  Placement placement;
};

// The record at `at`; moves `at` past it. ZIP64 values of the first ZIP64
// field, as libzip takes them, replace those that the record marks as too
// large for their field.
Record ReadRecord(const std::string& directory, size_t& at) {
  if (Read(directory, at, 4) != kDirectoryRecord) throw Malformed{"bad directory record"};
  const auto crc = static_cast<uint32_t>(Read(directory, at + 16, 4));
  uint64_t dataSize = Read(directory, at + 20, 4);
  uint64_t size = Read(directory, at + 24, 4);
  uint64_t offset = Read(directory, at + 42, 4);
  const size_t nameLength = Read(directory, at + 28, 2);
  const size_t extraLength = Read(directory, at + 30, 2);
  const size_t commentLength = Read(directory, at + 32, 2);
  size_t extra = at + kRecordSize + nameLength;
  const size_t extraEnd = extra + extraLength;
  while (extra + 4 <= extraEnd) {
    const uint64_t id = Read(directory, extra, 2);
    const size_t length = Read(directory, extra + 2, 2);
    if (id == kZip64ExtraField) {
      size_t field = extra + 4;
      for (uint64_t* value : {&size, &dataSize, &offset}) {
        if (*value != 0xFFFFFFFF) continue;
        if (field + 8 > extra + 4 + length) throw Malformed{"bad ZIP64 field"};
        *value = Read(directory, field, 8);
        field += 8;
      }
      break;
    }
    extra += 4 + length;
  }
  at = extraEnd + commentLength;
  if (at > directory.size()) throw Malformed{"truncated directory"};
  return Record{{crc, dataSize, size}, {offset, dataSize}};
}

// The placements of the directory's first records when they are the
// listed entries, the directory lying before `limit`; nothing otherwise.
std::optional<std::vector<Placement>> ListedRecords(int fd, const Directory& d, uint64_t limit,
                                                    const std::vector<ListedZipEntry>& listed,
                                                    const std::function<void()>& checkpoint) {
  // Each record takes at least its fixed part: a count beyond that is no
  // archive's, and no reason to reserve memory.
  if (d.offset > limit || d.size > limit - d.offset || listed.size() > d.size / kRecordSize) {
    return std::nullopt;
  }
  try {
    const std::string directory = ReadAt(fd, d.offset, d.size);
    std::vector<Placement> placements;
    placements.reserve(listed.size());
    size_t at = 0;
    for (const ListedZipEntry& entry : listed) {
      if (checkpoint && placements.size() % kCheckpointEvery == 0) checkpoint();
      const Record record = ReadRecord(directory, at);
      if (!(record.listed == entry)) return std::nullopt;
      placements.push_back(record.placement);
    }
    return placements;
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

// The directory whose records are the listed entries, among those that the
// end records near the end of the file name (where libzip looks for them).
struct Found {
  uint64_t offset;
  std::vector<Placement> placements;
};

Found FindListedDirectory(int fd, uint64_t fileSize, const std::vector<ListedZipEntry>& listed,
                          const std::function<void()>& checkpoint) {
  const uint64_t tailSize = std::min<uint64_t>(fileSize, kEndSize + kLongestComment + kLocatorSize);
  const uint64_t tailStart = fileSize - tailSize;
  const std::string tail = ReadAt(fd, tailStart, tailSize);
  std::optional<Found> found;
  std::set<std::pair<uint64_t, uint64_t>> tried;
  for (size_t at = 0; at + kEndSize <= tail.size(); ++at) {
    if (Read(tail, at, 4) != kEndOfDirectory) continue;
    const uint64_t end = tailStart + at;
    for (const Directory& d : NamedDirectories(fd, tail.substr(at, kEndSize), end)) {
      if (!tried.insert({d.offset, d.size}).second) continue;
      auto placements = ListedRecords(fd, d, end, listed, checkpoint);
      if (!placements) continue;
      // The same entries in two places: which one a reader takes is its
      // own choice.
      if (found && found->offset != d.offset) throw Malformed{"more than one directory"};
      found = Found{d.offset, std::move(*placements)};
    }
  }
  if (!found) throw Malformed{"no end of directory"};
  return std::move(*found);
}

struct Span {
  uint64_t begin;
  uint64_t end;
};

}  // namespace

std::vector<ListedZipEntry> ListedZipEntries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<ListedZipEntry> listed;
  listed.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry it cannot tell of runs past every other one.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
      stat.comp_size = UINT64_MAX;
    }
    listed.push_back({stat.crc, stat.comp_size, stat.size});
  }
  return listed;
}

std::optional<std::string> OverlappingZipEntries(int fd, const std::vector<ListedZipEntry>& listed,
                                                 const std::function<void()>& checkpoint) {
  try {
    // Nothing listed, nothing read.
    if (listed.empty()) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0) throw Malformed{"cannot read the archive"};
    const Found d = FindListedDirectory(fd, static_cast<uint64_t>(st.st_size), listed, checkpoint);
    std::vector<Span> spans;
    spans.reserve(d.placements.size());
    for (size_t i = 0; i < d.placements.size(); ++i) {
      if (checkpoint && i % kCheckpointEvery == 0) checkpoint();
      const Placement& p = d.placements[i];
      const std::string local = ReadAt(fd, p.offset, kLocalHeaderSize);
      if (Read(local, 0, 4) != kLocalHeader) throw Malformed{"bad local header"};
      const uint64_t header = kLocalHeaderSize + Read(local, 26, 2) + Read(local, 28, 2);
      // The header's offset lies in the file, so adding its length cannot
      // wrap; a ZIP64 size that would wrap the end around past zero runs
      // past everything instead.
      const uint64_t dataStart = p.offset + header;
      const uint64_t end =
          p.dataSize > UINT64_MAX - dataStart ? UINT64_MAX : dataStart + p.dataSize;
      spans.push_back(Span{p.offset, end});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (size_t i = 0; i < spans.size(); ++i) {
      const uint64_t next = i + 1 < spans.size() ? spans[i + 1].begin : d.offset;
      if (spans[i].end > next) {
        return std::string("entries overlap");
      }
    }
    return std::nullopt;
  } catch (const Malformed& m) {
    return std::string(m.what);
  }
}

}  // namespace movrano
