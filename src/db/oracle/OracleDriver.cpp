/*
 * Serves Oracle connections from a SQLite schema file. OpenOracle opens an existing file, sets up
 * SQLite, registers the Oracle functions, logs into a Dictionary and adds temporary dictionary
 * views, then returns an OracleConnection. The connection and all its statements share one
 * Session, which owns the sqlite3 handle and the Dictionary and turns SQLite errors into
 * Oracle-style messages. A statement is prepared by rewriting the Oracle tokens into SQLite text,
 * with each value written into a column wrapped in ORA_VALUE. Execute then binds the stored
 * values, opens a write transaction or commits before DDL, and steps once; fetch decodes the rows.
 * Two known constraint-switch blocks skip SQLite and go straight to the dictionary.
 */
#include "db/oracle/OracleDriver.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "db/oracle/OracleCatalog.h"
#include "db/oracle/OracleConstraintBlocks.h"
#include "db/oracle/OracleCursor.h"
#include "db/oracle/OracleSql.h"
#include "db/oracle/OracleText.h"
#include "db/oracle/OracleValues.h"
#include "platform/Text.h"

namespace movrano::db {

namespace {

using namespace oracle_detail;

// The schema's own tables and their constraints, as Oracle's dictionary
// views list them.
constexpr const char* kDictionaryViews =
    "CREATE TEMP VIEW USER_TABLES AS SELECT ORA_NAME(name) AS TABLE_NAME FROM main.sqlite_master "
    "WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' AND name NOT GLOB 'ORA$[A-Z]*';"
    "CREATE TEMP VIEW USER_CONSTRAINTS AS SELECT (SELECT NAME FROM main.\"ORA$SCHEMA\") AS OWNER, "
    "NAME AS CONSTRAINT_NAME, TYPE AS CONSTRAINT_TYPE, TABLE_NAME, STATUS, REF_NAME AS "
    "R_CONSTRAINT_NAME, CONDITION AS SEARCH_CONDITION FROM main.\"ORA$CONSTRAINTS\" ORDER BY SEQ";

// SQLite's own messages in Oracle's words.
std::string OracleMessage(const std::string& message) {
  // A message already in Oracle form passes through unchanged, so a failure raised with an ORA-
  // text is not rewritten a second time.
  if (message.rfind("ORA-", 0) == 0) return message;
  if (message.rfind("no such table:", 0) == 0) return "ORA-00942: table or view does not exist";
  std::string column;
  if (message.rfind("no such column: ", 0) == 0) {
    // 16 is the length of "no such column: ", and the part after the last dot drops any qualifier:
    // "no such column: T.X" yields "X".
    column = message.substr(16);
    const size_t dot = column.find_last_of('.');
    if (dot != std::string::npos) column = column.substr(dot + 1);
  } else if (const size_t named = message.find(" has no column named ");
             message.rfind("table ", 0) == 0 && named != std::string::npos) {
    // 21 is the length of " has no column named ", so the rest of the message is the column name.
    column = message.substr(named + 21);
  }
  // The column is decoded back to the name the statement used before it is reported.
  if (!column.empty()) return Format("ORA-00904: \"%s\": invalid identifier", DecodeName(column));
  if (message.find(" already exists") != std::string::npos) {
    return "ORA-00955: name is already used by an existing object";
  }
  // Any other message keeps SQLite's wording, with only its names decoded.
  return DecodeName(message);
}

// CREATE, ALTER or DROP TABLE.
bool DefinesTable(const std::vector<Token>& tokens) {
  // Looks only at the leading keyword and the token right after it, so TABLE must follow CREATE,
  // ALTER or DROP directly.
  Cursor c(tokens);
  return (c.take("CREATE") || c.take("ALTER") || c.take("DROP")) && c.peek().is("TABLE");
}

// How long, in milliseconds, SQLite waits on a locked file before reporting it busy; OpenOracle
// sets it.
constexpr int kBusyTimeoutMs = 10000;

// A column that is no NUMBER; -1 is one without a precision.
constexpr int kNoNumber = -2;

// The SQLite connection and the schema's dictionary, shared by the
// connection and its statements so that a statement outliving its
// connection is still finalized safely.
class Session {
 public:
  // Takes ownership of the handle; sqlite3_close_v2 in the destructor defers the real close until
  // every statement on it is finalized.
  explicit Session(sqlite3* db) : db_(db) {}
  ~Session() { sqlite3_close_v2(db_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  sqlite3* db() const { return db_; }
  // Valid only after logIn; until then dictionary_ is null.
  Dictionary& dictionary() const { return *dictionary_; }
  void logIn(const ConnectionParams& params) {
    dictionary_ = std::make_unique<Dictionary>(db_, params.user, params.password, params.catalog);
  }

  // The schema name is added only once a dictionary exists, and the error also carries the
  // connection's current extended SQLite code.
  [[noreturn]] void fail(std::string_view message) const {
    throw EDatabaseError(Format("%s (Oracle schema %s)", OracleMessage(std::string(message)),
                                dictionary_ ? dictionary_->schema() : std::string()),
                         sqlite3_extended_errcode(db_));
  }
  [[noreturn]] void failFromDb() const { fail(sqlite3_errmsg(db_)); }

  // Runs one or more statements with no row callback; the first failure throws through failFromDb.
  void exec(const char* sql) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) failFromDb();
  }

  // SQLite leaves autocommit mode exactly while a BEGIN is open.
  bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  void begin() const { exec("BEGIN"); }
  // Commit and rollback do nothing when no transaction is open, so callers need not check first.
  void commit() const {
    if (inTransaction()) exec("COMMIT");
  }
  void rollback() const {
    if (inTransaction()) exec("ROLLBACK");
  }

  // Data definition: Oracle commits the open transaction first.
  template <typename Action>
  void define(Action action) const {
    commit();
    try {
      action(*dictionary_);
    } catch (const OracleFailure& e) {
      // Dictionary failures come out as EDatabaseError with the schema name, like every other
      // error.
      fail(e.what());
    }
  }

 private:
  sqlite3* db_;
  std::unique_ptr<Dictionary> dictionary_;
};

// Call order is prepare, bind, execute, then fetch until it returns false. The two constraint
// blocks have no SQLite statement and are marked only by block_.
class OracleStatement : public StatementBackend {
 public:
  explicit OracleStatement(std::shared_ptr<Session> session) : session_(std::move(session)) {}
  ~OracleStatement() override {
    if (stmt_) sqlite3_finalize(stmt_);
  }

  void prepare(const std::string& sql) override {
    // Re-preparing finalizes the old statement and resets the block, bindings and columns, so
    // nothing carries over from the previous text.
    if (stmt_) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
    block_ = Block::None;
    // The text must equal the block constant exactly; any other spacing makes it an ordinary
    // statement.
    if (sql == kOracleDisableConstraintsBlock) {
      block_ = Block::Disable;
    } else if (sql == kOracleEnableConstraintsBlock) {
      block_ = Block::Enable;
    }
    bound_.clear();
    fieldDefs_.clear();
    // A block has no parameters and no columns.
    if (block_ != Block::None) return;
    const std::string keyword = FirstKeyword(sql);
    if (keyword == "BEGIN" || keyword == "DECLARE") {
      session_->fail(
          "This PL/SQL block is not one the Oracle stand-in knows; it runs only the constraint "
          "switch blocks of the table transfer");
    }
    ddl_ = IsDdl(keyword);
    const std::vector<Token> tokens = Tokenize(sql);
    if (DefinesTable(tokens)) {
      // The tables are the installer's; one defined here would escape the
      // dictionary that keeps their constraints.
      session_->fail(Format(
          "%s TABLE is not a statement the Oracle stand-in takes; it uses the schema's tables "
          "as they are",
          keyword));
    }
    const std::string text = sqliteText(tokens);
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(session_->db(), text.c_str(), static_cast<int>(text.size()), &stmt_,
                           &tail) != SQLITE_OK) {
      session_->failFromDb();
    }
    // sqlite3_prepare_v2 leaves stmt_ null for text that is empty or holds only comments.
    if (!stmt_) session_->fail("The statement text holds no statement");
    // tail points just past the first statement; anything but blank text after it is refused, so a
    // second statement is never silently skipped.
    if (tail && !Trim(tail).empty()) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      session_->fail("The statement text holds more than one statement");
    }
    // One default BoundValue per parameter. bind() indexes them from zero, while SQLite numbers
    // them from one (see execute).
    bound_.assign(sqlite3_bind_parameter_count(stmt_), BoundValue{});
  }

  int positionCount() const override { return static_cast<int>(bound_.size()); }

  // at() throws std::out_of_range for a position outside 0 to positionCount() - 1.
  void bind(int position, const BoundValue& value) override { bound_.at(position) = value; }

  // A block has no stmt_, so it never returns rows.
  bool returnsRows() const override { return stmt_ && sqlite3_column_count(stmt_) > 0; }

  void execute() override {
    // A cursor left open from the last run is closed and its count dropped before anything runs.
    closeCursor();
    changes_ = 0;
    if (block_ != Block::None) {
      const bool enable = block_ == Block::Enable;
      // Switching constraints is data definition, so define commits any open transaction first.
      session_->define([&](Dictionary& d) { d.switchConstraints(enable); });
      return;
    }
    if (!stmt_) session_->fail("The statement is not prepared");
    // Every position is then rebound from bound_; one never bound goes as its default BoundValue.
    sqlite3_clear_bindings(stmt_);
    for (size_t i = 0; i < bound_.size(); ++i)
      bindOne(static_cast<int>(i) + 1, bound_[i]);
    // DDL and read-only statements do not count as writes, so they open no transaction and report
    // no changes.
    const bool writes = !ddl_ && !sqlite3_stmt_readonly(stmt_);
    if (ddl_) {
      // As in Oracle, DDL commits the open transaction before it runs.
      session_->commit();
    } else if (writes && !session_->inTransaction()) {
      // Writes belong to a transaction that the connection commits or
      // rolls back; reads see what is committed, statement by statement.
      session_->begin();
    }
    // The first step runs the statement. A write does all its work here; a query fetches its first
    // row, which describeColumns uses to type columns with no declared type.
    done_ = false;
    step();
    describeColumns();
    if (done_) {
      // sqlite3_changes counts the rows of the last finished write. The reset leaves the statement
      // ready to run again.
      if (writes) changes_ = sqlite3_changes(session_->db());
      sqlite3_reset(stmt_);
    }
  }

  const std::vector<FieldDef>& describe() override { return fieldDefs_; }

  // The row stepped in execute is handed out first, and later calls step again. At the end the
  // statement is reset, and because done_ is set, further calls return false.
  bool fetch(std::vector<Variant>& row) override {
    if (!stmt_) return false;
    if (!pendingRow_) {
      if (done_) return false;
      step();
      if (!pendingRow_) {
        sqlite3_reset(stmt_);
        return false;
      }
    }
    pendingRow_ = false;
    row.resize(fieldDefs_.size());
    for (size_t i = 0; i < fieldDefs_.size(); ++i)
      row[i] = readColumn(static_cast<int>(i), fieldDefs_[i], numberScales_[i]);
    return true;
  }

  void closeCursor() override {
    // Setting done_ makes fetch return false until the next execute.
    pendingRow_ = false;
    done_ = true;
    if (stmt_) sqlite3_reset(stmt_);
  }

  long rowsAffected() const override { return changes_; }

 private:
  enum class Block { None, Disable, Enable };

  // Moves to the next row: pendingRow_ when there is one, done_ at the end.
  void step() {
    // On an error the message is copied before sqlite3_reset, which can replace it, and the reset
    // frees the statement to run again.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
      pendingRow_ = true;
      return;
    }
    pendingRow_ = false;
    done_ = true;
    if (rc == SQLITE_DONE) return;
    const std::string message = sqlite3_errmsg(session_->db());
    sqlite3_reset(stmt_);
    session_->fail(message);
  }

  void describeColumns() {
    // required caches each table's required columns, so each table in a result is asked of the
    // dictionary once per describe.
    fieldDefs_.clear();
    numberScales_.clear();
    std::map<std::string, std::set<std::string>> required;
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
      FieldDef def;
      def.name = DecodeName(sqlite3_column_name(stmt_, i));
      const char* declaredOrNull = sqlite3_column_decltype(stmt_, i);
      const std::string_view declared = declaredOrNull ? declaredOrNull : "";
      // DeclaredFieldType also fills def.size from the declaration.
      def.type = DeclaredFieldType(declared, def.size);
      const std::string upper = UpperCase(Trim(declared));
      // Only exact NUMBER declarations keep a scale, and one without a precision keeps -1; every
      // other column gets kNoNumber.
      numberScales_.push_back(IsExactNumber(upper) ? NumberScale(upper) : kNoNumber);
      // A computed column has no declared type. It takes the storage class of the first row when
      // there is one, and WideString when the result is empty.
      if (def.type == FieldType::Unknown) {
        def.type =
            pendingRow_ ? StorageFieldType(sqlite3_column_type(stmt_, i)) : FieldType::WideString;
      }
      const char* table = sqlite3_column_table_name(stmt_, i);
      const char* column = sqlite3_column_origin_name(stmt_, i);
      // Only a column read straight from a table has an origin; a computed one keeps def.required
      // as FieldDef sets it.
      if (table && column) {
        const std::string name = DecodeName(table);
        auto known = required.find(name);
        if (known == required.end()) {
          known = required.emplace(name, session_->dictionary().requiredColumns(name)).first;
        }
        def.required = known->second.count(DecodeName(column)) > 0;
      }
      fieldDefs_.push_back(std::move(def));
    }
  }

  // The statement for SQLite: names encoded, and each value written into
  // a column passed through the column's own rules.
  std::string sqliteText(const std::vector<Token>& tokens) {
    std::optional<WriteTarget> target;
    try {
      target = ParseWrite(tokens);
    } catch (const std::invalid_argument&) {
      return ToSqlite(tokens);  // SQLite reports what it cannot read
    }
    if (!target) return ToSqlite(tokens);
    std::vector<std::pair<std::string, std::string>> columns;
    try {
      columns = session_->dictionary().columns(target->table);
    } catch (const OracleFailure& e) {
      session_->fail(e.what());
    }
    // Keyed by each slot's first token, so the rebuild loop meets the slots in text order.
    std::map<size_t, std::pair<size_t, std::string>> wrapped;  // begin -> end, suffix
    for (const ValueSlot& slot : target->slots) {
      const std::pair<std::string, std::string>* column = nullptr;
      if (slot.column.empty()) {
        // A positional slot past the last column: for a table of 3 columns, a fourth value has
        // position 3, which is not below 3.
        if (slot.position >= columns.size()) session_->fail("ORA-00913: too many values");
        column = &columns[slot.position];
      } else {
        for (const auto& c : columns) {
          // Names are compared exactly as the dictionary lists them.
          if (c.first == slot.column) column = &c;
        }
        if (!column) session_->fail(Format("ORA-00904: \"%s\": invalid identifier", slot.column));
      }
      const std::string qualified = Format("\"%s\".\"%s\".\"%s\"", session_->dictionary().schema(),
                                           target->table, column->first);
      wrapped[slot.begin] = {
          slot.end, ", " + SqlLiteral(column->second) + ", " + SqlLiteral(qualified) + ")"};
    }
    std::string sql;
    // Tokens outside any slot are converted one at a time; a slot's tokens from begin up to end
    // are converted together and wrapped, and i jumps to end.
    for (size_t i = 0; i < tokens.size();) {
      const auto slot = wrapped.find(i);
      if (slot == wrapped.end()) {
        sql += ToSqlite({tokens[i]});
        ++i;
        continue;
      }
      const size_t end = slot->second.first;
      sql += "ORA_VALUE(" +
             ToSqlite(std::vector<Token>(tokens.begin() + static_cast<long>(i),
                                         tokens.begin() + static_cast<long>(end))) +
             slot->second.second;
      i = end;
    }
    return sql;
  }

  std::string columnText(int column) const {
    // The text is fetched before its byte count, so the count is for the text form.
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
             : std::string();
  }

  // A NUMBER with a scale, or without a precision, as the exact decimal
  // it holds: to the column's scale, or to the places the value has.
  Variant readDecimal(int column, int scale, const FieldDef& def) const {
    // An integer goes as its digits, a float as 15 significant digits (a stored 0.1 prints as
    // "0.1"), and text trimmed; an out_of_range from this reading is reported as not a number.
    std::string plain;
    try {
      switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
          plain = std::to_string(sqlite3_column_int64(stmt_, column));
          break;
        case SQLITE_FLOAT: {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.15g", sqlite3_column_double(stmt_, column));
          plain = PlainNumber(buf);
          break;
        }
        default:
          plain = PlainNumber(Trim(columnText(column)));
      }
    } catch (const std::out_of_range&) {
      session_->fail(
          Format("The value \"%s\" of column %s is not a number", columnText(column), def.name));
    }
    // DecimalOf rounds to the column's scale, or keeps the value's own places for a scale of -1.
    if (const std::optional<Decimal> d = DecimalOf(plain, scale)) return Variant(*d);
    return Variant(std::strtod(plain.c_str(), nullptr));  // beyond a decimal's 18 places
  }

  Variant readColumn(int column, const FieldDef& def, int numberScale) const {
    const int storage = sqlite3_column_type(stmt_, column);
    // NULL comes first. Then a NUMBER with a nonzero scale, or with none declared, reads as a
    // decimal whatever def.type says; scale 0 and non-number columns go by def.type.
    if (storage == SQLITE_NULL) return Variant::Null();
    if (numberScale != kNoNumber && numberScale != 0) return readDecimal(column, numberScale, def);
    switch (def.type) {
      case FieldType::String:
      case FieldType::WideString:
      case FieldType::Memo:
      case FieldType::WideMemo:
        return Variant(columnText(column));
      case FieldType::Blob: {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        const int n = sqlite3_column_bytes(stmt_, column);
        // SQLite returns a null pointer for a zero-length blob, so that case gives empty bytes.
        return Variant::FromBytes(p ? Bytes(p, p + n) : Bytes());
      }
      case FieldType::SmallInt:
        return Variant::Integral(VarType::SmallInt, sqlite3_column_int64(stmt_, column));
      case FieldType::Integer: {
        const int64_t v = sqlite3_column_int64(stmt_, column);
        // An Integer column gives int32 when the value fits and int64 otherwise, so a wide value
        // is not cut short.
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
          return Variant(static_cast<int32_t>(v));
        }
        return Variant(v);
      }
      case FieldType::LargeInt:
        return Variant(static_cast<int64_t>(sqlite3_column_int64(stmt_, column)));
      case FieldType::Float:
        return Variant(sqlite3_column_double(stmt_, column));
      case FieldType::Boolean:
        return Variant(sqlite3_column_int64(stmt_, column) != 0);
      case FieldType::Date:
      case FieldType::Time:
      case FieldType::DateTime: {
        // Numeric storage is taken as a count of days; text must parse as a date and time, or the
        // read fails.
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
          return Variant(DateTime::FromDays(sqlite3_column_double(stmt_, column)));
        }
        const std::string text = columnText(column);
        DateTime value;
        if (!ParseDateTime(text, value)) {
          session_->fail(
              Format("The value \"%s\" of column %s is not a date and time", text, def.name));
        }
        return Variant(value);
      }
      case FieldType::Unknown:
        break;
    }
    // Unknown types fall back to text.
    return Variant(columnText(column));
  }

  void bindText(int position, std::string_view text) {
    // Oracle keeps the empty string as NULL.
    if (text.empty()) return checkBind(sqlite3_bind_null(stmt_, position));
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
    checkBind(sqlite3_bind_text64(stmt_, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8),
              position, text.size());
  }

  // A value's length goes to SQLite whole; one longer than SQLite takes
  // is refused with its length.
  void checkBind(int rc, int position = 0, size_t length = 0) const {
    // position and length matter only for SQLITE_TOOBIG; passing -1 to sqlite3_limit reads the
    // current length limit without changing it.
    if (rc == SQLITE_TOOBIG) {
      session_->fail(Format(
          "The value of parameter %d is %d bytes long; the Oracle stand-in takes values of up "
          "to %d bytes",
          position, length, sqlite3_limit(session_->db(), SQLITE_LIMIT_LENGTH, -1)));
    }
    if (rc != SQLITE_OK) session_->failFromDb();
  }

  // Oracle keeps empty bytes as NULL too.
  void bindBytes(int position, const void* data, size_t size) {
    if (size == 0) return checkBind(sqlite3_bind_null(stmt_, position));
    checkBind(sqlite3_bind_blob64(stmt_, position, data, size, SQLITE_TRANSIENT), position, size);
  }

  // The checks run in order: null, bytes, decimal, boolean, integral, floating, date, then a Blob
  // target, with text last.
  void bindOne(int position, const BoundValue& b) {
    const Variant& v = b.value;
    if (v.isNullOrEmpty()) {
      checkBind(sqlite3_bind_null(stmt_, position));
      return;
    }
    if (v.isBytes()) {
      const Bytes& bytes = v.bytes();
      // For memo and text parameters the bytes are bound as text, so an empty one also becomes
      // NULL.
      if (b.type == FieldType::Memo || b.type == FieldType::WideMemo || IsTextType(b.type)) {
        // A memo's bytes are its text, as a CLOB receives them.
        bindText(position,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      } else {
        bindBytes(position, bytes.data(), bytes.size());
      }
      return;
    }
    if (const Decimal* d = v.decimalIf()) {
      // As a column keeps it, so that it also compares equal to one.
      const StoredNumber n = ExactStorage(d->toString());
      if (const auto* whole = std::get_if<int64_t>(&n)) {
        checkBind(sqlite3_bind_int64(stmt_, position, *whole));
      } else if (const auto* real = std::get_if<double>(&n)) {
        checkBind(sqlite3_bind_double(stmt_, position, *real));
      } else {
        bindText(position, std::get<std::string>(n));
      }
    } else if (v.type() == VarType::Boolean) {
      // Boolean is tested before the integral types and binds as 1 or 0.
      checkBind(sqlite3_bind_int(stmt_, position, v.toBool() ? 1 : 0));
    } else if (IsIntegralType(v.type())) {
      checkBind(sqlite3_bind_int64(stmt_, position, v.toInt64()));
    } else if (v.isFloating()) {
      checkBind(sqlite3_bind_double(stmt_, position, v.toDouble()));
    } else if (v.type() == VarType::Date) {
      // Dates bind as their text form.
      bindText(position, v.toDateTime().toString());
    } else if (b.type == FieldType::Blob) {
      // A value of any other type bound to a Blob parameter goes as the bytes of its text.
      const std::string text = v.toString();
      bindBytes(position, text.data(), text.size());
    } else {
      bindText(position, v.toString());
    }
  }

  // The shared session keeps the database open while the statement lives.
  std::shared_ptr<Session> session_;
  sqlite3_stmt* stmt_ = nullptr;
  Block block_ = Block::None;
  bool ddl_ = false;
  bool pendingRow_ = false;
  // done_ starts true, so fetch before any execute returns false.
  bool done_ = true;
  long changes_ = 0;
  std::vector<BoundValue> bound_;
  std::vector<FieldDef> fieldDefs_;
  std::vector<int> numberScales_;  // per column: a NUMBER's scale, or kNoNumber
};

// Hands its session to every statement it makes; transaction state is the session's own SQLite
// state.
class OracleConnection : public ConnectionBackend {
 public:
  explicit OracleConnection(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  // As in Oracle, the transaction begins with its first write (each
  // statement begins one when none is open); reads before it take no lock.
  void begin(TransactionKind kind) override {
    // Nothing is started here: the call only refuses a nested transaction or a snapshot.
    if (session_->inTransaction()) throw EDatabaseError("A transaction is already active");
    // Only ever a destination: nothing reads an Oracle schema in a snapshot.
    if (kind == TransactionKind::ReadOnlySnapshot) {
      throw EDatabaseError("The Oracle stand-in has no read-only snapshot transactions");
    }
  }
  void commit() override { session_->commit(); }
  void rollback() override { session_->rollback(); }
  bool hasTransaction() const override { return session_->inTransaction(); }

  std::unique_ptr<StatementBackend> makeStatement() override {
    return std::make_unique<OracleStatement>(session_);
  }

  // Reads the USER_TABLES view made in OpenOracle, so the names come through ORA_NAME and leave
  // out SQLite's own tables and the ORA$ tables.
  std::vector<std::string> tableNames() override {
    OracleStatement statement(session_);
    statement.prepare("SELECT table_name FROM user_tables");
    statement.execute();
    std::vector<std::string> names;
    std::vector<Variant> row;
    while (statement.fetch(row))
      names.push_back(row[0].toString());
    return names;
  }

 private:
  std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<ConnectionBackend> OpenOracle(const ConnectionParams& params) {
  // The schema name used in errors is the catalog, or the user when no catalog is given, in upper
  // case.
  const std::string schema = UpperCase(params.catalog.empty() ? params.user : params.catalog);
  std::error_code ec;
  // The file must already exist; with ec passed, a filesystem error counts as no file rather than
  // throwing.
  if (params.database.empty() || !std::filesystem::is_regular_file(params.database, ec)) {
    throw EDatabaseError(
        Format("ORA-12154: TNS:could not resolve the connect identifier specified: \"%s\" names no "
               "schema file (Oracle schema %s)",
               params.database, schema));
  }
  sqlite3* db = nullptr;
  // READWRITE without CREATE, so a missing file is never made.
  const int rc = sqlite3_open_v2(params.database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    // When open could not even allocate a handle, db is null and the message comes from the result
    // code; sqlite3_close_v2 accepts null.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw EDatabaseError(Format("Could not connect to Oracle \"%s\": %s (Oracle schema %s)",
                                params.database, message, schema),
                         rc);
  }
  // The session owns the handle from here, so it is closed if any later step throws.
  auto session = std::make_shared<Session>(db);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Extended codes make the errors Session raises carry the detailed SQLite code.
  sqlite3_extended_result_codes(db, 1);
  // A double-quoted name is never a text, as SQLite would otherwise take
  // an unknown one to be.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // The Oracle functions, ORA_NAME and ORA_VALUE among them, are registered before logIn and
  // before the views that call them.
  RegisterOracleFunctions(db);
  session->exec("PRAGMA synchronous = OFF");  // a stand-in: its speed counts, not its durability
  try {
    session->logIn(params);
  } catch (const OracleFailure& e) {
    // A failed login is reported with the schema name, like other connect errors.
    throw EDatabaseError(Format("%s (Oracle schema %s)", std::string(e.what()), schema));
  }
  // The views are temporary, so they are made again on each connection and never stored in the
  // file.
  session->exec(kDictionaryViews);
  return std::make_unique<OracleConnection>(std::move(session));
}

}  // namespace movrano::db
