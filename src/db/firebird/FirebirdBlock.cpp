/*
 * Builds the statement texts that FirebirdBlock.h declares, as plain strings and without calling
 * the client. SqlTypeName spells a described input position as a declaration, and
 * PiecesBetweenPositions cuts a positional statement at its "?" marks; both results feed
 * ExecuteBlockText. LongestValuesText and SplitValuesText wrap the caller's select as the derived
 * table S with columns C0, C1, ..., and both measure BLOB values through LengthOf, so they count
 * bytes the same way.
 */
#include "db/firebird/FirebirdBlock.h"

#include "platform/Text.h"

namespace movrano::db::firebird_detail {

namespace {

// A character set that declarations can name: its described id, its spelling, and the most bytes
// one character takes, by which a described byte length becomes a character count.
struct Charset {
  unsigned id;
  const char* name;
  unsigned bytesPerChar;
};

// The character sets a declaration spells here; a position in another one
// is not declared (its statement then runs row by row).
constexpr Charset kCharsets[] = {
    {0, "NONE", 1},        {1, "OCTETS", 1},   {2, "ASCII", 1},
    {3, "UNICODE_FSS", 3}, {4, "UTF8", 4},     {21, "ISO8859_1", 1},
    {51, "WIN1250", 1},    {52, "WIN1251", 1}, {53, "WIN1252", 1},
};

// A linear search that gives nullptr for an id missing from kCharsets; callers turn that into no
// declaration.
const Charset* FindCharset(unsigned id) {
  for (const Charset& c : kCharsets) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Example: VARCHAR with charset 4 and length 40 gives "VARCHAR(10) CHARACTER SET UTF8". A zero
// length, or one that is not a whole number of characters, gives none because no declaration would
// reproduce it.
std::optional<std::string> TextType(const char* kind, const InputShape& s) {
  const Charset* c = FindCharset(s.charset);
  if (!c || s.length == 0 || s.length % c->bytesPerChar != 0) return std::nullopt;
  return Format("%s(%d) CHARACTER SET %s", kind, static_cast<int>(s.length / c->bytesPerChar),
                c->name);
}

// A whole number of `precision` digits stored at this size, with a scale.
std::string WholeNumber(const char* plain, int precision, int scale) {
  if (scale == 0) return plain;
  // Firebird keeps the digits after the point as a negative scale, so it is negated here: an
  // INTEGER of scale -2 gives NUMERIC(9,2).
  return Format("NUMERIC(%d,%d)", precision, -scale);
}

// The same six characters that std::isspace counts in the C locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Appends one space where the last character is not one already.
void Space(std::string& out) {
  // Lets runs of white space and dropped comments fold into a single space.
  if (out.empty() || out.back() != ' ') out += ' ';
}

// A column of the select that FromDerivedTable names S.
std::string ColumnOf(size_t column) {
  // Column 2 gives "S.C2".
  return Format("S.C%d", static_cast<int64_t>(column));
}

// The length of a column's value in bytes as it arrives.
std::string LengthOf(const LengthColumn& c, std::string_view charset) {
  // Unconverted columns are measured as stored. Converted ones are cast to a text BLOB in the
  // connection's character set first, so the length is the byte count of the text as the client
  // receives it.
  if (!c.converted) return Format("OCTET_LENGTH(%s)", ColumnOf(c.column));
  return Format("OCTET_LENGTH(CAST(%s AS BLOB SUB_TYPE TEXT CHARACTER SET %s))", ColumnOf(c.column),
                std::string(charset));
}

// The select as a derived table S, its columns named C0, C1, ...; on lines
// of their own, so that a comment that ends the select ends there.
std::string FromDerivedTable(std::string_view sql, size_t columnCount) {
  // The line breaks around the select keep a trailing "--" comment in it from swallowing ") S
  // (...)".
  std::string text = " FROM (\n";
  text.append(sql);
  text += "\n) S (";
  for (size_t i = 0; i < columnCount; ++i) {
    if (i > 0) text += ", ";
    text += Format("C%d", static_cast<int64_t>(i));
  }
  return text + ")";
}

}  // namespace

// Types not listed here, a DOUBLE with a scale, and text of an unknown character set give none. A
// non-text BLOB keeps its subtype by number.
std::optional<std::string> SqlTypeName(const InputShape& s) {
  switch (s.type) {
    case SQL_VARYING:
      return TextType("VARCHAR", s);
    case SQL_TEXT:
      return TextType("CHAR", s);
    case SQL_SHORT:
      return WholeNumber("SMALLINT", 4, s.scale);
    case SQL_LONG:
      return WholeNumber("INTEGER", 9, s.scale);
    case SQL_INT64:
      return WholeNumber("BIGINT", 18, s.scale);
    case SQL_FLOAT:
      return std::string("FLOAT");
    case SQL_DOUBLE:
      if (s.scale != 0) return std::nullopt;  // a NUMERIC of dialect 1
      return std::string("DOUBLE PRECISION");
    case SQL_TIMESTAMP:
      return std::string("TIMESTAMP");
    case SQL_TYPE_DATE:
      return std::string("DATE");
    case SQL_TYPE_TIME:
      return std::string("TIME");
    case SQL_BOOLEAN:
      return std::string("BOOLEAN");
    case SQL_BLOB: {
      if (s.subType != isc_blob_text) return Format("BLOB SUB_TYPE %d", s.subType);
      const Charset* c = FindCharset(s.charset);
      if (!c) return std::nullopt;
      return Format("BLOB SUB_TYPE TEXT CHARACTER SET %s", c->name);
    }
    default:
      return std::nullopt;
  }
}

// A single pass copies characters into the current piece, and each "?" outside quotes and comments
// starts a new one, so n positions give n+1 pieces. Example: "insert into t values (?, ?);" gives
// "insert into t values (", ", " and ")".
std::optional<std::vector<std::string>> PiecesBetweenPositions(std::string_view sql,
                                                               size_t positions) {
  std::vector<std::string> pieces(1);
  size_t i = 0;
  while (i < sql.size()) {
    std::string& out = pieces.back();
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A literal or a quoted name, a doubled quote staying inside it.
      const size_t start = i++;
      while (i < sql.size()) {
        if (sql[i++] != c) continue;
        if (i < sql.size() && sql[i] == c) {
          ++i;
        } else {
          break;
        }
      }
      out.append(sql.substr(start, i - start));
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // The comment stops before its newline, which is then folded as white space. A comment with
      // no newline ends the text.
      const size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end;
      Space(out);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      // An unclosed block comment drops the rest of the text.
      i = end == std::string_view::npos ? sql.size() : end + 2;
      Space(out);
    } else if (IsSpace(c)) {
      Space(out);
      ++i;
    } else if (c == '?') {
      pieces.emplace_back();
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  if (pieces.size() != positions + 1) return std::nullopt;
  std::string& first = pieces.front();
  // Drops a leading space left by folding. When the piece is all spaces, npos erases all of it.
  first.erase(0, first.find_first_not_of(' '));
  std::string& last = pieces.back();
  // Trailing ";" and spaces, in any mix, are removed because the block appends its own ";\n".
  while (!last.empty() && (last.back() == ';' || last.back() == ' '))
    last.pop_back();
  return pieces;
}

std::string ExecuteBlockText(const std::vector<std::string>& pieces,
                             const std::vector<std::string>& types, int rows) {
  // Parameters are numbered row by row. With 2 positions and rows 2, the block declares RWS, P0,
  // P1, P2 and P3, and the second row uses :P2 and :P3.
  const size_t positions = pieces.size() - 1;
  std::string text = "EXECUTE BLOCK (RWS INTEGER = ?";
  for (int row = 0; row < rows; ++row) {
    for (size_t p = 0; p < positions; ++p) {
      text += Format(", P%d %s = ?", static_cast<int64_t>(row * positions + p), types[p]);
    }
  }
  text += ") AS BEGIN\n";
  for (int row = 0; row < rows; ++row) {
    // Row r runs only when RWS > r, so a run of k rows executes rows 0 to k-1. The unguarded first
    // row means a run always executes at least one row, and one prepared block can serve any
    // shorter last block.
    if (row > 0) text += Format("IF (RWS > %d) THEN ", row);
    text += pieces[0];
    for (size_t p = 0; p < positions; ++p) {
      text += Format(":P%d", static_cast<int64_t>(row * positions + p));
      text += pieces[p + 1];
    }
    text += ";\n";
  }
  text += "END";
  return text;
}

std::string WithoutCharset(const std::string& type) {
  // When the clause is missing, find gives npos and the whole type is kept: "VARCHAR(10) CHARACTER
  // SET UTF8" becomes "VARCHAR(10)", and "INTEGER" stays as it is.
  return type.substr(0, type.find(" CHARACTER SET "));
}

std::string LongestValuesText(std::string_view sql, size_t columnCount,
                              const std::vector<LengthColumn>& columns, std::string_view charset,
                              size_t bound) {
  std::string text = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) text += ", ";
    const std::string length = LengthOf(columns[i], charset);
    // Each column adds two aggregates in the order of `columns`. IIF turns lengths over `bound`
    // into NULL, which MAX skips.
    text += Format("MAX(%s), MAX(IIF(%s <= %d, %s, NULL))", length, length,
                   static_cast<int64_t>(bound), length);
  }
  return text + FromDerivedTable(sql, columnCount);
}

std::string SplitValuesText(std::string_view sql, size_t columnCount,
                            const std::vector<LengthColumn>& columns, std::string_view charset,
                            size_t bound) {
  // Every column starts as plain S.Cn. For 3 columns and columns = {1}, the select becomes S.C0,
  // IIF(len <= b, S.C1, NULL), S.C2, IIF(len <= b, NULL, S.C1).
  std::vector<std::string> values(columnCount);
  for (size_t i = 0; i < columnCount; ++i)
    values[i] = ColumnOf(i);
  for (const LengthColumn& c : columns) {
    const std::string shortOne =
        Format("%s <= %d", LengthOf(c, charset), static_cast<int64_t>(bound));
    values.push_back(Format("IIF(%s, NULL, %s)", shortOne, ColumnOf(c.column)));
    values[c.column] = Format("IIF(%s, %s, NULL)", shortOne, ColumnOf(c.column));
  }
  std::string text = "SELECT ";
  for (size_t i = 0; i < values.size(); ++i)
    text += (i > 0 ? ", " : "") + values[i];
  return text + FromDerivedTable(sql, columnCount);
}

}  // namespace movrano::db::firebird_detail
