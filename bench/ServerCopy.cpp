/*
 * Measures a server-side copy. A source connection prepares each step's select to learn its column
 * aliases and declared types, and from these builds an EXECUTE BLOCK text; that connection is
 * closed before the destination is opened. The destination then runs the blocks in order in one
 * transaction, and the times are recorded per block and for the whole run.
 */
#include "ServerCopy.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "db/NamedParams.h"
#include "db/firebird/FirebirdBlock.h"
#include "db/firebird/FirebirdDriver.h"
#include "platform/Text.h"
#include "support/db/FirebirdFixture.h"

namespace movrano::bench {

namespace {

using namespace db::firebird_detail;

// Makes an SQL string literal by doubling each quote; for example, O'Brien becomes 'O''Brien'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

// The select's columns: names and declared types.
struct Columns {
  std::vector<std::string> names;
  std::vector<std::string> types;
};

// Only prepares the select, without running it. Clearing the low bit of the type drops the
// nullable flag, so the shape names the base type.
Columns Describe(IAttachment* source, ITransaction* tra, const std::string& select) {
  Status st;
  return Guarded([&] {
    IStatement* s = source->prepare(&st, tra, 0, select.c_str(), SQL_DIALECT_V6,
                                    IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = s->getOutputMetadata(&st);
    Columns columns;
    for (unsigned i = 0; i < meta->getCount(&st); ++i) {
      const InputShape shape{meta->getType(&st, i) & ~1u, meta->getSubType(&st, i),
                             meta->getLength(&st, i), meta->getCharSet(&st, i),
                             meta->getScale(&st, i)};
      const auto type = SqlTypeName(shape);
      if (!type) throw std::runtime_error("a column type without a declaration: " + select);
      // The alias is the name that the statement's parameters are matched against.
      columns.names.emplace_back(meta->getAlias(&st, i));
      columns.types.push_back(*type);
    }
    meta->release();
    s->free(&st);
    return columns;
  });
}

std::string BlockFor(const ServerCopyStep& step, const Columns& columns,
                     const std::string& sourcePath) {
  // The pieces are the statement's text around its parameters, one more than the count of
  // positions, so that pieces[p + 1] follows parameter p.
  const db::ParsedSql parsed = db::ParseNamedParams(step.statement);
  const auto pieces = PiecesBetweenPositions(parsed.positionalSql, parsed.positions.size());
  if (!pieces) throw std::runtime_error("a statement that cannot be split: " + step.statement);
  std::string text = "EXECUTE BLOCK AS\n";
  std::string into;
  for (size_t i = 0; i < columns.names.size(); ++i) {
    text += Format("DECLARE C%d %s;\n", static_cast<int64_t>(i), columns.types[i]);
    into += Format("%s:C%d", i ? ", " : "", static_cast<int64_t>(i));
  }
  std::string insert = (*pieces)[0];
  for (size_t p = 0; p < parsed.positions.size(); ++p) {
    const std::string& name = parsed.names[parsed.positions[p]];
    // A linear search by SameText; one column may feed several parameters, and a parameter with no
    // matching column throws.
    size_t column = 0;
    while (column < columns.names.size() && !SameText(columns.names[column], name))
      ++column;
    if (column == columns.names.size()) throw std::runtime_error("no column named " + name);
    insert += Format(":C%d", static_cast<int64_t>(column)) + (*pieces)[p + 1];
  }
  // EXECUTE STATEMENT ON EXTERNAL makes the destination server connect to the source itself, so
  // the select, the path and the credentials go in as quoted literals.
  text += "BEGIN\n  FOR EXECUTE STATEMENT " + Quoted(step.select) + "\n  ON EXTERNAL " +
          Quoted(sourcePath) + " AS USER " + Quoted(testing::kFirebirdUser) + " PASSWORD " +
          Quoted(testing::kFirebirdPassword) + "\n  INTO " + into + " DO\n    " + insert + ";\nEND";
  return text;
}

}  // namespace

ServerCopyResult ServerCopySteps(const std::string& sourcePath, const std::string& destPath,
                                 const std::vector<ServerCopyStep>& steps) {
  std::vector<std::string> blocks;
  {
    // Kept in its own scope so that the source connection is committed and detached before the
    // destination work is timed.
    const db::ConnectionParams p = testing::TestConnectionParams(sourcePath);
    Status st;
    IAttachment* att = nullptr;
    ITransaction* tra = nullptr;
    Guarded([&] {
      IXpbBuilder* dpb =
          Master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
      dpb->insertString(&st, isc_dpb_user_name, p.user.c_str());
      dpb->insertString(&st, isc_dpb_password, p.password.c_str());
      dpb->insertString(&st, isc_dpb_lc_ctype, p.clientCodePage.c_str());
      const std::string name = p.host + ":" + sourcePath;
      att = Dispatcher()->attachDatabase(&st, name.c_str(), dpb->getBufferLength(&st),
                                         dpb->getBuffer(&st));
      dpb->dispose();
      tra = att->startTransaction(&st, 0, nullptr);
    });
    // Every step's select is described within this one source transaction.
    for (const ServerCopyStep& step : steps)
      blocks.push_back(BlockFor(step, Describe(att, tra, step.select), sourcePath));
    Guarded([&] {
      tra->commit(&st);
      att->detach(&st);
    });
  }
  auto dest = testing::ConnectTestDatabase(destPath);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  ServerCopyResult result;
  // Taken before startTransaction, so result.seconds also covers starting and committing the
  // transaction, which no step's time includes.
  const auto start = Clock::now();
  dest->startTransaction();
  for (const std::string& block : blocks) {
    const auto stepStart = Clock::now();
    dest->executeDirect(block);
    result.stepSeconds.push_back(seconds(stepStart));
  }
  dest->commit();
  result.seconds = seconds(start);
  return result;
}

}  // namespace movrano::bench
