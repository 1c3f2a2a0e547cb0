#include "db/firebird/FirebirdStatement.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/firebird/FirebirdBlock.h"
#include "db/firebird/FirebirdInput.h"
#include "db/firebird/FirebirdOutput.h"
#include "db/firebird/FirebirdSelect.h"
#include "platform/Text.h"

namespace movrano::db::firebird_detail {

namespace {

constexpr size_t kReadSegment = 65535;   // the most one segment call moves
constexpr size_t kFirstBlobRead = 8192;  // read before a BLOB's length is asked

// Firebird 3 takes a statement text of up to 64 KB.
constexpr size_t kMaxStatementText = 65535;
// Rows a block may hold, the most first: each divides 200, so that blocks
// end where progress is reported.
constexpr int kBlockRows[] = {200, 100, 50, 40, 25, 20, 10, 8, 5, 4, 2};

// A block that the server refuses for its size may prepare with fewer rows.
bool RefusedForItsSize(const FbException& e) {
  for (const ISC_STATUS* v = e.getStatus()->getErrors(); v[0] != isc_arg_end; v += 2) {
    if (v[0] == isc_arg_gds && (v[1] == isc_too_many_contexts || v[1] == isc_imp_exc)) return true;
  }
  return false;
}

class FirebirdStatement : public StatementBackend {
 public:
  explicit FirebirdStatement(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  ~FirebirdStatement() override {
    closeCursor();
    input_.release();
    output_.release();
    blockInput_.release();
    FreeStatement(*session_, blockStatement_);
    FreeStatement(*session_, statement_);
  }

  void prepare(const std::string& sql) override {
    Status st;
    Guarded([&] {
      statement_ =
          session_->attachment()->prepare(&st, session_->transaction(), 0, sql.c_str(),
                                          SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
      type_ = statement_->getType(&st);
      returnsRows_ = type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
      input_.describe(&st, statement_->getInputMetadata(&st));
      output_.describe(&st, statement_->getOutputMetadata(&st));
    });
    sql_ = sql;
    bound_.assign(input_.count(), BoundValue{});
  }

  int positionCount() const override { return static_cast<int>(bound_.size()); }

  void bind(int position, const BoundValue& value) override { bound_.at(position) = value; }

  bool returnsRows() const override { return returnsRows_; }

  void execute() override {
    closeCursor();
    Status st;
    Guarded([&] {
      ITransaction* tra = session_->transaction();
      std::vector<const BoundValue*> values(bound_.size());
      for (size_t i = 0; i < bound_.size(); ++i)
        values[i] = &bound_[i];
      input_.build(&st, values, blobWriter(&st, tra));
      releaseBoundBlobs();
      executed_ = true;
      if (returnsRows_) {
        cursor_ = rows_.open(&st, tra, statement_, sql_);
      } else if (output_.empty()) {
        // Without output metadata the client does not wait for a reply message.
        statement_->execute(&st, tra, input_.metadata(), input_.data(), nullptr, nullptr);
      } else {
        statement_->execute(&st, tra, input_.metadata(), input_.data(), output_.metadata(),
                            output_.data());
      }
    });
  }

  const std::vector<FieldDef>& describe() override { return output_.fieldDefs(); }

  bool fetch(std::vector<Variant>& row) override {
    if (!cursor_) return false;
    session_->checkAttached();
    Status st;
    return Guarded([&] {
      if (cursor_->fetchNext(&st, rows_.data()) != IStatus::RESULT_OK) return false;
      const BlobReader reader = [&](ISC_QUAD& id, bool text) {
        return text ? Variant(readBlob<std::string>(&st, id))
                    : Variant::FromBytes(readBlob<Bytes>(&st, id));
      };
      rows_.decode(row, reader);
      return true;
    });
  }

  void closeCursor() override {
    if (!cursor_) return;
    // Once the attachment is gone, a call into its cursor touches what the
    // client freed with it: only the reference is given back.
    if (!session_->attached()) {
      std::exchange(cursor_, nullptr)->release();
      return;
    }
    Status st;
    try {
      cursor_->close(&st);
    } catch (const FbException&) {
      cursor_->release();  // the transaction already ended and took the cursor with it
    }
    cursor_ = nullptr;
  }

  // Asked of the server only when wanted: it costs a round trip.
  long rowsAffected() const override {
    if (!executed_ || returnsRows_) return 0;
    session_->checkAttached();
    Status st;
    return Guarded([&] { return static_cast<long>(statement_->getAffectedRecords(&st)); });
  }

  int prepareBlock(int rows) override {
    if (blockRows_ > 0) return std::min(blockRows_, rows);
    blockRows_ = 1;
    if (!wrappable(rows)) return 1;
    Status st;
    ITransaction* tra = Guarded([&] { return session_->transaction(); });
    // Texts are declared without their character sets first: a block
    // takes the connection's then, in which the server describes most
    // texts anyway. Where the parameters are the statement's own still,
    // the block's shorter text holds more rows.
    std::vector<std::string> plainTypes;
    for (const std::string& type : types_)
      plainTypes.push_back(WithoutCharset(type));
    bool plain = plainTypes != types_;
    for (int candidate : kBlockRows) {
      if (candidate > rows) continue;
      if (plain) {
        const BlockPrepared prepared = tryBlock(&st, tra, plainTypes, candidate, true);
        if (prepared == BlockPrepared::Done) return candidate;
        // Parameters that are not the statement's own are not so with fewer rows either.
        plain = prepared == BlockPrepared::TooLong;
      }
      try {
        if (tryBlock(&st, tra, types_, candidate, false) == BlockPrepared::Done) return candidate;
      } catch (const FbException& e) {
        if (!RefusedForItsSize(e)) return 1;
      }
    }
    return 1;
  }

  size_t rowBytes(const std::vector<BoundValue>& row) const override {
    size_t bytes = 0;
    for (unsigned i = 0; i < input_.count(); ++i)
      bytes += input_.bytes(i, row.at(i));
    return bytes;
  }

  size_t blockBytes() const override { return kInlineMessageBytes; }

  void executeBlock(const std::vector<const std::vector<BoundValue>*>& rows) override {
    if (!blockStatement_ || rows.empty() || static_cast<int>(rows.size()) > blockRows_) {
      throw EDatabaseError("The statement was not prepared for a block of that many rows");
    }
    const BoundValue count{Variant(static_cast<int32_t>(rows.size())), FieldType::Integer};
    const BoundValue none{};
    std::vector<const BoundValue*> values;
    values.reserve(blockInput_.count());
    values.push_back(&count);
    for (const std::vector<BoundValue>* row : rows) {
      for (const BoundValue& value : *row)
        values.push_back(&value);
    }
    values.resize(blockInput_.count(), &none);
    session_->checkAttached();
    Status st;
    Guarded([&] {
      ITransaction* tra = session_->transaction();
      blockInput_.build(&st, values, blobWriter(&st, tra));
      blockStatement_->execute(&st, tra, blockInput_.metadata(), blockInput_.data(), nullptr,
                               nullptr);
    });
  }

 private:
  // A DML statement without a result runs as one statement of a block:
  // its text between the positions, and the declared type of each.
  bool wrappable(int rows) {
    const bool dml = type_ == isc_info_sql_stmt_insert || type_ == isc_info_sql_stmt_update ||
                     type_ == isc_info_sql_stmt_delete;
    if (!dml || !output_.empty() || rows < 2 || !statement_) return false;
    types_.clear();
    for (unsigned i = 0; i < input_.count(); ++i) {
      std::optional<std::string> type = SqlTypeName(input_.described(i));
      if (!type) return false;
      types_.push_back(std::move(*type));
    }
    pieces_ = PiecesBetweenPositions(sql_, input_.count());
    return pieces_.has_value();
  }

  enum class BlockPrepared { Done, TooLong, NotTheStatements };

  // Prepares a block of `rows` rows whose parameters are declared as
  // `types`. Its text may be too long, or the server may refuse it for its
  // size; when `checked`, a block whose parameters are not the statement's
  // own, or that the server refuses otherwise, is not the statement's
  // either. Unchecked, the server's refusal raises.
  BlockPrepared tryBlock(ThrowStatusWrapper* st, ITransaction* tra,
                         const std::vector<std::string>& types, int rows, bool checked) {
    const std::string block = ExecuteBlockText(*pieces_, types, rows);
    if (block.size() > kMaxStatementText) return BlockPrepared::TooLong;
    try {
      blockStatement_ = session_->attachment()->prepare(st, tra, 0, block.c_str(), SQL_DIALECT_V6,
                                                        IStatement::PREPARE_PREFETCH_METADATA);
      blockInput_.describe(st, blockStatement_->getInputMetadata(st));
    } catch (const FbException& e) {
      FreeStatement(*session_, blockStatement_);
      if (!checked) throw;
      return RefusedForItsSize(e) ? BlockPrepared::TooLong : BlockPrepared::NotTheStatements;
    }
    if (checked && !declaresOwnInput()) {
      blockInput_.release();
      FreeStatement(*session_, blockStatement_);
      return BlockPrepared::NotTheStatements;
    }
    blockRows_ = rows;
    return BlockPrepared::Done;
  }

  // Whether each row's parameters in the block are those the statement
  // itself describes (the first one is the count of rows).
  bool declaresOwnInput() const {
    const unsigned count = input_.count();
    for (unsigned k = 1; k < blockInput_.count(); ++k) {
      if (!(blockInput_.described(k) == input_.described((k - 1) % count))) return false;
    }
    return true;
  }

  BlobWriter blobWriter(ThrowStatusWrapper* st, ITransaction* tra) {
    return [this, st, tra](std::string_view bytes) { return writeBlob(st, tra, bytes); };
  }

  // BLOBs are written by now and every execution binds afresh: holding
  // them would keep a large one alive beside the next row's.
  void releaseBoundBlobs() {
    for (BoundValue& b : bound_) {
      if (b.value.isBytes()) b.value = Variant();
    }
  }

  // Most BLOBs end within a first small read, which needs no length from
  // the server (a round trip per BLOB). A longer one asks for its length
  // and is read straight into a buffer of that size, so that a large BLOB
  // is held once, not grown through copies.
  template <typename Buffer>
  Buffer readBlob(ThrowStatusWrapper* st, ISC_QUAD& id) {
    IBlob* blob = session_->attachment()->openBlob(st, session_->transaction(), &id, 0, nullptr);
    Buffer buffer;
    try {
      int r = IStatus::RESULT_OK;
      const auto more = [&r] { return r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT; };
      // Reads into `into` from `at` on until `size` bytes are there or the BLOB ends.
      const auto fill = [&](typename Buffer::value_type* into, size_t& at, size_t size) {
        while (more() && at < size) {
          unsigned got = 0;
          const auto want = static_cast<unsigned>(std::min(size - at, kReadSegment));
          r = blob->getSegment(st, want, into + at, &got);
          at += got;
        }
      };
      typename Buffer::value_type first[kFirstBlobRead];
      size_t at = 0;
      fill(first, at, sizeof first);
      if (!more()) {
        buffer.assign(first, first + at);
      } else {
        buffer.resize(std::max(TotalLength(st, blob), at));
        std::copy(first, first + at, buffer.begin());
        fill(buffer.data(), at, buffer.size());
        buffer.resize(at);
      }
      // Past the announced length (or none was given): the end, or more.
      while (more()) {
        size_t got = 0;
        fill(first, got, sizeof first);
        buffer.insert(buffer.end(), first, first + got);
      }
      blob->close(st);
    } catch (...) {
      blob->release();
      throw;
    }
    return buffer;
  }

  // The length the server gives for an open BLOB; 0 when it gives none.
  static size_t TotalLength(ThrowStatusWrapper* st, IBlob* blob) {
    const unsigned char items[] = {isc_info_blob_total_length};
    unsigned char answer[16] = {};
    blob->getInfo(st, sizeof items, items, sizeof answer, answer);
    if (answer[0] != isc_info_blob_total_length) return 0;
    const int n = answer[1] | (answer[2] << 8);
    if (n < 1 || n > 8) return 0;
    uint64_t length = 0;
    for (int i = n - 1; i >= 0; --i)
      length = (length << 8) | answer[3 + i];
    return static_cast<size_t>(length);
  }

  ISC_QUAD writeBlob(ThrowStatusWrapper* st, ITransaction* tra, std::string_view data) {
    ISC_QUAD id{};
    IBlob* blob = session_->attachment()->createBlob(st, tra, &id, 0, nullptr);
    try {
      constexpr size_t kSegment = 32768;
      for (size_t at = 0; at < data.size(); at += kSegment) {
        const size_t n = std::min(kSegment, data.size() - at);
        blob->putSegment(st, static_cast<unsigned>(n), data.data() + at);
      }
      blob->close(st);
    } catch (...) {
      blob->release();
      throw;
    }
    return id;
  }

  std::shared_ptr<Session> session_;
  IStatement* statement_ = nullptr;
  IResultSet* cursor_ = nullptr;
  unsigned type_ = 0;
  bool returnsRows_ = false;
  bool executed_ = false;
  std::string sql_;
  InputMessage input_;
  RowMessage output_;
  std::vector<BoundValue> bound_;
  SelectRows rows_{session_, input_, output_};
  // The block of this statement, once asked for: 1 row when it has none.
  int blockRows_ = 0;
  IStatement* blockStatement_ = nullptr;
  InputMessage blockInput_;
  std::optional<std::vector<std::string>> pieces_;
  std::vector<std::string> types_;
};

}  // namespace

std::unique_ptr<StatementBackend> MakeFirebirdStatement(std::shared_ptr<Session> session) {
  return std::make_unique<FirebirdStatement>(std::move(session));
}

}  // namespace movrano::db::firebird_detail
