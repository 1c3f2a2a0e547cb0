#pragma once
// Runs one DML statement for many rows in few turns: rows are held until
// a block is full and then sent as one statement, which the database
// applies whole or not at all. While the database works on one block, the
// caller gathers the next. A block that fails is undone by the server and
// its rows are sent again one at a time, so that the row at fault is
// found and its own error raised. Where the driver cannot wrap the
// statement (not DML, or the block will not prepare), each row is sent as
// it comes.
#include <functional>
#include <future>
#include <vector>

#include "db/Query.h"

namespace movrano::db {

class RowBlocks {
 public:
  // What a row carries for the caller, given back when that row fails.
  using Note = std::vector<Variant>;
  using Failed = std::function<void(const Note& note)>;
  // Told, on the caller's thread, how many rows the database has taken so
  // far, each time that grows and before any further row is sent: what it
  // raises stops the sending.
  using Taken = std::function<void(long sent)>;

  // `query` holds the statement with its named parameters; a block holds at
  // most `maxRows` rows. `failed` is called with the note of the row whose
  // error is about to be raised.
  RowBlocks(Query& query, int maxRows, Failed failed, Taken taken = {});
  // Waits for the block the database is working on; its outcome is lost.
  ~RowBlocks();
  RowBlocks(const RowBlocks&) = delete;
  RowBlocks& operator=(const RowBlocks&) = delete;

  // Rows one block takes; 1 when the statement runs row by row.
  int blockRows() const { return blockRows_; }
  // Takes the query's current parameter values as the next row. The held
  // rows are sent first when this row would not fit their block, and this
  // row at once when there are no blocks.
  void add(Note note);
  // Starts sending the rows held, after the block sent before them was
  // taken; returns before the database has answered.
  void send();
  // Sends the rows held and waits until the database has taken them all.
  void flush();
  int held() const { return static_cast<int>(held_.rows.size()); }
  bool full() const { return held() >= blockRows_; }
  // Rows that the database has taken so far.
  long sent() const { return sent_; }

 private:
  // Rows with the notes that go with them.
  struct Rows {
    std::vector<std::vector<BoundValue>> rows;
    std::vector<Note> notes;
    void clear() {
      rows.clear();
      notes.clear();
    }
  };
  // Waits for the block in flight, if any, and counts its rows.
  void wait();
  // Sends each of `rows` by itself and forgets them, also when one fails.
  void sendOneByOne(Rows& rows);
  // Forgets rows once they are sent or their error is raised.
  void forget(Rows& rows);
  void count(long rows);

  Query& query_;
  Failed failed_;
  Taken taken_;
  int blockRows_ = 1;
  Rows held_;
  size_t messageBytes_ = 0;  // of the held rows' values in a block's message
  size_t heldBytes_ = 0;     // of memory the held rows keep
  long sent_ = 0;
  // The block the database works on, its rows kept to be sent again.
  Rows flight_;
  std::future<void> answer_;
};

}  // namespace movrano::db
