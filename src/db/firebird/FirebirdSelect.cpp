/*
 * Chooses how a select's rows arrive and decodes them into the select's own columns. When every
 * BLOB column can be measured in a snapshot, open runs a query for the longest value of each.
 * Columns whose values all fit a VARCHAR arrive inline. A column that also holds longer values
 * goes through a split select that adds one BLOB column per such column. splitting_ tells data and
 * decode which RowMessage the cursor fills. lengthsRefused_ and splitRefused_ stick once set, so a
 * statement the server refused is not prepared again on later opens.
 */
#include "db/firebird/FirebirdSelect.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace movrano::db::firebird_detail {

namespace {

// A character set name that can stand in a statement text as it is.
bool PlainName(const std::string& name) {
  // An empty name is not plain; only ASCII letters, digits and underscores are, so the name needs
  // no quoting.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A whole number of a message, by its own type; none for NULL.
std::optional<int64_t> WholeNumber(ThrowStatusWrapper* st, IMessageMetadata* meta,
                                   const unsigned char* row, unsigned at) {
  if (*reinterpret_cast<const short*>(row + meta->getNullOffset(st, at)) != 0) return std::nullopt;
  const unsigned char* value = row + meta->getOffset(st, at);
  // Counts arrive as INT64 or as a 32-bit integer; any other type is read as the latter.
  if ((meta->getType(st, at) & ~1u) == SQL_INT64) {
    int64_t n = 0;
    std::memcpy(&n, value, sizeof n);
    return n;
  }
  int32_t n = 0;
  std::memcpy(&n, value, sizeof n);
  return n;
}

// The same column as the select's own, as far as decoding tells.
bool SameShape(const ColumnInfo& a, const ColumnInfo& b) {
  // Offsets and the inline flag are left out, since arrange changes them.
  return a.type == b.type && a.subType == b.subType && a.length == b.length &&
         a.charset == b.charset && a.scale == b.scale;
}

}  // namespace

SelectRows::~SelectRows() {
  // The split rows' metadata goes before the split statement is freed.
  splitRows_.release();
  FreeStatement(*session_, split_);
}

IResultSet* SelectRows::open(ThrowStatusWrapper* st, ITransaction* tra, IStatement* statement,
                             const std::string& sql) {
  splitting_ = false;
  std::vector<std::optional<unsigned>> inlineLengths(output_.count());
  std::vector<LengthColumn> split;
  const std::optional<std::vector<LengthColumn>> columns = lengthColumns();
  // A snapshot keeps the measured lengths true for every row the cursor later fetches.
  if (columns && !columns->empty() && session_->inSnapshot() && !lengthsRefused_) {
    const std::vector<std::optional<Lengths>> lengths = longestValues(st, tra, sql, *columns);
    for (size_t i = 0; i < columns->size(); ++i) {
      if (!lengths[i]) continue;
      std::optional<unsigned>& length = inlineLengths[(*columns)[i].column];
      if (lengths[i]->longest <= kMaxVarcharBytes) {
        // At least 1, so a column that holds only empty values or NULLs still gets a length. A
        // longest of 500 gives a length of 500.
        length = static_cast<unsigned>(std::max<size_t>(lengths[i]->longest, 1));
      } else if (lengths[i]->longestFitting) {
        // A column with a longest of 70000 and a longest fitting of 500 travels inline at 500, and
        // its longer values go through the split select.
        length = static_cast<unsigned>(std::max<size_t>(*lengths[i]->longestFitting, 1));
        split.push_back((*columns)[i]);
      }
    }
  }
  if (!split.empty() && prepareSplit(st, tra, sql, split)) {
    inlineLengths.resize(splitRows_.count());  // the long parts arrive as BLOB ids
    splitRows_.arrange(st, inlineLengths);
    splitting_ = true;
    return split_->openCursor(st, tra, input_.metadata(), input_.data(), splitRows_.metadata(), 0);
  }
  // Without the split select, a column with longer values cannot travel inline, so it goes back to
  // BLOB ids.
  for (const LengthColumn& c : split)
    inlineLengths[c.column].reset();
  output_.arrange(st, inlineLengths);
  return statement->openCursor(st, tra, input_.metadata(), input_.data(), output_.metadata(), 0);
}

unsigned char* SelectRows::data() {
  // Must match the message whose metadata open gave the cursor.
  return splitting_ ? splitRows_.data() : output_.data();
}

void SelectRows::decode(std::vector<Variant>& row, const BlobReader& readBlob) {
  const RowMessage& message = splitting_ ? splitRows_ : output_;
  row.resize(output_.count());
  for (size_t i = 0; i < output_.count(); ++i) {
    row[i] = Variant();  // the last row's BLOB goes before the next is read
    row[i] = message.decode(i, readBlob);
  }
  if (!splitting_) return;
  for (size_t j = 0; j < splitColumns_.size(); ++j) {
    Variant& value = row[splitColumns_[j]];
    // A NULL in the inline part is either a long value or a real NULL. The extra column at
    // output_.count() + j holds the long value, or is NULL too.
    if (value.isNull()) value = splitRows_.decode(output_.count() + j, readBlob);
  }
}

std::optional<std::vector<LengthColumn>> SelectRows::lengthColumns() const {
  const std::string& charset = session_->charset();
  std::vector<LengthColumn> columns;
  for (size_t column : output_.blobColumns()) {
    const ColumnInfo& c = output_.described(column);
    // Only a text BLOB with a real character set, on a connection with a named set other than
    // NONE, is measured after conversion. That text names the set, so the name must be plain.
    const bool converted = c.subType == isc_blob_text && c.charset != kCharsetNone &&
                           c.charset != kCharsetOctets && !charset.empty() &&
                           !SameText(charset, "NONE");
    // One unplain name gives no columns at all, and open then reads every BLOB one by one.
    if (converted && !PlainName(charset)) return std::nullopt;
    columns.push_back({column, converted});
  }
  return columns;
}

std::vector<std::optional<SelectRows::Lengths>> SelectRows::longestValues(
    ThrowStatusWrapper* st, ITransaction* tra, const std::string& sql,
    const std::vector<LengthColumn>& columns) {
  std::vector<std::optional<Lengths>> lengths(columns.size());
  const std::string text =
      LongestValuesText(sql, output_.count(), columns, session_->charset(), kMaxVarcharBytes);
  IStatement* query = nullptr;
  IMessageMetadata* meta = nullptr;
  IResultSet* cursor = nullptr;
  try {
    query = session_->attachment()->prepare(st, tra, 0, text.c_str(), SQL_DIALECT_V6,
                                            IStatement::PREPARE_PREFETCH_METADATA);
    meta = query->getOutputMetadata(st);
    std::vector<unsigned char> row(meta->getMessageLength(st));
    cursor = query->openCursor(st, tra, input_.metadata(), input_.data(), meta, 0);
    if (cursor->fetchNext(st, row.data()) == IStatus::RESULT_OK) {
      for (size_t i = 0; i < columns.size(); ++i) {
        // The query answers two counts per column: the longest value at 2*i and the longest that
        // fits at 2*i+1.
        const auto at = static_cast<unsigned>(2 * i);
        // No longest value at all: the column holds no value.
        const int64_t longest = WholeNumber(st, meta, row.data(), at).value_or(0);
        const std::optional<int64_t> fitting = WholeNumber(st, meta, row.data(), at + 1);
        // A negative count is clamped to 0; with no row fetched, every entry stays empty.
        lengths[i] = Lengths{static_cast<size_t>(std::max<int64_t>(longest, 0)), std::nullopt};
        if (fitting)
          lengths[i]->longestFitting = static_cast<size_t>(std::max<int64_t>(*fitting, 0));
      }
    }
    cursor->close(st);
    cursor = nullptr;
  } catch (const FbException&) {
    // A select that cannot be a derived table, or a text that will not
    // convert: its BLOBs are read one by one.
    if (cursor) cursor->release();
    // Later opens skip measuring; the cursor is released rather than closed, as the failure leaves
    // it unusable.
    lengthsRefused_ = true;
    lengths.assign(columns.size(), std::nullopt);
  }
  if (meta) meta->release();
  FreeStatement(*session_, query);
  return lengths;
}

bool SelectRows::prepareSplit(ThrowStatusWrapper* st, ITransaction* tra, const std::string& sql,
                              const std::vector<LengthColumn>& columns) {
  if (splitRefused_) return false;
  const std::string text =
      SplitValuesText(sql, output_.count(), columns, session_->charset(), kMaxVarcharBytes);
  // The same columns and text reuse the statement prepared for an earlier cursor.
  if (split_ && text == splitText_) return true;
  splitRows_.release();
  FreeStatement(*session_, split_);
  splitColumns_.clear();
  bool prepared = false;
  try {
    split_ = session_->attachment()->prepare(st, tra, 0, text.c_str(), SQL_DIALECT_V6,
                                             IStatement::PREPARE_PREFETCH_METADATA);
    splitRows_.describe(st, split_->getOutputMetadata(st));
    // Its columns must decode as the select's own do.
    prepared = splitRows_.count() == output_.count() + columns.size();
    for (size_t i = 0; prepared && i < splitRows_.count(); ++i) {
      const size_t own = i < output_.count() ? i : columns[i - output_.count()].column;
      prepared = SameShape(splitRows_.described(i), output_.described(own));
    }
  } catch (const FbException&) {
  }
  // A failed prepare leaves prepared false too, since the exception is swallowed above.
  if (!prepared) {
    // Its long columns are read BLOB by BLOB, whole.
    splitRows_.release();
    FreeStatement(*session_, split_);
    splitRefused_ = true;
    return false;
  }
  splitText_ = text;
  for (const LengthColumn& c : columns)
    splitColumns_.push_back(c.column);
  return true;
}

}  // namespace movrano::db::firebird_detail
