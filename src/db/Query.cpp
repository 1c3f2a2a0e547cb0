/*
 * Runs SQL with named parameters through a driver statement. setSql parses the text into
 * positional SQL and a fresh parameter list. prepare makes the backend statement once and checks
 * that its position count matches the text. run binds each position from the parameter that
 * parsed_.positions names for it, then executes through the connection's runStatement. open reads
 * the field definitions and the first row, and next moves forward only. execRow and execBlock
 * serve callers that already hold values in position order.
 */
#include "db/Query.h"

#include <cstdint>

#include "platform/Text.h"

namespace movrano::db {

void Param::assign(Variant v, FieldType t) {
  value_ = std::move(v);
  type_ = t;
}
void Param::setInteger(int32_t v) {
  assign(Variant(v), FieldType::Integer);
}
void Param::setDouble(double v) {
  assign(Variant(v), FieldType::Float);
}
void Param::setDateTime(DateTime v) {
  assign(Variant(v), FieldType::DateTime);
}
void Param::setText(std::string v) {
  assign(Variant::Text(std::move(v)), FieldType::WideString);
}
void Param::setBlob(Bytes v, FieldType type) {
  assign(Variant::FromBytes(std::move(v)), type);
}
void Param::setBlob(SharedBytes v, FieldType type) {
  assign(Variant::FromBytes(std::move(v)), type);
}
void Param::setValue(Variant v) {
  assign(std::move(v), FieldType::Unknown);
}
// The type is kept, so a parameter typed earlier binds as a NULL of that type. Variant::Null and
// clear's empty Variant both read as null through isNull.
void Param::setNull() {
  value_ = Variant::Null();
}
// Leaves the data type as it was, unlike the typed setters, which replace it.
void Param::clear() {
  value_ = Variant();
}

Param* Params::find(std::string_view name) {
  for (auto& p : items_) {
    if (SameText(p.name(), name)) return &p;
  }
  return nullptr;
}

Param& Params::byName(std::string_view name) {
  if (Param* p = find(name)) return *p;
  throw EDatabaseError(Format("Parameter '%s' not found", std::string(name)));
}

void Params::reset(const std::vector<std::string>& names) {
  items_.clear();
  items_.reserve(names.size());
  for (const auto& n : names)
    items_.emplace_back(n);
}

std::string Field::asString() const {
  return isNull() ? std::string() : value_->toString();
}

int32_t Field::asInteger() const {
  return isNull() ? 0 : value_->toInt32();
}

Bytes Field::asBytes() const {
  if (isNull()) return {};
  if (value_->isBytes()) return value_->bytes();
  const std::string s = value_->toString();
  return Bytes(s.begin(), s.end());
}

Query::Query(Connection& connection) : connection_(connection) {}

Query::~Query() {
  try {
    close();
  } catch (...) {
    // A failing cursor close cannot be reported from here.
  }
}

// close must run while statement_ still exists, since it closes that statement's cursor. Values
// set before are lost, because reset builds new, empty parameters.
void Query::setSql(std::string sql) {
  close();
  statement_.reset();
  sql_ = std::move(sql);
  parsed_ = ParseNamedParams(sql_);
  params_.reset(parsed_.names);
}

void Query::prepare() {
  if (statement_) return;
  auto statement = connection_.backend().makeStatement();
  connection_.runStatement([&] { statement->prepare(parsed_.positionalSql); });
  // On a mismatch statement_ stays empty, so the next prepare builds and checks a new statement.
  if (statement->positionCount() != static_cast<int>(parsed_.positions.size())) {
    throw EDatabaseError(Format("The statement has %d parameter positions, the text names %d",
                                statement->positionCount(),
                                static_cast<int>(parsed_.positions.size())));
  }
  statement_ = std::move(statement);
}

// Closing first ends any open cursor before its statement is bound again.
void Query::run() {
  close();
  prepare();
  for (size_t pos = 0; pos < parsed_.positions.size(); ++pos) {
    const Param& p = params_[parsed_.positions[pos]];
    statement_->bind(static_cast<int>(pos), BoundValue{p.value(), p.dataType()});
  }
  runBound();
}

void Query::runBound() {
  connection_.runStatement([this] { statement_->execute(); });
}

StatementBackend& Query::preparedStatement() {
  prepare();
  return *statement_;
}

std::vector<BoundValue> Query::positionalValues() const {
  std::vector<BoundValue> row;
  row.reserve(parsed_.positions.size());
  for (const int index : parsed_.positions) {
    const Param& p = params_[index];
    row.push_back({p.value(), p.dataType()});
  }
  return row;
}

int Query::prepareBlock(int rows) {
  StatementBackend& statement = preparedStatement();
  return connection_.runStatement([&] { return statement.prepareBlock(rows); });
}

// Before anything is prepared, a row counts as 0 bytes and a block has no limit (SIZE_MAX), as in
// the driver defaults.
size_t Query::rowBytes(const std::vector<BoundValue>& row) const {
  return statement_ ? statement_->rowBytes(row) : 0;
}

size_t Query::blockBytes() const {
  return statement_ ? statement_->blockBytes() : SIZE_MAX;
}

// Values bind by index, so the row must already be in position order, as positionalValues builds
// it. The cursor is closed right after the run, so no result set stays open.
void Query::execRow(const std::vector<BoundValue>& row) {
  close();
  StatementBackend& statement = preparedStatement();
  for (size_t pos = 0; pos < row.size(); ++pos)
    statement.bind(static_cast<int>(pos), row[pos]);
  runBound();
  statement.closeCursor();
  connection_.statementDone(statement.returnsRows());
}

// Passes false to statementDone, since a block is only used for statements run without a result
// set.
void Query::execBlock(const std::vector<const std::vector<BoundValue>*>& rows) {
  close();
  StatementBackend& statement = preparedStatement();
  connection_.runStatement([&] { statement.executeBlock(rows); });
  connection_.statementDone(false);
}

void Query::open() {
  close();
  prepare();
  // Refused before it runs, so a statement opened by mistake changes nothing.
  if (!statement_->returnsRows()) throw EDatabaseError("Can not open a Resultset");
  // run closes and prepares again; that is harmless here, because active_ is already false and
  // statement_ is set.
  run();
  fieldDefs_ = statement_->describe();
  active_ = true;
  // fetchRow raises this to 0 on the first row; with no rows it stays -1 and eof_ is true.
  rowIndex_ = -1;
  fetchRow();
}

void Query::execSql() {
  run();
  const bool rows = statement_->returnsRows();
  statement_->closeCursor();
  connection_.statementDone(rows);
}

// Gives 0 before any statement has been prepared.
long Query::rowsAffected() const {
  return statement_ ? connection_.runStatement([this] { return statement_->rowsAffected(); }) : 0;
}

void Query::close() {
  if (!active_) return;
  active_ = false;
  eof_ = true;
  row_.clear();
  fieldDefs_.clear();
  if (statement_) statement_->closeCursor();
}

void Query::fetchRow() {
  // rowIndex_ counts the rows read, from 0, and stops at the last one.
  eof_ = !connection_.runStatement([this] { return statement_->fetch(row_); });
  if (!eof_) ++rowIndex_;
}

void Query::first() {
  if (!active_) throw EDatabaseError("Operation is not allowed in closed dataset");
  // Returns at once when on the first row or when no row came (0 or -1). At rowIndex_ 2 it reopens
  // the query, runs the statement again and lands on row 0.
  if (rowIndex_ <= 0) return;
  open();  // the cursor only moves forward: read it again from the start
}

void Query::next() {
  if (!active_) throw EDatabaseError("Operation is not allowed in closed dataset");
  if (!eof_) fetchRow();
}

Field Query::field(int index) const {
  if (!active_ || eof_ || index < 0 || index >= fieldCount()) {
    throw EDatabaseError(Format("Field index %d is out of range", index));
  }
  // The Field points into fieldDefs_ and row_, so the next fetch overwrites what it reads and
  // close empties both vectors.
  return Field(fieldDefs_[index], row_[index]);
}

int Query::fieldIndex(std::string_view name) const {
  for (int i = 0; i < fieldCount(); ++i) {
    // Names compare without case, and the first match wins when names repeat.
    if (SameText(fieldDefs_[i].name, name)) return i;
  }
  return -1;
}

Field Query::fieldByName(std::string_view name) const {
  const int i = fieldIndex(name);
  if (i < 0) throw EDatabaseError(Format("Field '%s' not found", std::string(name)));
  return field(i);
}

}  // namespace movrano::db
