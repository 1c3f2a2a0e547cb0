#pragma once
// The input message of a Firebird statement: the positions as the server
// describes them, and the message built from the values bound to them.
// Each value travels as itself and the server converts it to the
// described type. A BLOB value that fits a VARCHAR travels inline, as
// text in the connection's character set or as bytes, which spares the
// turns of writing a BLOB first; a longer one is written as a BLOB.
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Driver.h"
#include "db/firebird/FirebirdClient.h"

namespace movrano::db::firebird_detail {

// The longest value a VARCHAR carries in a message.
inline constexpr size_t kMaxVarcharBytes = 32765;
// The most bytes of inline BLOB values in one message: past some hundred
// kilobytes the server takes a message ever more slowly, so that further
// values go as BLOBs.
inline constexpr size_t kInlineMessageBytes = 256 * 1024;

// How one input position travels in a message.
struct InputShape {
  unsigned type = SQL_VARYING;
  int subType = 0;
  unsigned length = 0;
  unsigned charset = kCharsetNone;
  int scale = 0;
  friend bool operator==(const InputShape&, const InputShape&) = default;
};

// Writes a BLOB on the server and answers its id.
using BlobWriter = std::function<ISC_QUAD(std::string_view bytes)>;

class InputMessage {
 public:
  InputMessage() = default;
  ~InputMessage() { release(); }
  InputMessage(const InputMessage&) = delete;
  InputMessage& operator=(const InputMessage&) = delete;

  // Takes the statement's described input (the reference passes here).
  void describe(ThrowStatusWrapper* st, IMessageMetadata* described);
  void release();

  unsigned count() const { return static_cast<unsigned>(described_.size()); }
  const InputShape& described(unsigned position) const { return described_[position]; }
  IMessageMetadata* describedMetadata() const { return describedMeta_; }

  // The bytes a value takes in a message, when it may travel inline.
  size_t bytes(unsigned position, const BoundValue& value) const;

  // Builds the message of one value per position; BLOBs that do not
  // travel inline are written through `writeBlob` first.
  void build(ThrowStatusWrapper* st, const std::vector<const BoundValue*>& values,
             const BlobWriter& writeBlob);
  IMessageMetadata* metadata() const { return meta_; }
  unsigned char* data() { return buffer_.data(); }

 private:
  InputShape shapeFor(unsigned position, const BoundValue& value, size_t& inlineLeft) const;
  void rebuildMetadata(ThrowStatusWrapper* st);
  void write(unsigned position, const InputShape& shape, const BoundValue& value,
             const BlobWriter& writeBlob);

  IMessageMetadata* describedMeta_ = nullptr;
  IMessageMetadata* meta_ = nullptr;  // the described one, or one of our own
  std::vector<InputShape> described_;
  std::vector<InputShape> shapes_;
  std::vector<InputShape> nextShapes_;  // kept to spare an allocation per message
  std::vector<std::pair<unsigned, unsigned>> offsets_;
  std::vector<unsigned char> buffer_;
};

}  // namespace movrano::db::firebird_detail
