#include "db/RowBlocks.h"

#include <algorithm>
#include <utility>

namespace movrano::db {

namespace {

// Memory one block's rows may keep, their notes' copies of the values
// counted too: BLOBs too long to travel in a block's message wait here.
constexpr size_t kKeptBytes = 1024 * 1024;

size_t ValueBytes(const Variant& value) {
  if (value.isBytes()) return value.bytes().size();
  if (const std::string* text = value.textIf()) return text->size();
  return sizeof(Variant);
}

// What a row keeps: its bound values, and its note's own copies of them
// (bytes that both hold are shared, not copied).
size_t KeptBytes(const std::vector<BoundValue>& row, const RowBlocks::Note& note) {
  size_t bytes = 0;
  std::vector<const Bytes*> shared;
  for (const BoundValue& b : row) {
    bytes += ValueBytes(b.value);
    if (b.value.isBytes()) shared.push_back(b.value.sharedBytes().get());
  }
  for (const Variant& value : note) {
    if (value.isBytes() &&
        std::find(shared.begin(), shared.end(), value.sharedBytes().get()) != shared.end()) {
      continue;
    }
    bytes += ValueBytes(value);
  }
  return bytes;
}

}  // namespace

RowBlocks::RowBlocks(Query& query, int maxRows, Failed failed, Taken taken)
    : query_(query), failed_(std::move(failed)), taken_(std::move(taken)) {
  blockRows_ = maxRows > 1 ? std::max(1, query_.prepareBlock(maxRows)) : 1;
  if (blockRows_ == 1) query_.prepare();
}

RowBlocks::~RowBlocks() {
  // The query and its connection must not be let go under a running call.
  if (answer_.valid()) answer_.wait();
}

void RowBlocks::add(Note note) {
  std::vector<BoundValue> row = query_.positionalValues();
  if (blockRows_ == 1) {
    held_.rows.push_back(std::move(row));
    held_.notes.push_back(std::move(note));
    flush();
    return;
  }
  const size_t message = query_.rowBytes(row);
  const size_t kept = KeptBytes(row, note);
  if (!held_.rows.empty() &&
      (messageBytes_ + message > query_.blockBytes() || heldBytes_ + kept > kKeptBytes)) {
    send();
  }
  held_.rows.push_back(std::move(row));
  held_.notes.push_back(std::move(note));
  messageBytes_ += message;
  heldBytes_ += kept;
}

void RowBlocks::send() {
  wait();
  if (held_.rows.empty()) return;
  if (blockRows_ == 1 || held_.rows.size() == 1) {
    sendOneByOne(held_);
    return;
  }
  std::swap(flight_, held_);
  forget(held_);
  // The connection is this block's alone until it is answered: the caller
  // only reads on others and binds values meanwhile.
  answer_ = std::async(std::launch::async, [this] {
    std::vector<const std::vector<BoundValue>*> block;
    block.reserve(flight_.rows.size());
    for (const std::vector<BoundValue>& row : flight_.rows)
      block.push_back(&row);
    query_.execBlock(block);
  });
}

void RowBlocks::flush() {
  send();
  wait();
}

void RowBlocks::wait() {
  if (!answer_.valid()) return;
  try {
    answer_.get();
  } catch (const EDatabaseError&) {
    // The server undid the whole block: its rows again, one at a time,
    // find the one at fault.
    sendOneByOne(flight_);
    // Each row went in by itself, so the fault was the block's own.
    blockRows_ = 1;
    return;
  } catch (...) {
    flight_.clear();
    throw;
  }
  const auto rows = static_cast<long>(flight_.rows.size());
  flight_.clear();
  count(rows);
}

void RowBlocks::sendOneByOne(Rows& rows) {
  for (size_t i = 0; i < rows.rows.size(); ++i) {
    try {
      query_.execRow(rows.rows[i]);
    } catch (...) {
      const Note note = std::move(rows.notes[i]);
      sent_ += static_cast<long>(i);
      forget(rows);
      failed_(note);
      throw;
    }
  }
  const auto sent = static_cast<long>(rows.rows.size());
  forget(rows);
  count(sent);
}

void RowBlocks::forget(Rows& rows) {
  rows.clear();
  if (&rows == &held_) {
    messageBytes_ = 0;
    heldBytes_ = 0;
  }
}

void RowBlocks::count(long rows) {
  sent_ += rows;
  if (taken_ && rows > 0) taken_(sent_);
}

}  // namespace movrano::db
