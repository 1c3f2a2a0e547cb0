/*
 * Lays out the input message of a prepared statement from the values bound for each run. describe
 * keeps the server's description of every position. build chooses a shape for each value through
 * shapeFor, rebuilds the metadata and buffer only when the shapes differ from the last run, and
 * then writes each value at its offsets. Shapes follow the values more than the description, so a
 * run's message can differ in type and length from what the statement described, and a BLOB
 * position can carry its value inline as text.
 */
#include "db/firebird/FirebirdInput.h"

#include <cstring>
#include <limits>
#include <string>

#include "platform/Text.h"
#include "platform/TextCodec.h"

namespace movrano::db::firebird_detail {

namespace {

bool IsTextColumn(unsigned type) {
  return type == SQL_TEXT || type == SQL_VARYING;
}

// The bytes a value takes as text, without copying held text.
size_t TextSize(const Variant& v) {
  const std::string* text = v.textIf();
  return text ? text->size() : v.toString().size();
}

// Gives the smallest doubling of 32 that reaches n, capped at kMaxVarcharBytes: 0 gives 32, 33
// gives 64 and 100 gives 128. Values of similar length thus share one shape, and build can keep
// its metadata.
unsigned RoundUpLength(size_t n) {
  if (n > kMaxVarcharBytes) return kMaxVarcharBytes;  // refused when written
  unsigned length = 32;
  while (length < n)
    length *= 2;
  return length > kMaxVarcharBytes ? kMaxVarcharBytes : length;
}

// The bytes of a value as a BLOB holds them, and whether a text BLOB of
// the described character set takes them as a VARCHAR: the server checks
// UTF-8 that a BLOB written whole never had checked.
bool TravelsInline(const InputShape& described, const Variant& v, size_t& size) {
  // converted keeps a non-text value's string alive for as long as bytes views it.
  std::string converted;
  std::string_view bytes;
  if (v.isBytes()) {
    bytes = std::string_view(reinterpret_cast<const char*>(v.bytes().data()), v.bytes().size());
  } else if (const std::string* text = v.textIf()) {
    bytes = *text;
  } else {
    converted = v.toString();
    bytes = converted;
  }
  size = bytes.size();
  // A value longer than a VARCHAR can hold must go as a real BLOB.
  if (size > kMaxVarcharBytes) return false;
  // A non-text BLOB goes inline whenever it fits. A text BLOB goes inline for NONE or OCTETS, and
  // for UTF8 only when its bytes are valid UTF-8; any other character set goes as a BLOB.
  if (described.subType != isc_blob_text) return true;
  switch (described.charset) {
    case kCharsetNone:
    case kCharsetOctets:
      return true;
    case kCharsetUtf8:
      return IsValidUtf8(bytes);
    default:
      return false;
  }
}

}  // namespace

// The old metadata and shapes are released first. The low bit that Firebird sets on a type to mark
// it nullable is cleared from each described type.
void InputMessage::describe(ThrowStatusWrapper* st, IMessageMetadata* described) {
  release();
  describedMeta_ = described;
  const unsigned count = described->getCount(st);
  described_.clear();
  for (unsigned i = 0; i < count; ++i) {
    described_.push_back({described->getType(st, i) & ~1u, described->getSubType(st, i),
                          described->getLength(st, i), described->getCharSet(st, i),
                          described->getScale(st, i)});
  }
}

void InputMessage::release() {
  // The check keeps one object from being released twice when meta_ is the described metadata.
  // Clearing shapes_ makes the next build rebuild.
  if (meta_ && meta_ != describedMeta_) meta_->release();
  meta_ = nullptr;
  if (describedMeta_) describedMeta_->release();
  describedMeta_ = nullptr;
  shapes_.clear();
}

size_t InputMessage::bytes(unsigned position, const BoundValue& value) const {
  // With unlimited inline room, an inline BLOB value counts as its rounded VARCHAR length,
  // whatever the other values take.
  size_t unlimited = std::numeric_limits<size_t>::max();
  return shapeFor(position, value, unlimited).length;
}

// The message type for one value: a BLOB value goes inline while it fits
// and the message has room, and other values travel as themselves. A
// NULL keeps the described type, but as the shortest text where that is
// a text: the server takes a message the slower the longer its declared
// texts, NULL or not.
InputShape InputMessage::shapeFor(unsigned i, const BoundValue& b, size_t& inlineLeft) const {
  const InputShape& described = described_[i];
  const Variant& v = b.value;
  // A non-text NULL keeps its described type. A text NULL becomes a 32-byte VARYING in the
  // described character set.
  if (v.isNullOrEmpty()) {
    if (!IsTextColumn(described.type)) return described;
    return {SQL_VARYING, 0, RoundUpLength(0), described.charset, 0};
  }
  // BLOB positions are taken in order, so earlier ones use up inlineLeft first; a value that no
  // longer fits goes as a real BLOB. A non-text BLOB travels inline as OCTETS.
  if (described.type == SQL_BLOB) {
    size_t size = 0;
    if (!TravelsInline(described, v, size)) return described;
    const unsigned length = RoundUpLength(size);
    if (length > inlineLeft) return described;
    inlineLeft -= length;
    const unsigned charset =
        described.subType == isc_blob_text ? described.charset : kCharsetOctets;
    return {SQL_VARYING, 0, length, charset, 0};
  }
  // A value bound as a BLOB type to a non-text position keeps the described type. Raw bytes and
  // other BLOB-typed values travel as VARYING, in the column's character set for a text column and
  // as OCTETS otherwise.
  if (IsBlobType(b.type) || v.isBytes()) {
    if (IsBlobType(b.type) && !IsTextColumn(described.type)) return described;
    const size_t n = v.isBytes() ? v.bytes().size() : TextSize(v);
    return {SQL_VARYING, 0, RoundUpLength(n),
            IsTextColumn(described.type) ? described.charset : kCharsetOctets, 0};
  }
  // Signed integers travel as INT64, whatever the column.
  if (IsSignedIntegerType(v.type())) return {SQL_INT64, 0, 8, 0, 0};
  // A decimal travels as its scaled whole number: exact, whatever the column.
  if (const Decimal* d = v.decimalIf()) return {SQL_INT64, 0, 8, 0, -d->scale};
  switch (v.type()) {
    case VarType::Boolean:
      // Other columns get the boolean as an INT64 0 or 1, which write produces.
      if (described.type == SQL_BOOLEAN) return {SQL_BOOLEAN, 0, 1, 0, 0};
      return {SQL_INT64, 0, 8, 0, 0};
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
      return {SQL_DOUBLE, 0, 8, 0, 0};
    case VarType::Date:
      return {SQL_TIMESTAMP, 0, sizeof(ISC_TIMESTAMP), 0, 0};
    default:
      // Any remaining type travels as its string form in UTF-8.
      return {SQL_VARYING, 0, RoundUpLength(TextSize(v)), kCharsetUtf8, 0};
  }
}

// values needs count() entries in position order. inlineLeft is shared by all positions of one
// message. Swapping keeps the old vector's storage for the next run.
void InputMessage::build(ThrowStatusWrapper* st, const std::vector<const BoundValue*>& values,
                         const BlobWriter& writeBlob) {
  const unsigned count = this->count();
  size_t inlineLeft = kInlineMessageBytes;
  nextShapes_.resize(count);
  for (unsigned i = 0; i < count; ++i)
    nextShapes_[i] = shapeFor(i, *values[i], inlineLeft);
  if (!meta_ || nextShapes_ != shapes_) {
    shapes_.swap(nextShapes_);
    rebuildMetadata(st);
  }
  // Every position sets its null flag and value on each run, so a reused buffer holds nothing of
  // the last run that the message reads.
  for (unsigned i = 0; i < count; ++i)
    write(i, shapes_[i], *values[i], writeBlob);
}

void InputMessage::rebuildMetadata(ThrowStatusWrapper* st) {
  const unsigned count = this->count();
  IMetadataBuilder* builder = describedMeta_->getBuilder(st);
  try {
    for (unsigned i = 0; i < count; ++i) {
      const InputShape& s = shapes_[i];
      // The low bit marks each position nullable so that its null flag is read.
      builder->setType(st, i, s.type | 1);
      builder->setSubType(st, i, s.subType);
      builder->setLength(st, i, s.length);
      builder->setCharSet(st, i, s.charset);
      builder->setScale(st, i, s.scale);
    }
    IMessageMetadata* meta = builder->getMetadata(st);
    // The old metadata is released only once the new one exists.
    if (meta_ && meta_ != describedMeta_) meta_->release();
    meta_ = meta;
    builder->release();
  } catch (...) {
    builder->release();
    shapes_.clear();  // the next message builds its metadata again
    throw;
  }
  // The buffer is sized and zeroed, and the offsets read, only after the metadata was built.
  buffer_.assign(meta_->getMessageLength(st), 0);
  offsets_.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    // Each entry pairs the value's offset with its null flag's offset.
    offsets_[i] = {meta_->getOffset(st, i), meta_->getNullOffset(st, i)};
  }
}

void InputMessage::write(unsigned i, const InputShape& s, const BoundValue& b,
                         const BlobWriter& writeBlob) {
  unsigned char* p = buffer_.data() + offsets_[i].first;
  short* nullFlag = reinterpret_cast<short*>(buffer_.data() + offsets_[i].second);
  const Variant& v = b.value;
  *nullFlag = v.isNullOrEmpty() ? -1 : 0;
  if (*nullFlag) return;
  std::string converted;
  // converted keeps a converted string alive for the view returned.
  const auto bytesOf = [&]() -> std::string_view {
    if (v.isBytes()) {
      return std::string_view(reinterpret_cast<const char*>(v.bytes().data()), v.bytes().size());
    }
    if (const std::string* held = v.textIf()) return *held;
    converted = v.toString();
    return converted;
  };
  switch (s.type) {
    case SQL_BLOB: {
      // writeBlob stores the bytes as a BLOB, and the message carries only the returned id.
      const ISC_QUAD id = writeBlob(bytesOf());
      std::memcpy(p, &id, sizeof id);
      return;
    }
    case SQL_VARYING: {
      const std::string_view text = bytesOf();
      // A VARYING holds a 2-byte length and then the bytes. A longer value is refused here instead
      // of being cut.
      if (text.size() > kMaxVarcharBytes) {
        throw EDatabaseError(Format("A value of %d bytes is too long for a text parameter",
                                    static_cast<int64_t>(text.size())));
      }
      const auto n = static_cast<unsigned short>(text.size());
      std::memcpy(p, &n, sizeof n);
      if (n > 0) std::memcpy(p + 2, text.data(), n);  // an empty value may have no bytes at all
      return;
    }
    case SQL_BOOLEAN:
      *p = v.toBool() ? 1 : 0;
      return;
    case SQL_INT64: {
      const Decimal* d = v.decimalIf();
      // A decimal writes its unscaled digits, a boolean writes 1 or 0, and anything else writes
      // toInt64.
      const int64_t n = d                              ? d->unscaled
                        : v.type() == VarType::Boolean ? (v.toBool() ? 1 : 0)
                                                       : v.toInt64();
      std::memcpy(p, &n, sizeof n);
      return;
    }
    case SQL_DOUBLE: {
      const double d = v.toDouble();
      std::memcpy(p, &d, sizeof d);
      return;
    }
    case SQL_TIMESTAMP: {
      const DateTime t = v.toDateTime();
      ISC_TIMESTAMP ts;
      // Day number 0 becomes Firebird day 15018. Ticks of the day go in unchanged.
      ts.timestamp_date = static_cast<ISC_DATE>(t.dayNumber() + kEpochInFirebirdDays);
      ts.timestamp_time = static_cast<ISC_TIME>(t.ticksOfDay());
      std::memcpy(p, &ts, sizeof ts);
      return;
    }
    default:
      // Reached, for example, by a non-NULL value bound as a BLOB type to a numeric position,
      // whose described shape shapeFor keeps.
      throw EDatabaseError(Format("Unsupported parameter type %d", static_cast<int>(s.type)));
  }
}

}  // namespace movrano::db::firebird_detail
