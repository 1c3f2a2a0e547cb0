// Reading item revision archives: entries, folders, entries read piece by
// piece for every compression method, and the failures that end the
// catalog migration.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalog/CatalogFixture.h"
#include "catalog/ZipArchiveReader.h"
#include "catalog/ZipDirectory.h"
#include "catalog/ZipFixture.h"
#include "platform/Exceptions.h"
#include "platform/FileDescriptor.h"
#include "support/platform/TempDir.h"

namespace movrano::testing {
namespace {

// Sample archives live one folder per revision under MOVRANO_SAMPLE_FILESTORE: "CMP-0001" gives
// <filestore>/ItemRevisions/CMP-0001/CMP-0001.zip.
std::string SampleArchive(const std::string& hrid) {
  return std::string(MOVRANO_SAMPLE_FILESTORE) + "/ItemRevisions/" + hrid + "/" + hrid + ".zip";
}

// The entry whole, and the lengths of the pieces it came in.
struct ReadEntry {
  std::string bytes;
  std::vector<size_t> pieces;
};

// Collects every piece ReadItem hands to the callback, in order, so the caller gets both the
// joined bytes and each piece's length; tests use the lengths to check that an entry arrives in
// bounded pieces rather than in one buffer.
ReadEntry Read(const TZipArchiveReader& archive, int64_t index) {
  ReadEntry entry;
  archive.ReadItem(index, [&](std::string_view piece) {
    entry.bytes.append(piece);
    entry.pieces.push_back(piece.size());
  });
  return entry;
}

// Each call reads the entry afresh through Read and drops the piece lengths.
std::string Extract(const TZipArchiveReader& archive, int64_t index) {
  return Read(archive, index).bytes;
}

// Bytes that compress somewhat, as a part model's do.
std::string ModelBytes(size_t size) {
  std::string bytes(size, '\0');
  // A fixed seed makes the bytes the same on every run.
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the overflow is
    // defined.
    x = x * 1103515245u + 12345u;
    // Every seventh byte (i = 0, 7, 14, ...) is the generator's top byte, and the rest cycle
    // through the 13 letters 'a' to 'm' (i = 1 gives 'b'), so the data compress, but not to almost
    // nothing.
    bytes[i] = static_cast<char>((i % 7 == 0) ? (x >> 24) : ('a' + i % 13));
  }
  return bytes;
}

// The sample holds a folder entry, the revision INI and a 1024-byte model, in that order; the
// checks pin each entry's path, kind, size and content.
TEST(ZipArchiveReader, ReadsTheSampleArchiveEntryByEntry) {
  const TZipArchiveReader archive(SampleArchive("CMP-0001"));
  ASSERT_EQ(archive.NumberOfItems(), 3);
  EXPECT_EQ(archive.ItemPath(0), "CMP-0001/");
  EXPECT_TRUE(archive.ItemIsFolder(0));
  EXPECT_EQ(archive.ItemPath(1), "CMP-0001/Revision.ini");
  EXPECT_FALSE(archive.ItemIsFolder(1));
  // Entry 1 is extracted twice, here and below, so one reader must serve the same entry more than
  // once.
  EXPECT_EQ(Extract(archive, 1).size(), 190u);
  EXPECT_NE(Extract(archive, 1).find("PartGuid0={7C0A0001-5D2E-4F8B-A1C3-9E7D5B3F1A01}\r\n"),
            std::string::npos);
  const std::string model = Extract(archive, 2);
  ASSERT_EQ(model.size(), 1024u);
  // The sample model counts bytes upward and wraps, so byte 300 holds 44; the streamed index names
  // the first wrong byte.
  for (size_t i = 0; i < model.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(model[i]), i % 256) << i;
}

// Each method gets its own archive of an empty INI, the revision INI and a 1.5 MB model; the last
// three methods are written record by record by the fixture.
TEST(ZipArchiveReader, ReadsEveryMethodWholeInBoundedPieces) {
  TempDir dir;
  const std::string ini = PartGuidListIni({"{7C0A0001-5D2E-4F8B-A1C3-9E7D5B3F1A01}"});
  const std::string model = ModelBytes(1500 * 1000);
  const struct {
    const char* name;
    ZipMethod method;
  } cases[] = {{"stored", ZipMethod::Store},
               {"deflated", ZipMethod::Deflate},
               {"bzip2", ZipMethod::Bzip2},
               {"lzma", ZipMethod::Lzma},
               {"lzma-no-end", ZipMethod::LzmaWithoutEndMarker},
               {"xz", ZipMethod::Xz}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.path() / (std::string(c.name) + ".zip");
    WriteZip(file, {{"empty.ini", ""}, {"Revision.ini", ini}, {"Model.bin", model}}, c.method);
    const TZipArchiveReader archive(file.string());
    ASSERT_EQ(archive.NumberOfItems(), 3);
    // An empty entry must read as empty whether or not the callback ever runs.
    EXPECT_EQ(Extract(archive, 0), "");
    EXPECT_EQ(Extract(archive, 1), ini);
    const ReadEntry big = Read(archive, 2);
    EXPECT_TRUE(big.bytes == model);
    // 1.5 MB in pieces of at most kPieceSize needs at least this many pieces; the loop below
    // bounds each piece on its own.
    EXPECT_GE(big.pieces.size(), model.size() / TZipArchiveReader::kPieceSize);
    for (const size_t piece : big.pieces)
      ASSERT_LE(piece, TZipArchiveReader::kPieceSize);
  }
}

TEST(ZipArchiveReader, AnLzmaHeaderAskingForAHugeDictionaryTakesOnlyTheEntrysSize) {
  TempDir dir;
  const std::string ini = PartGuidListIni({"{A}"});
  RawZipEntry entry = RawZipEntry::Compressed("Revision.ini", ini, ZipMethod::Lzma);
  // LzmaData puts a four-byte prefix before the five property bytes, and bytes 1 to 4 of the
  // properties hold the little-endian dictionary size, so data[5..8] is that size; the entry must
  // still extract to the INI.
  for (int i = 5; i < 9; ++i)
    entry.data[i] = '\xFF';  // a 4 GiB dictionary
  const auto file = dir.path() / "dictionary.zip";
  WriteRawZip(file, {entry});
  EXPECT_EQ(Extract(TZipArchiveReader(file.string()), 0), ini);
}

TEST(ZipArchiveReader, DamagedLzmaAndXzEntriesFailToExtract) {
  TempDir dir;
  const std::string ini = PartGuidListIni({"{A}", "{B}"});
  const auto lzma = RawZipEntry::Compressed("Revision.ini", ini, ZipMethod::Lzma);
  const auto xz = RawZipEntry::Compressed("Revision.ini", ini, ZipMethod::Xz);
  // Takes its entry by value, so every case changes its own copy and lzma and xz stay as
  // compressed.
  const auto changed = [](RawZipEntry e, auto change) {
    change(e);
    return e;
  };
  // Each case damages one thing: a flipped checksum bit, an uncompressed size one short (reported
  // as a CRC error), data cut in half, a byte in the four-byte prefix ahead of the LZMA
  // properties, or the first byte of the xz stream.
  const struct {
    const char* name;
    RawZipEntry entry;
    const char* reason;
  } cases[] = {
      {"lzma-checksum", changed(lzma, [](RawZipEntry& e) { e.crc ^= 1; }), "CRC error"},
      {"xz-checksum", changed(xz, [](RawZipEntry& e) { e.crc ^= 1; }), "CRC error"},
      {"xz-size", changed(xz, [](RawZipEntry& e) { e.size -= 1; }), "CRC error"},
      {"lzma-cut", changed(lzma, [](RawZipEntry& e) { e.data.resize(e.data.size() / 2); }),
       "Compressed data end unexpectedly"},
      {"xz-cut", changed(xz, [](RawZipEntry& e) { e.data.resize(e.data.size() / 2); }),
       "Compressed data end unexpectedly"},
      {"lzma-header", changed(lzma, [](RawZipEntry& e) { e.data[2] = 4; }),
       "Unsupported LZMA options"},
      {"xz-header", changed(xz, [](RawZipEntry& e) { e.data[0] = 'x'; }), "Not an xz stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.path() / (std::string(c.name) + ".zip");
    WriteRawZip(file, {c.entry});
    const TZipArchiveReader archive(file.string());
    // The message names the entry and the archive path, then the decoder's reason.
    EXPECT_EQ(Raised([&] { Extract(archive, 0); }),
              "Exception Can not extract Revision.ini from " + file.string() + ": " + c.reason);
  }
}

// "Docs/" is a folder by its trailing slash and "Marked" only by the DOS directory attribute; a
// file inside a folder stays a file.
TEST(ZipArchiveReader, TellsFoldersApartByNameOrByAttribute) {
  TempDir dir;
  const auto file = dir.path() / "a.zip";
  WriteZip(file, {ZipEntry::Folder("Docs/"),
                  {"Marked", "", ZipEntry::Kind::FolderByAttribute},
                  {"Docs/Revision.ini", "x"}});
  const TZipArchiveReader archive(file.string());
  ASSERT_EQ(archive.NumberOfItems(), 3);
  EXPECT_TRUE(archive.ItemIsFolder(0));
  EXPECT_TRUE(archive.ItemIsFolder(1));
  EXPECT_FALSE(archive.ItemIsFolder(2));
}

// Plain text and an empty file are both rejected with the same message when the reader is
// constructed, before any entry is read.
TEST(ZipArchiveReader, AFileThatIsNoZipArchiveCannotBeOpened) {
  TempDir dir;
  const std::string text = dir.write("text.zip", "[PartGuidList]\nPartGuid0=A\n").string();
  EXPECT_EQ(Raised([&] { TZipArchiveReader archive(text); }),
            "Exception Can not open file " + text + " as a ZIP archive: Not a zip archive");
  const std::string empty = dir.write("empty.zip", "").string();
  EXPECT_EQ(Raised([&] { TZipArchiveReader archive(empty); }),
            "Exception Can not open file " + empty + " as a ZIP archive: Not a zip archive");
  const std::string missing = dir.folder() + "missing.zip";
  // A missing file only has to raise something; its message isn't pinned.
  EXPECT_NE(Raised([&] { TZipArchiveReader archive(missing); }), "");
}

// WriteDamagedZip flips one stored byte: opening still succeeds with one entry, and the damage
// shows only as a CRC error on extraction.
TEST(ZipArchiveReader, ADamagedEntryFailsToExtract) {
  TempDir dir;
  const auto file = dir.path() / "damaged.zip";
  WriteDamagedZip(file, "Revision.ini", PartGuidListIni({"{A}", "{B}"}));
  const TZipArchiveReader archive(file.string());
  ASSERT_EQ(archive.NumberOfItems(), 1);
  EXPECT_EQ(Raised([&] { Extract(archive, 0); }),
            "Exception Can not extract Revision.ini from " + file.string() + ": CRC error");
}

// Records that share data: a few kilobytes read once for every record
// would decode to gigabytes.
TEST(ZipArchiveReader, EntriesWhoseRecordsOverlapAreRefused) {
  TempDir dir;
  const RawZipEntry model = RawZipEntry::Stored("Model.bin", ModelBytes(4096));
  const RawZipEntry inner = RawZipEntry::Stored("inner.ini", PartGuidListIni({"{A}"}));
  RawZipEntry again = model;
  again.name = "Again.bin";
  // No local record is written for again; its directory record points at offset 0, the model's own
  // header, so three records share one entry's data.
  again.recordAt = 0;
  RawZipEntry nested = inner;
  // A local header is 30 bytes before its name, so outer.bin's data, which is the inner record,
  // begin at 30 + 9 = 39, where nested points.
  nested.recordAt = 30 + std::string("outer.bin").size();  // inside the outer entry's data
  const struct {
    const char* name;
    std::vector<RawZipEntry> entries;
  } cases[] = {
      {"same-record", {model, again, again}},
      {"nested-record", {RawZipEntry::Stored("outer.bin", LocalRecord(inner)), nested}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir.path() / (std::string(c.name) + ".zip")).string();
    WriteRawZip(file, c.entries);
    // Both layouts are refused while opening, before any entry is read.
    EXPECT_EQ(Raised([&] { TZipArchiveReader archive(file); }),
              "Exception Can not open file " + file +
                  " as a ZIP archive: Zip archive inconsistent: entries overlap");
  }
  // Records side by side, a folder's empty one too, are the usual case.
  const std::string apart = (dir.path() / "apart.zip").string();
  // The folder's record holds no data and sits right after the model's, touching it without
  // sharing a byte; that must not count as overlap.
  WriteRawZip(apart, {model, RawZipEntry::Stored("Empty/", ""), inner});
  EXPECT_EQ(TZipArchiveReader(apart).NumberOfItems(), 3);
}

// libzip reads the first of two directories when the last one disagrees
// with its entries' headers: that first one's records are the ones checked.
TEST(ZipArchiveReader, ADecoyDirectoryAtTheEndHidesNoOverlap) {
  TempDir dir;
  const std::string file = (dir.path() / "decoy.zip").string();
  // Blank lines deflate to almost nothing: 300 records of a mebibyte each.
  WriteDecoyZip(file, "Revision.ini", PartGuidListIni({"{A}"}) + std::string(1 << 20, '\n'), 300);
  // The refusal must come from the first directory's 300 records, all pointing at one local
  // header, not from the single record of the last one.
  EXPECT_EQ(Raised([&] { TZipArchiveReader archive(file); }),
            "Exception Can not open file " + file +
                " as a ZIP archive: Zip archive inconsistent: entries overlap");
}

// The same entries listed by two directories at two places, one of them
// sharing a record: which one a reader takes is its own choice, so neither
// is trusted.
TEST(ZipArchiveReader, TwoDirectoriesOfTheSameEntriesAreRefused) {
  TempDir dir;
  const std::string ini = PartGuidListIni({"{A}"});
  const RawZipEntry a = RawZipEntry::Stored("a.ini", ini);
  const RawZipEntry b = RawZipEntry::Stored("b.ini", ini);
  // The archive is assembled by hand: the local records of a and b, a correct directory at apart,
  // then a second directory at shared whose two records both point at offset 0.
  std::string bytes = LocalRecord(a);
  const size_t second = bytes.size();
  bytes += LocalRecord(b);
  const size_t apart = bytes.size();
  bytes += DirectoryRecord(a, 0) + DirectoryRecord(b, second);
  // Each end record closes the directory from its offset to the current end: here both of the
  // first directory's records.
  AppendEndRecord(bytes, 2, apart);
  const size_t shared = bytes.size();
  bytes += DirectoryRecord(a, 0) + DirectoryRecord(b, 0);
  AppendEndRecord(bytes, 2, shared);
  const auto file = dir.path() / "twice.zip";
  WriteFile(file, bytes);
  // The refusal names two directories rather than an overlap, even though the second one shares a
  // record.
  EXPECT_EQ(Raised([&] { TZipArchiveReader archive(file.string()); }),
            "Exception Can not open file " + file.string() +
                " as a ZIP archive: Zip archive inconsistent: more than one directory");
}

// Bytes after the end record, as some tools append them, are no part of
// the archive: libzip and unzip read it.
TEST(ZipArchiveReader, BytesAfterTheEndRecordAreIgnored) {
  TempDir dir;
  const auto file = dir.path() / "trailing.zip";
  const std::string ini = PartGuidListIni({"{A}"});
  WriteZip(file, {{"Revision.ini", ini}});
  std::ofstream(file, std::ios::binary | std::ios::app)
      << std::string(1000, '\0') << "signed by the archiver\n";
  const TZipArchiveReader archive(file.string());
  ASSERT_EQ(archive.NumberOfItems(), 1);
  // Reading the entry whole shows the trailing bytes changed neither the directory nor the data.
  EXPECT_EQ(Extract(archive, 0), ini);
}

// An archive of one stored entry "a" of ten bytes whose directory record
// gives its compressed size in a ZIP64 field.
std::string Zip64Archive(uint64_t compressedSize) {
  std::string bytes;
  // Appends value little-endian in size bytes, dropping any higher bytes.
  const auto put = [&](uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes += static_cast<char>(value >> (8 * i));
  };
  put(0x04034b50, 4);  // local header
  // Version 45, no flags, method 0 (stored), time and date as one zero word, and a zero CRC.
  put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4);
  // Both sizes are 0xFFFFFFFF, name length 1 and no extra field, so the header is 30 bytes.
  put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(1, 2), put(0, 2);
  // The name "a" sits at 30 and ten data bytes at 31 to 40; the directory starts right after, at
  // 41.
  bytes += "a0123456789";
  const size_t directory = bytes.size();
  put(0x02014b50, 4);  // directory record
  // Versions made by and needed are 45, then flags, method, time and date, and CRC, all zero.
  put(45, 2), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4);
  // Sizes 0xFFFFFFFF again, a one-byte name and a 20-byte extra field that holds the ZIP64 sizes.
  put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(1, 2), put(20, 2), put(0, 2);
  // Disk, internal and external attributes are zero, and the local header is at offset 0.
  put(0, 2), put(0, 2), put(0, 4), put(0, 4);
  bytes += "a";
  // ZIP64 extra: tag 1 and 16 data bytes, the uncompressed size 10 then the compressed size under
  // test; 4 + 16 makes the 20 declared above.
  put(0x0001, 2), put(16, 2), put(10, 8), put(compressedSize, 8);
  const size_t directorySize = bytes.size() - directory;
  put(0x06054b50, 4);  // end of directory
  // End record: disks 0, one entry on this disk and in all, the directory's size and offset, and
  // no comment.
  put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(directorySize, 4), put(directory, 4), put(0, 2);
  return bytes;
}

// A ZIP64 size so large that the entry's end wraps around past zero still
// runs into what follows it.
TEST(ZipDirectory, AnEntryWhoseSizeWrapsAroundOverlaps) {
  TempDir dir;
  const struct {
    uint64_t compressedSize;
    std::optional<std::string> problem;
  } cases[] = {
      {10, std::nullopt},
      {11, "entries overlap"},
      {~uint64_t{0}, "entries overlap"},
      {~uint64_t{0} - 30, "entries overlap"},  // ends where it begins
  };
  // Data begin at 31, so 10 ends exactly at the directory and 11 runs one byte into it; ~0 wraps
  // to end at 30, and ~0 - 30 wraps to end at 0, the header's start; each wrapped end must still
  // count as an overlap.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compressedSize);
    const auto file = dir.path() / "zip64.zip";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << Zip64Archive(c.compressedSize);
    // The check reads the archive through an open descriptor, so the file is opened read-only
    // here.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    // Only the size under test varies between cases.
    const ListedZipEntry listed{0, c.compressedSize, 10};
    EXPECT_EQ(OverlappingZipEntries(fd.get(), {listed}, {}), c.problem);
  }
}

// A cancellation reaches the reading at every piece, whatever the method.
TEST(ZipArchiveReader, TheCheckpointRunsForEveryPieceAndEndsTheReading) {
  TempDir dir;
  // Eight pieces' worth of model, and a checkpoint that raises on its fourth call.
  const std::string model = ModelBytes(8 * TZipArchiveReader::kPieceSize);
  for (const ZipMethod method : {ZipMethod::Store, ZipMethod::Deflate, ZipMethod::Xz}) {
    SCOPED_TRACE(static_cast<int>(method));
    const auto file = dir.path() / "model.zip";
    WriteZip(file, {{"Model.bin", model}}, method);
    int checks = 0;
    const TZipArchiveReader archive(file.string(), [&] {
      if (++checks == 4) throw Exception("Abort");
    });
    // Opening may already have run the checkpoint, so the count restarts and only the calls made
    // while reading count.
    checks = 0;
    size_t read = 0;
    EXPECT_EQ(Raised([&] { archive.ReadItem(0, [&](std::string_view p) { read += p.size(); }); }),
              "Exception Abort");
    // Exactly four calls: the raise ends the reading, and no further checkpoint runs after it.
    EXPECT_EQ(checks, 4);
    // Fewer than half of the model's bytes reach the callback, so reading stopped near the fourth
    // piece and did not run through the whole entry.
    EXPECT_LT(read, model.size() / 2);
  }
}

// Counts the entries of /proc/self/fd, which Linux provides; the tests compare two counts, so only
// a change between them matters.
size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// A cancellation while the archive is opened, before or during the
// directory check, leaves nothing of it open.
TEST(ZipArchiveReader, ACheckpointRaisingWhileOpeningLeavesNoFileOpen) {
  TempDir dir;
  const auto file = dir.path() / "model.zip";
  WriteZip(file, {{"Model.bin", ModelBytes(4096)}}, ZipMethod::Store);
  // The checkpoint raises on its first call in one run and on its second call in the other.
  for (const int raisingCheck : {1, 2}) {
    SCOPED_TRACE(raisingCheck);
    const size_t before = OpenDescriptors();
    int checks = 0;
    EXPECT_EQ(Raised([&] {
                TZipArchiveReader archive(file.string(), [&] {
                  if (++checks == raisingCheck) throw Exception("Abort");
                });
              }),
              "Exception Abort");
    // No checkpoint runs after the raise.
    EXPECT_EQ(checks, raisingCheck);
    // Every descriptor opened for the archive is closed again when construction fails.
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// The constructor must refuse the FIFO with "Not a regular file", and EndsBesideAnIdleFifo must
// report true for the call that raises it.
TEST(ZipArchiveReader, AFifoIsRefusedWithoutWaiting) {
  TempDir dir;
  const auto fifo = dir.fifo("CMP-0001.zip");
  EXPECT_TRUE(EndsBesideAnIdleFifo(fifo, [&] {
    EXPECT_EQ(
        Raised([&] { TZipArchiveReader archive(fifo.string()); }),
        "Exception Can not open file " + fifo.string() + " as a ZIP archive: Not a regular file");
  }));
}

}  // namespace
}  // namespace movrano::testing
