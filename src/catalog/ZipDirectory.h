#pragma once
// The spans of a ZIP archive's records as its central directory places
// them, to refuse an archive whose entries share data: a few kilobytes that
// several directory records point into can decode to gigabytes, once for
// each record. The directory checked is the one libzip read: an archive may
// hold several end records, and libzip's choice among them is its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace movrano {

// One entry as libzip lists it, in its order: what its directory record
// says of its data.
struct ListedZipEntry {
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  bool operator==(const ListedZipEntry&) const = default;
};

std::vector<ListedZipEntry> ListedZipEntries(struct zip* archive);

// What is wrong with the archive open at `fd` whose entries libzip lists
// as `listed`: entries that overlap each other or the directory, no
// directory of the archive whose records are those entries, or two such
// directories at different places; nullopt when every entry's record
// (local header and data) stands apart. `checkpoint` runs every few
// hundred records; what it raises ends the check.
std::optional<std::string> OverlappingZipEntries(int fd, const std::vector<ListedZipEntry>& listed,
                                                 const std::function<void()>& checkpoint);

}  // namespace movrano
