#pragma once
// Statement texts built around a statement of the caller's: an EXECUTE
// BLOCK that runs a DML statement for many rows in one turn, and the
// query that learns how long a select's BLOB values are at most.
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

// A select of one row: the greatest length, in bytes as they arrive, of
// the values of each of `columns` of the select `sql` that has
// `columnCount` columns. A text column in a character set other than
// NONE or OCTETS arrives converted to `charset`, so its length is taken
// of the converted text.
struct LengthColumn {
  size_t column;
  bool converted;
};
std::string LongestValuesText(std::string_view sql, size_t columnCount,
                              const std::vector<LengthColumn>& columns, std::string_view charset);

}  // namespace movrano::db::firebird_detail
