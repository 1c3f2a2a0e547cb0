/*
 * Builds ZIP archives on disk for the reader tests. For stored, deflated and bzip2 entries it
 * hands the entries to libzip. For LZMA and xz it compresses with liblzma and lays out each local
 * header, directory record and end record byte by byte through Put, every field little-endian.
 * RawZipEntry carries the fields those records take, and LocalRecord, DirectoryRecord,
 * AppendEndRecord and WriteRawZip also let tests assemble or skew archives themselves. The damaged
 * and decoy archives start from a WriteZip result that is read back and rewritten.
 */
#include "catalog/ZipFixture.h"

#include <lzma.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace movrano::testing {

namespace fs = std::filesystem;

namespace {
// The DOS directory bit in the low byte of the external attributes; entries that carry it are
// folders without a trailing slash.
constexpr zip_uint32_t kDosDirectory = 0x10;
// General-purpose flag bit 1, which for an LZMA entry says the data end with an end marker.
constexpr uint16_t kEndMarkerFlag = 0x0002;
// Flag bit 11 marks the name as UTF-8; CommonFields sets it on every raw entry.
constexpr uint16_t kUtf8NamesFlag = 0x0800;
constexpr uint16_t kLzmaVersion = 63;  // the ZIP version that reads LZMA and xz
// LZMA properties take five bytes: one for lc, lp and pb, and four for the dictionary size.
constexpr size_t kLzmaPropertiesSize = 5;

// Turns a failed libzip step into an exception that carries libzip's message for the archive.
void Check(bool ok, zip_t* archive, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + zip_strerror(archive));
}

// LZMA_STREAM_END counts as success, since the last encoding step returns it; a failure reports
// only the numeric code.
void CheckLzma(lzma_ret code, const char* what) {
  if (code != LZMA_OK && code != LZMA_STREAM_END) {
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(code));
  }
}

// Low byte first: Put(out, 0x1234, 2) appends 0x34 then 0x12, and bytes above the width are
// dropped.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// LZMA in ZIP: encoder version, properties length, properties, then the
// raw LZMA data, with or without the end marker.
std::string LzmaData(const std::string& bytes, bool endMarker) {
  lzma_options_lzma options;
  // Preset 1, a fast one; lzma_lzma_preset returns true on failure.
  if (lzma_lzma_preset(&options, 1)) throw std::runtime_error("lzma preset");
  // The end marker is asked for only when endMarker is set.
  options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint8_t properties[kLzmaPropertiesSize];
  // The property bytes come from the same options, encoded as a plain LZMA1 filter.
  lzma_filter forProperties = {LZMA_FILTER_LZMA1, &options};
  CheckLzma(lzma_properties_encode(&forProperties, properties), "lzma properties");
  std::string out{"\x09\x14\x05\x00", 4};
  out.append(reinterpret_cast<const char*>(properties), kLzmaPropertiesSize);
  lzma_stream stream = LZMA_STREAM_INIT;
  CheckLzma(lzma_raw_encoder(&stream, filters), "lzma encoder");
  stream.next_in = reinterpret_cast<const uint8_t*>(bytes.data());
  stream.avail_in = bytes.size();
  std::string buffer(64 * 1024, '\0');
  lzma_ret code = LZMA_OK;
  // Each pass with LZMA_FINISH fills up to 64 KiB of buffer and appends what was written, until
  // the encoder reports the stream's end.
  while (code != LZMA_STREAM_END) {
    stream.next_out = reinterpret_cast<uint8_t*>(buffer.data());
    stream.avail_out = buffer.size();
    code = lzma_code(&stream, LZMA_FINISH);
    CheckLzma(code, "lzma");
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  lzma_end(&stream);
  return out;
}

std::string XzData(const std::string& bytes) {
  // lzma_stream_buffer_bound gives the worst-case xz size, so one call fits; the string is then
  // cut to the size written. Preset 1, with a CRC64 check inside the stream.
  std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
  size_t size = 0;
  CheckLzma(lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    reinterpret_cast<uint8_t*>(out.data()), &size, out.size()),
            "xz");
  out.resize(size);
  return out;
}

// Every file entry gets the same method; folders added by name get none.
void WriteWithLibzip(const fs::path& file, const std::vector<ZipEntry>& entries,
                     zip_int32_t method) {
  int code = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("cannot create " + file.string());
  for (const ZipEntry& e : entries) {
    if (e.kind == ZipEntry::Kind::Folder) {
      Check(zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0, archive, "dir");
      continue;
    }
    // The bytes stay alive until zip_close, which reads them.
    zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    Check(source != nullptr, archive, "source");
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // libzip takes the source only when the add succeeds, so the source is freed here before Check
    // raises.
    if (index < 0) zip_source_free(source);
    Check(index >= 0, archive, "add");
    const auto at = static_cast<zip_uint64_t>(index);
    // The method is set on each file entry, empty ones too.
    Check(zip_set_file_compression(archive, at, method, 0) == 0, archive, "compression");
    if (e.kind == ZipEntry::Kind::FolderByAttribute) {
      Check(zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_DOS, kDosDirectory) == 0,
            archive, "attributes");
    }
  }
  // zip_close writes the file; on failure the handle stays open, so its message is copied before
  // zip_discard releases it.
  if (zip_close(archive) != 0) {
    const std::string reason = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("cannot write " + file.string() + ": " + reason);
  }
}

// The fields a local header and a directory record share, from the version
// needed on.
void CommonFields(std::string& to, const RawZipEntry& e) {
  // The version needed is 63 on every raw entry, stored ones included.
  Put(to, kLzmaVersion, 2);
  Put(to, e.flags | kUtf8NamesFlag, 2);
  Put(to, e.method, 2);
  Put(to, 0, 2);             // time
  // DOS date: the day in the low five bits, the month in the next four, and the years since 1980
  // above them.
  Put(to, (1 << 5) | 1, 2);  // 1980-01-01
  Put(to, e.crc, 4);
  // The compressed size is the data's length and the uncompressed size is e.size, so a test can
  // make them disagree; each is cut to four bytes.
  Put(to, e.data.size(), 4);
  Put(to, e.size, 4);
  Put(to, e.name.size(), 2);
  Put(to, 0, 2);  // extra field
}

}  // namespace

RawZipEntry RawZipEntry::Compressed(std::string name, const std::string& bytes, ZipMethod method) {
  RawZipEntry entry;
  entry.name = std::move(name);
  // The checksum is the CRC-32 of the uncompressed bytes, the one ZIP uses, computed by liblzma.
  entry.crc = lzma_crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
  entry.size = bytes.size();
  switch (method) {
    case ZipMethod::Lzma:
    case ZipMethod::LzmaWithoutEndMarker:
      entry.method = ZIP_CM_LZMA;
      // The end-marker flag goes only with data that carry the marker.
      entry.flags = method == ZipMethod::Lzma ? kEndMarkerFlag : 0;
      entry.data = LzmaData(bytes, method == ZipMethod::Lzma);
      break;
    case ZipMethod::Xz:
      entry.method = ZIP_CM_XZ;
      entry.data = XzData(bytes);
      break;
    default:
      // Store, Deflate and Bzip2 raise here.
      throw std::invalid_argument("LZMA or xz only");
  }
  return entry;
}

// Method and flags stay 0, which means stored, and the data are the bytes as they are.
RawZipEntry RawZipEntry::Stored(std::string name, const std::string& bytes) {
  RawZipEntry entry;
  entry.name = std::move(name);
  entry.crc = lzma_crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
  entry.size = bytes.size();
  entry.data = bytes;
  return entry;
}

// The fixed header takes 30 bytes, then the name, then the data: for "outer.bin" the data begin at
// 39.
std::string LocalRecord(const RawZipEntry& e) {
  std::string out;
  Put(out, 0x04034b50, 4);
  CommonFields(out, e);
  return out + e.name + e.data;
}

std::string DirectoryRecord(const RawZipEntry& e, uint64_t offset) {
  std::string record;
  Put(record, 0x02014b50, 4);
  Put(record, kLzmaVersion, 2);  // made by: MS-DOS
  CommonFields(record, e);
  Put(record, 0, 2);  // comment
  Put(record, 0, 2);  // disk
  Put(record, 0, 2);  // internal attributes
  Put(record, e.externalAttributes, 4);
  Put(record, offset, 4);
  return record + e.name;
}

void AppendEndRecord(std::string& archive, uint16_t entries, uint64_t directoryOffset) {
  // The directory's size is measured before the end record is added, so call this right after the
  // directory's last record.
  const uint64_t size = archive.size() - directoryOffset;
  Put(archive, 0x06054b50, 4);
  // Both disk numbers are zero; the entry counts for this disk and in all are the same.
  Put(archive, 0, 4);
  Put(archive, entries, 2);
  Put(archive, entries, 2);
  Put(archive, size, 4);
  Put(archive, directoryOffset, 4);
  Put(archive, 0, 2);
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  // Parent folders are made, and an existing file is replaced.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Local records are written back to back in entry order, and the directory follows them; an entry
// with recordAt adds no bytes, and its record points at that offset. For {model, again, again} the
// model sits at 0 and all three directory records point there.
void WriteRawZip(const fs::path& file, const std::vector<RawZipEntry>& entries) {
  std::string out;
  std::string directory;
  for (const RawZipEntry& e : entries) {
    directory += DirectoryRecord(e, e.recordAt.value_or(out.size()));
    if (!e.recordAt) out += LocalRecord(e);
  }
  const size_t directoryOffset = out.size();
  out += directory;
  AppendEndRecord(out, static_cast<uint16_t>(entries.size()), directoryOffset);
  WriteFile(file, out);
}

void WriteZip(const fs::path& file, const std::vector<ZipEntry>& entries, ZipMethod method) {
  fs::create_directories(file.parent_path());
  switch (method) {
    case ZipMethod::Store:
      return WriteWithLibzip(file, entries, ZIP_CM_STORE);
    case ZipMethod::Deflate:
      return WriteWithLibzip(file, entries, ZIP_CM_DEFLATE);
    case ZipMethod::Bzip2:
      return WriteWithLibzip(file, entries, ZIP_CM_BZIP2);
    default:
      break;
  }
  std::vector<RawZipEntry> raw;
  for (const ZipEntry& e : entries) {
    if (e.kind == ZipEntry::Kind::Folder) {
      // A folder gets an empty stored record that carries the DOS directory attribute as well as
      // its trailing slash.
      raw.push_back({e.name, ZIP_CM_STORE, 0, {}, 0, 0, kDosDirectory, {}});
      continue;
    }
    raw.push_back(RawZipEntry::Compressed(e.name, e.bytes, method));
    if (e.kind == ZipEntry::Kind::FolderByAttribute) raw.back().externalAttributes = kDosDirectory;
  }
  WriteRawZip(file, raw);
}

void WriteDamagedZip(const fs::path& file, const std::string& name, const std::string& bytes) {
  // Stored, so the bytes appear as they are in the file; flipping the first match with 0x5A leaves
  // the directory intact and the CRC wrong.
  WriteZip(file, {{name, bytes}}, ZipMethod::Store);
  std::string data;
  {
    std::ifstream in(file, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t at = data.find(bytes);
  if (at == std::string::npos) throw std::runtime_error("stored bytes not found");
  data[at] = static_cast<char>(data[at] ^ 0x5A);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << data;
}

void WriteDecoyZip(const fs::path& file, const std::string& name, const std::string& bytes,
                   uint16_t records) {
  WriteZip(file, {{name, bytes}}, ZipMethod::Deflate);
  std::string data;
  {
    std::ifstream in(file, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // libzip writes no archive comment: the end record closes the file.
  const auto field = [&](size_t at, int size) {
    // Reads a little-endian field of size bytes at offset at, shifting the high byte in first.
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
    return value;
  };
  // An end record with no comment is 22 bytes, so it starts 22 bytes before the file's end; the
  // directory's size sits at 12 within it and its offset at 16.
  const size_t end = data.size() - 22;
  const size_t directory = field(end + 16, 4);
  const std::string record = data.substr(directory, field(end + 12, 4));
  // Everything before the directory is kept: the single local header and its deflated data.
  std::string out = data.substr(0, directory);
  // Every copy of the one directory record points at the same local header.
  for (uint16_t i = 0; i < records; ++i)
    out += record;
  AppendEndRecord(out, records, directory);
  // The second directory starts where the first end record stops.
  const size_t harmless = out.size();
  std::string other = record;
  // A directory record's fixed part is 46 bytes, so offset 46 is the name's first byte, and 0x20
  // is the ASCII case bit.
  other[46] = static_cast<char>(other[46] ^ 0x20);  // the name's first letter, its case turned
  out += other;
  // Its size and offset cover only the altered record.
  AppendEndRecord(out, 1, harmless);
  WriteFile(file, out);
}

std::string PartGuidListIni(const std::vector<std::string>& guids) {
  // Lines end in CRLF; {"{A}"} gives PartGuid0={A} followed by PartGuid1=None.
  std::string text = "[Revision]\r\nItemHRID=X\r\n\r\n[PartGuidList]\r\n";
  for (size_t i = 0; i < guids.size(); ++i)
    text += "PartGuid" + std::to_string(i) + "=" + guids[i] + "\r\n";
  return text + "PartGuid" + std::to_string(guids.size()) + "=None\r\n";
}

}  // namespace movrano::testing
