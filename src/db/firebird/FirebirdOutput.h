#pragma once
// The rows of a Firebird statement: its columns as the server describes
// them, the message each row arrives in, and the decoding of a row into
// variants. A BLOB column whose values all fit a VARCHAR may arrive
// inline in that message, as the same bytes the BLOB holds, which spares
// the turns of reading each BLOB by itself.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/Types.h"
#include "db/Variant.h"
#include "db/firebird/FirebirdClient.h"

namespace movrano::db::firebird_detail {

struct ColumnInfo {
  unsigned type;  // without the nullable bit
  int subType;
  unsigned length;
  unsigned charset;
  int scale;
  unsigned offset;
  unsigned nullOffset;
  bool inlineBlob = false;  // a BLOB column that arrives as a VARCHAR of its bytes
};

// Reads a whole BLOB by its id: text for a text BLOB, else bytes.
using BlobReader = std::function<Variant(ISC_QUAD& id, bool text)>;

class RowMessage {
 public:
  RowMessage() = default;
  ~RowMessage() { release(); }
  RowMessage(const RowMessage&) = delete;
  RowMessage& operator=(const RowMessage&) = delete;

  // Takes the statement's described output (the reference passes here).
  void describe(ThrowStatusWrapper* st, IMessageMetadata* described);
  void release();

  const std::vector<FieldDef>& fieldDefs() const { return fieldDefs_; }
  size_t count() const { return described_.size(); }
  bool empty() const { return described_.empty(); }
  const ColumnInfo& described(size_t column) const { return described_[column]; }
  IMessageMetadata* describedMetadata() const { return describedMeta_; }
  // The BLOB columns, in column order.
  std::vector<size_t> blobColumns() const;

  // The message rows arrive in: each BLOB column with a length arrives
  // inline, at most that many bytes long; the others as BLOB ids.
  void arrange(ThrowStatusWrapper* st, const std::vector<std::optional<unsigned>>& inlineLengths);
  IMessageMetadata* metadata() const { return meta_ ? meta_ : describedMeta_; }
  unsigned char* data() { return buffer_.data(); }

  Variant decode(size_t column, const BlobReader& readBlob) const;

 private:
  static FieldType fieldType(const ColumnInfo& c);

  IMessageMetadata* describedMeta_ = nullptr;
  IMessageMetadata* meta_ = nullptr;  // of our own, when a column arrives inline
  std::vector<ColumnInfo> described_;
  std::vector<ColumnInfo> columns_;  // as the rows arrive
  std::vector<FieldDef> fieldDefs_;
  std::vector<unsigned char> buffer_;
};

}  // namespace movrano::db::firebird_detail
