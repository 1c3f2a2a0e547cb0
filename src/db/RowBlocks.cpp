#include "db/RowBlocks.h"

#include <algorithm>
#include <utility>

namespace movrano::db {

namespace {

// The bytes a row's values hold: BLOBs too long to travel in a block's
// message still wait in memory with it.
size_t HeldBytes(const std::vector<BoundValue>& row) {
  size_t bytes = 0;
  for (const BoundValue& b : row) {
    if (b.value.isBytes()) {
      bytes += b.value.bytes().size();
    } else if (const std::string* text = b.value.textIf()) {
      bytes += text->size();
    } else {
      bytes += sizeof(Variant);
    }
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
  const size_t bytes = std::max(query_.rowBytes(row), HeldBytes(row));
  if (!rows_.empty() && heldBytes_ + bytes > query_.blockBytes()) flush();
  rows_.push_back(std::move(row));
  notes_.push_back(std::move(note));
  heldBytes_ += bytes;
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
  heldBytes_ = 0;
}

}  // namespace movrano::db
