/*
 * Turns the rows of a Firebird statement into variants. describe takes the server's description
 * and keeps the columns as described, the field definitions callers see, and a buffer of the
 * described length. arrange may then build metadata of its own so that chosen BLOB columns arrive
 * as octet VARCHARs, and it re-reads every offset. decode reads one column out of the buffer the
 * cursor filled. described_ never changes after describe, while columns_ follows the metadata the
 * rows really arrive in. arrange reallocates the buffer, so it must come before a fetch into
 * data().
 */
#include "db/firebird/FirebirdOutput.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/Text.h"

namespace movrano::db::firebird_detail {

namespace {

// The most bytes one character takes, so that a text column's byte length becomes its size in
// characters: a UTF-8 VARCHAR of 40 bytes is 10 characters.
unsigned BytesPerChar(unsigned charset) {
  switch (charset) {
    case kCharsetUtf8:
      return 4;
    case kCharsetUnicodeFss:
      return 3;
    default:
      return 1;
  }
}

bool IsTextColumn(unsigned type) {
  return type == SQL_TEXT || type == SQL_VARYING;
}

// A whole-number column with a scale is an exact NUMERIC/DECIMAL.
Variant Scaled(int64_t v, int scale) {
  // With no scale the value stays a plain integer; otherwise the digits stay exact, so
  // NUMERIC(9,2) holding 12345 with scale -2 becomes Decimal{12345, 2}, that is 123.45.
  if (scale == 0) return Variant(v);
  return Variant(Decimal{v, -scale});
}

// A dialect-1 NUMERIC is a double with a scale: its digits are those the
// server prints, the double rounded to the scale.
Variant ScaledDouble(double v, int scale) {
  double factor = 1;
  for (int i = 0; i < -scale; ++i)
    factor *= 10;
  const double unscaled = v * factor;
  // Decimal places beyond Decimal::kMaxScale, or a magnitude of 9e18 or more, fall back to the
  // double itself. The bound keeps llround inside int64, and the negated comparison also sends NaN
  // back as a double. For example, 2.5 with scale -1 gives 25 and becomes Decimal{25, 1}.
  if (scale >= 0 || -scale > Decimal::kMaxScale || !(std::fabs(unscaled) < 9e18)) return Variant(v);
  return Variant(Decimal{std::llround(unscaled), -scale});
}

}  // namespace

void RowMessage::describe(ThrowStatusWrapper* st, IMessageMetadata* described) {
  // Gives back the metadata of any earlier description, since this object now owns the new
  // reference.
  release();
  describedMeta_ = described;
  const unsigned count = described->getCount(st);
  described_.clear();
  fieldDefs_.clear();
  for (unsigned i = 0; i < count; ++i) {
    // The nullable bit is masked off the type; nullability goes into the field definition instead.
    ColumnInfo c{described->getType(st, i) & ~1u, described->getSubType(st, i),
                 described->getLength(st, i),     described->getCharSet(st, i),
                 described->getScale(st, i),      described->getOffset(st, i),
                 described->getNullOffset(st, i)};
    described_.push_back(c);
    FieldDef def;
    def.name = described->getAlias(st, i);
    def.required = !described->isNullable(st, i);
    def.type = fieldType(c);
    if (IsTextColumn(c.type)) def.size = static_cast<int>(c.length / BytesPerChar(c.charset));
    fieldDefs_.push_back(def);
  }
  // Until arrange runs, rows decode by the described layout.
  columns_ = described_;
  buffer_.assign(described->getMessageLength(st), 0);
}

void RowMessage::release() {
  if (meta_) meta_->release();
  // Both pointers are cleared, so a later release, such as the destructor's, does nothing.
  meta_ = nullptr;
  if (describedMeta_) describedMeta_->release();
  describedMeta_ = nullptr;
}

std::vector<size_t> RowMessage::blobColumns() const {
  std::vector<size_t> blobs;
  for (size_t i = 0; i < described_.size(); ++i) {
    if (described_[i].type == SQL_BLOB) blobs.push_back(i);
  }
  return blobs;
}

void RowMessage::arrange(ThrowStatusWrapper* st,
                         const std::vector<std::optional<unsigned>>& inlineLengths) {
  if (meta_) meta_->release();
  meta_ = nullptr;
  // Starts again from the described columns, so inline flags from an earlier arrange do not
  // linger.
  columns_ = described_;
  bool anyInline = false;
  for (const std::optional<unsigned>& length : inlineLengths)
    anyInline = anyInline || length.has_value();
  // With no inline column meta_ stays null, and metadata() answers the described metadata.
  if (anyInline) {
    IMetadataBuilder* builder = describedMeta_->getBuilder(st);
    try {
      for (size_t i = 0; i < inlineLengths.size(); ++i) {
        if (!inlineLengths[i]) continue;
        const auto at = static_cast<unsigned>(i);
        // The BLOB's own bytes: octets take them without a conversion.
        builder->setType(st, at, SQL_VARYING | 1);
        builder->setLength(st, at, *inlineLengths[i]);
        builder->setCharSet(st, at, kCharsetOctets);
        columns_[i].inlineBlob = true;
      }
      meta_ = builder->getMetadata(st);
      builder->release();
    } catch (...) {
      builder->release();
      // Restored so that decode does not read inline a column whose metadata was never built.
      columns_ = described_;
      throw;
    }
  }
  IMessageMetadata* meta = metadata();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const auto at = static_cast<unsigned>(i);
    // A VARCHAR in place of an 8-byte BLOB id moves every later column, so each offset is read
    // again from the metadata in use.
    columns_[i].offset = meta->getOffset(st, at);
    columns_[i].nullOffset = meta->getNullOffset(st, at);
  }
  buffer_.assign(meta->getMessageLength(st), 0);
}

FieldType RowMessage::fieldType(const ColumnInfo& c) {
  switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
      return c.charset == kCharsetUtf8 || c.charset == kCharsetUnicodeFss ? FieldType::WideString
                                                                          : FieldType::String;
    case SQL_SHORT:
      // A scaled whole number is offered as Float, though decode answers it as a Decimal.
      return c.scale == 0 ? FieldType::SmallInt : FieldType::Float;
    case SQL_LONG:
      return c.scale == 0 ? FieldType::Integer : FieldType::Float;
    case SQL_INT64:
      return c.scale == 0 ? FieldType::LargeInt : FieldType::Float;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return FieldType::Float;
    case SQL_TIMESTAMP:
      return FieldType::DateTime;
    case SQL_TYPE_DATE:
      return FieldType::Date;
    case SQL_TYPE_TIME:
      return FieldType::Time;
    case SQL_BOOLEAN:
      return FieldType::Boolean;
    case SQL_BLOB:
      return c.subType == isc_blob_text ? FieldType::WideMemo : FieldType::Blob;
    default:
      return FieldType::Unknown;
  }
}

Variant RowMessage::decode(size_t column, const BlobReader& readBlob) const {
  const ColumnInfo& c = columns_[column];
  const unsigned char* p = buffer_.data() + c.offset;
  // The null indicator is a short; any nonzero value means NULL, whatever bytes the value holds.
  if (*reinterpret_cast<const short*>(buffer_.data() + c.nullOffset) != 0) return Variant::Null();
  if (c.inlineBlob) {
    unsigned short n;
    std::memcpy(&n, p, sizeof n);
    // A VARCHAR holds a 2-byte length and then that many bytes; the length is copied out because
    // the buffer need not be aligned.
    std::string_view raw(reinterpret_cast<const char*>(p + 2), n);
    if (c.subType == isc_blob_text) return Variant(std::string(raw));
    return Variant::FromBytes(Bytes(raw.begin(), raw.end()));
  }
  switch (c.type) {
    case SQL_TEXT: {
      std::string_view raw(reinterpret_cast<const char*>(p), c.length);
      if (c.charset == kCharsetOctets) return Variant::FromBytes(Bytes(raw.begin(), raw.end()));
      // A UTF-8 CHAR comes padded to its byte length: its characters are
      // the first quarter of them.
      if (c.charset == kCharsetUtf8) {
        return Variant(std::string(raw.substr(0, Utf8PrefixBytes(raw, c.length / 4))));
      }
      return Variant(DecodeUnmarkedBytes(raw));
    }
    case SQL_VARYING: {
      unsigned short n;
      std::memcpy(&n, p, sizeof n);
      std::string_view raw(reinterpret_cast<const char*>(p + 2), n);
      if (c.charset == kCharsetOctets) return Variant::FromBytes(Bytes(raw.begin(), raw.end()));
      if (c.charset == kCharsetUtf8) return Variant(std::string(raw));
      return Variant(DecodeUnmarkedBytes(raw));
    }
    case SQL_SHORT: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      return c.scale == 0 ? Variant::Integral(VarType::SmallInt, v) : Scaled(v, c.scale);
    }
    case SQL_LONG: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return c.scale == 0 ? Variant(v) : Scaled(v, c.scale);
    }
    case SQL_INT64: {
      int64_t v;
      std::memcpy(&v, p, sizeof v);
      // INT64 goes through Scaled even at scale 0, which returns the integer unchanged.
      return Scaled(v, c.scale);
    }
    case SQL_FLOAT: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return Variant::Floating(VarType::Single, v);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return c.scale == 0 ? Variant(v) : ScaledDouble(v, c.scale);
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      // The day count is shifted by kEpochInFirebirdDays and turned into ticks. The time part is
      // added as it stands, so it is taken in the same unit as DateTime ticks.
      return Variant(
          DateTime::FromTicks((static_cast<int64_t>(ts.timestamp_date) - kEpochInFirebirdDays) *
                                  DateTime::kTicksPerDay +
                              ts.timestamp_time));
    }
    case SQL_TYPE_DATE: {
      ISC_DATE d;
      std::memcpy(&d, p, sizeof d);
      return Variant(DateTime::FromTicks((static_cast<int64_t>(d) - kEpochInFirebirdDays) *
                                         DateTime::kTicksPerDay));
    }
    case SQL_TYPE_TIME: {
      ISC_TIME t;
      std::memcpy(&t, p, sizeof t);
      return Variant(DateTime::FromTicks(t));
    }
    case SQL_BOOLEAN:
      // One byte; any nonzero value is true.
      return Variant(*p != 0);
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, p, sizeof id);
      // The id only: the BLOB is read through readBlob, which is told whether the subtype is text.
      return readBlob(id, c.subType == isc_blob_text);
    }
    default:
      throw EDatabaseError(Format("Unsupported column type %d", static_cast<int>(c.type)));
  }
}

}  // namespace movrano::db::firebird_detail
