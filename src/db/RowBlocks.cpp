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
  for (const BoundValue& b : row)
    bytes += ValueBytes(b.value);
  for (const Variant& value : note) {
    const bool shared =
        value.isBytes() && std::any_of(row.begin(), row.end(), [&](const BoundValue& b) {
          return b.value.isBytes() && b.value.sharedBytes() == value.sharedBytes();
        });
    if (!shared) bytes += ValueBytes(value);
  }
  return bytes;
}

}  // namespace

RowBlocks::RowBlocks(Query& query, int maxRows, Failed failed)
    : query_(query), failed_(std::move(failed)) {
  blockRows_ = maxRows > 1 ? std::max(1, query_.prepareBlock(maxRows)) : 1;
  if (blockRows_ == 1) query_.prepare();
}

void RowBlocks::add(Note note) {
  std::vector<BoundValue> row = query_.positionalValues();
  if (blockRows_ == 1) {
    rows_.push_back(std::move(row));
    notes_.push_back(std::move(note));
    sendOneByOne();
    return;
  }
  const size_t message = query_.rowBytes(row);
  const size_t kept = KeptBytes(row, note);
  if (!rows_.empty() &&
      (messageBytes_ + message > query_.blockBytes() || keptBytes_ + kept > kKeptBytes)) {
    flush();
  }
  rows_.push_back(std::move(row));
  notes_.push_back(std::move(note));
  messageBytes_ += message;
  keptBytes_ += kept;
}

void RowBlocks::flush() {
  if (rows_.size() <= 1) {
    sendOneByOne();
    return;
  }
  std::vector<const std::vector<BoundValue>*> block;
  block.reserve(rows_.size());
  for (const std::vector<BoundValue>& row : rows_)
    block.push_back(&row);
  try {
    query_.execBlock(block);
  } catch (const EDatabaseError&) {
    // The server undid the whole block: its rows again, one at a time,
    // find the one at fault.
    sendOneByOne();
    // Each row went in by itself, so the fault was the block's own.
    blockRows_ = 1;
    return;
  }
  sent_ += static_cast<long>(rows_.size());
  drop();
}

void RowBlocks::sendOneByOne() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    try {
      query_.execRow(rows_[i]);
    } catch (...) {
      const Note note = std::move(notes_[i]);
      sent_ += static_cast<long>(i);
      drop();
      failed_(note);
      throw;
    }
  }
  sent_ += static_cast<long>(rows_.size());
  drop();
}

void RowBlocks::drop() {
  rows_.clear();
  notes_.clear();
  messageBytes_ = 0;
  keptBytes_ = 0;
}

}  // namespace movrano::db
