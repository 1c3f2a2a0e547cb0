#pragma once
// Runs one DML statement for many rows in few turns: rows are held until
// a block is full and then sent as one statement, which the database
// applies whole or not at all. A block that fails is undone by the server
// and its rows are sent again one at a time, so that the row at fault is
// found and its own error raised. Where the driver cannot wrap the
// statement (not DML, or the block will not prepare), each row is sent as
// it comes.
#include <functional>
#include <vector>

#include "db/Query.h"

namespace movrano::db {

class RowBlocks {
 public:
  // What a row carries for the caller, given back when that row fails.
  using Note = std::vector<Variant>;
  using Failed = std::function<void(const Note& note)>;

  // `query` holds the statement with its named parameters; a block holds at
  // most `maxRows` rows. `failed` is called with the note of the row whose
  // error is about to be raised.
  RowBlocks(Query& query, int maxRows, Failed failed);

  // Rows one block takes; 1 when the statement runs row by row.
  int blockRows() const { return blockRows_; }
  // Takes the query's current parameter values as the next row. The held
  // rows are sent first when this row would not fit their block, and this
  // row at once when there are no blocks.
  void add(Note note);
  // Sends the rows held.
  void flush();
  int held() const { return static_cast<int>(rows_.size()); }
  bool full() const { return held() >= blockRows_; }
  // Rows that the database has taken so far.
  long sent() const { return sent_; }

 private:
  void sendOneByOne();
  // Forgets the rows held, once they are sent or their error is raised.
  void drop();

  Query& query_;
  Failed failed_;
  int blockRows_ = 1;
  std::vector<std::vector<BoundValue>> rows_;
  std::vector<Note> notes_;
  size_t messageBytes_ = 0;  // of the held rows' values in a block's message
  size_t keptBytes_ = 0;     // of memory the held rows keep
  long sent_ = 0;
};

}  // namespace movrano::db
