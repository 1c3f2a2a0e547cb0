#pragma once
// Statement texts built around a statement of the caller's: an EXECUTE
// BLOCK that runs a DML statement for many rows in one turn, the query
// that learns how long a select's BLOB values are at most, and the select
// that parts a BLOB column's short values from its long ones.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/firebird/FirebirdInput.h"

namespace movrano::db::firebird_detail {

// A described position's type as a declaration spells it; none for a
// type a declaration cannot give exactly.
std::optional<std::string> SqlTypeName(const InputShape& shape);

// The pieces of a statement text between its "?" positions, with comments
// dropped and white space folded (literals and quoted names kept as they
// are), and no ";" at its end; none when the text has not `positions`
// positions.
std::optional<std::vector<std::string>> PiecesBetweenPositions(std::string_view positionalSql,
                                                               size_t positions);

// An EXECUTE BLOCK that runs the statement of these pieces for each of up
// to `rows` rows. Its first parameter is how many rows a run holds; then
// come each row's positions, typed by `types`. Rows past the count are
// skipped.
std::string ExecuteBlockText(const std::vector<std::string>& pieces,
                             const std::vector<std::string>& types, int rows);

// A declared type without its character set: a block's text, shorter by
// that clause for each parameter, holds more rows.
std::string WithoutCharset(const std::string& type);

// A BLOB column of a select, and whether it arrives converted: a text
// column in a character set other than NONE or OCTETS arrives in the
// connection's character set, so its length is taken of the converted
// text.
struct LengthColumn {
  size_t column;
  bool converted;
};

// A select of one row: for each of `columns` of the select `sql` that has
// `columnCount` columns, the greatest length of its values in bytes as
// they arrive, then the greatest of those no longer than `bound` (NULL
// where there is none).
std::string LongestValuesText(std::string_view sql, size_t columnCount,
                              const std::vector<LengthColumn>& columns, std::string_view charset,
                              size_t bound);

// The select `sql` again with each of `columns` in two parts: in its own
// place its values no longer than `bound` (measured as above), and after
// the select's own columns, in the order of `columns`, its longer ones.
// Where one part holds a value, the other is NULL.
std::string SplitValuesText(std::string_view sql, size_t columnCount,
                            const std::vector<LengthColumn>& columns, std::string_view charset,
                            size_t bound);

}  // namespace movrano::db::firebird_detail
