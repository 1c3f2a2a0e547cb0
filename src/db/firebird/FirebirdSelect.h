#pragma once
// How the rows of a Firebird select arrive. In a snapshot the longest
// value of each BLOB column, learnt first, stays true for the rows that
// follow: a column whose values all fit a VARCHAR arrives inline in the
// row's message, which spares the turns of reading each BLOB by itself.
// A column that also holds longer values arrives in two parts, through
// the select wrapped in one of ours: its values that fit inline, the
// longer ones as BLOBs read one by one. Elsewhere, or where the server
// refuses either statement, the BLOBs of every row are read one by one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/firebird/FirebirdBlock.h"
#include "db/firebird/FirebirdInput.h"
#include "db/firebird/FirebirdOutput.h"

namespace movrano::db::firebird_detail {

class SelectRows {
 public:
  // `input` and `output`: the select's own messages, kept by its owner.
  SelectRows(std::shared_ptr<Session> session, InputMessage& input, RowMessage& output)
      : session_(std::move(session)), input_(input), output_(output) {}
  ~SelectRows();
  SelectRows(const SelectRows&) = delete;
  SelectRows& operator=(const SelectRows&) = delete;

  // Opens a cursor of the select `statement`, whose text is `sql`, on the
  // values of the input message.
  IResultSet* open(ThrowStatusWrapper* st, ITransaction* tra, IStatement* statement,
                   const std::string& sql);
  // Where the cursor puts the row it fetches.
  unsigned char* data();
  // The row last fetched, in the select's own columns; BLOBs are read
  // through `readBlob` once the last row's values are given up.
  void decode(std::vector<Variant>& row, const BlobReader& readBlob);

 private:
  struct Lengths {
    size_t longest;
    std::optional<size_t> longestFitting;
  };
  // The BLOB columns and how each is measured; none when the connection's
  // character set cannot be named in a statement text.
  std::optional<std::vector<LengthColumn>> lengthColumns() const;
  std::vector<std::optional<Lengths>> longestValues(ThrowStatusWrapper* st, ITransaction* tra,
                                                    const std::string& sql,
                                                    const std::vector<LengthColumn>& columns);
  // Whether the split select of these columns is prepared.
  bool prepareSplit(ThrowStatusWrapper* st, ITransaction* tra, const std::string& sql,
                    const std::vector<LengthColumn>& columns);

  std::shared_ptr<Session> session_;
  InputMessage& input_;
  RowMessage& output_;
  bool lengthsRefused_ = false;
  bool splitRefused_ = false;
  // The select that parts the long values of `splitColumns_` from the
  // short ones (kept for the next cursor of the same columns), and its rows.
  IStatement* split_ = nullptr;
  std::string splitText_;
  std::vector<size_t> splitColumns_;
  RowMessage splitRows_;
  bool splitting_ = false;  // the cursor is the split select's
};

}  // namespace movrano::db::firebird_detail
