// A statement run for many rows in blocks through the real server: a
// failing block is undone whole and its rows are sent again one by one, so
// that the row at fault is named; a statement that cannot be wrapped runs
// row by row; the statement's own text (comments, literals, quoted names)
// stands in the block as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Query.h"
#include "db/RowBlocks.h"
#include "db/Transaction.h"
#include "support/db/FirebirdFixture.h"
#include "support/db/FreezableRelay.h"
#include "support/db/LoopbackNamespace.h"

namespace movrano::db {
namespace {

using testing::TempFirebirdDatabase;

class RowBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.execScript(R"(
      create table T (ID integer not null primary key, NAME varchar(20), "Odd?Name" varchar(20),
                      NOTE blob sub_type text);)");
    conn_ = db_.connect();
  }

  std::vector<std::string> rows(const std::string& columns = "ID, NAME") {
    Query q(*conn_);
    q.setSql("select " + columns + " from T order by ID");
    std::vector<std::string> result;
    for (q.open(); !q.eof(); q.next()) {
      std::string row;
      for (int i = 0; i < q.fieldCount(); ++i)
        row += (i ? "|" : "") + (q.field(i).isNull() ? "<null>" : q.field(i).asString());
      result.push_back(row);
    }
    return result;
  }

  // Adds rows `from`..`to` (ID and NAME "n<ID>") and sends what is held.
  static void addRows(Query& insert, RowBlocks& blocks, int from, int to) {
    for (int id = from; id <= to; ++id) {
      insert.paramByName("ID").setInteger(id);
      insert.paramByName("NAME").setText("n" + std::to_string(id));
      blocks.add({Variant(id)});
    }
    blocks.flush();
  }

  TempFirebirdDatabase db_{"row-blocks"};
  std::unique_ptr<Connection> conn_;
};

TEST_F(RowBlocksTest, ABlockWhoseFifthRowFailsIsUndoneAndItsRowsSentAgainToNameIt) {
  db_.execScript("insert into T (ID, NAME) values (5, 'there before');");
  std::vector<Variant> failed;
  {
    Transaction writing(*conn_);
    Query insert(*conn_);
    insert.setSql("insert into T (ID, NAME) values (:ID, :NAME)");
    RowBlocks blocks(insert, 100, [&](const RowBlocks::Note& note) { failed = note; });
    ASSERT_EQ(blocks.blockRows(), 100);
    try {
      addRows(insert, blocks, 1, 8);
      FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("PRIMARY"), std::string::npos) << e.what();
    }
    EXPECT_EQ(failed, (std::vector<Variant>{Variant(5)}));
    // The rows before it went in again, one by one; nothing after it.
    EXPECT_EQ(blocks.sent(), 4);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|n1", "2|n2", "3|n3", "4|n4", "5|there before"}));
  }
  // Rolled back with the transaction.
  EXPECT_EQ(rows(), (std::vector<std::string>{"5|there before"}));
}

// A block's text declared without character sets takes the connection's
// (UTF8), which is how the server describes the parameters of text
// columns, whatever their own: the shorter text holds 100 rows of twelve
// texts. Binary text (OCTETS) is described as itself: a block with some
// declares the full types, and its longer text holds 50.
TEST_F(RowBlocksTest, ParametersGoWithoutTheirCharacterSetWhereTheyAreTheSameSo) {
  struct Case {
    const char* name;
    const char* lastColumn;
    int blockRows;
    int lastBytes;  // of "Prüfmaß n" in the last column's character set
  };
  const Case cases[] = {
      {"texts in UTF8", "varchar(38) character set UTF8", 100, 11},
      {"texts in WIN1252", "varchar(38) character set WIN1252", 100, 9},
      {"a binary text", "varchar(38) character set OCTETS", 50, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string declared;
    std::string columns;
    std::string values;
    for (int i = 1; i <= 12; ++i) {
      const std::string name = "C" + std::to_string(i);
      const std::string type = i < 12 && std::string(c.name) == "texts in UTF8"
                                   ? "varchar(38) character set UTF8"
                               : i < 12 ? "varchar(38) character set WIN1252"
                                        : c.lastColumn;
      declared += (i > 1 ? ", " : "") + name + " " + type;
      columns += (i > 1 ? ", " : "") + name;
      values += (i > 1 ? ", :" : ":") + name;
    }
    db_.execScript("recreate table W (" + declared + ");");
    Transaction writing(*conn_);
    Query insert(*conn_);
    insert.setSql("insert into W (" + columns + ") values (" + values + ")");
    RowBlocks blocks(insert, 100, [](const RowBlocks::Note&) {});
    EXPECT_EQ(blocks.blockRows(), c.blockRows);
    for (int row = 0; row < 3; ++row) {
      for (int i = 1; i <= 12; ++i)
        insert.paramByName("C" + std::to_string(i)).setText("Prüfmaß " + std::to_string(row));
      blocks.add({});
    }
    blocks.flush();
    Query read(*conn_);
    read.setSql("select C1, octet_length(C12) from W order by C1");
    int row = 0;
    for (read.open(); !read.eof(); read.next(), ++row) {
      EXPECT_EQ(read.field(0).asString(), "Prüfmaß " + std::to_string(row));
      EXPECT_EQ(read.field(1).asInteger(), c.lastBytes);
    }
    EXPECT_EQ(row, 3);
  }
}

// A row's values wait in memory twice: bound, and in the note its failure
// line would show. Both count against a block's bound.
TEST_F(RowBlocksTest, HeldRowsKeepAMegabyteAtMostTheirNotesCopiesCounted) {
  Transaction writing(*conn_);
  Query insert(*conn_);
  insert.setSql("insert into T (ID, NOTE) values (:ID, :NOTE)");
  RowBlocks blocks(insert, 100, [](const RowBlocks::Note&) {});
  const std::string text(200 * 1024, 'x');
  for (int id = 1; id <= 6; ++id) {
    insert.paramByName("ID").setInteger(id);
    insert.paramByName("NOTE").setText(text);
    blocks.add({Variant(text)});
    EXPECT_LE(blocks.held(), 2);  // each row keeps 400 KB
  }
  blocks.flush();
  EXPECT_EQ(blocks.sent(), 6);
  EXPECT_EQ(rows("ID, char_length(NOTE)").back(), "6|204800");
}

TEST_F(RowBlocksTest, AStatementThatCannotBeWrappedRunsRowByRow) {
  struct Case {
    const char* name;
    const char* sql;
  };
  db_.execScript(R"(
    set term ^;
    create procedure ADD_T (I integer, N varchar(20)) as begin
      insert into T (ID, NAME) values (:I, :N);
    end^
    set term ;^)");
  const Case cases[] = {
      {"a procedure's call", "execute procedure ADD_T (:ID, :NAME)"},
      {"a result", "insert into T (ID, NAME) values (:ID, :NAME) returning ID"},
      {"a position the server cannot type",
       "insert into T (ID, NAME) select :ID, "
       "cast(:NAME as varchar(20)) from RDB$DATABASE "
       "where :NAME is not null"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Query insert(*conn_);
    insert.setSql(c.sql);
    RowBlocks blocks(insert, 100, [](const RowBlocks::Note&) {});
    EXPECT_EQ(blocks.blockRows(), 1);
    for (int k = 0; k < 3; ++k) {
      insert.paramByName("ID").setInteger(++id);
      insert.paramByName("NAME").setText("n" + std::to_string(id));
      blocks.add({});
      EXPECT_EQ(blocks.sent(), k + 1);  // sent at once
    }
  }
  EXPECT_EQ(rows().size(), 9u);
  EXPECT_EQ(rows().back(), "9|n9");
}

TEST_F(RowBlocksTest, TheStatementsOwnTextStandsInTheBlock) {
  Query insert(*conn_);
  insert.setSql(R"(-- each row: its ID, and texts that look like positions (?) and :names
    insert into T (ID, NAME, "Odd?Name", NOTE) /* ? :X */ values (
      :ID, -- the key ?
      'it''s ?', :NAME, '-- :not /* ? */');
  )");
  RowBlocks blocks(insert, 100, [](const RowBlocks::Note&) {});
  EXPECT_EQ(blocks.blockRows(), 100);
  addRows(insert, blocks, 1, 3);
  EXPECT_EQ(rows("ID, NAME, \"Odd?Name\", NOTE"),
            (std::vector<std::string>{"1|it's ?|n1|-- :not /* ? */", "2|it's ?|n2|-- :not /* ? */",
                                      "3|it's ?|n3|-- :not /* ? */"}));
}

TEST_F(RowBlocksTest, UpdatesAndDeletesRunInBlocksToo) {
  db_.execScript(
      "insert into T (ID, NAME) values (1, 'a'); insert into T (ID, NAME) values (2, 'b');"
      "insert into T (ID, NAME) values (3, 'c');");
  Query update(*conn_);
  update.setSql("update T set NAME = :NAME where ID = :ID");
  RowBlocks updates(update, 100, [](const RowBlocks::Note&) {});
  EXPECT_GT(updates.blockRows(), 1);
  addRows(update, updates, 1, 2);
  Query remove(*conn_);
  remove.setSql("delete from T where ID = :ID");
  RowBlocks deletes(remove, 100, [](const RowBlocks::Note&) {});
  EXPECT_GT(deletes.blockRows(), 1);
  remove.paramByName("ID").setInteger(3);
  deletes.add({});
  deletes.flush();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|n1", "2|n2"}));
}

// Run as root: the relay counts the turns in a network of the test's own.
TEST(RowBlocksAsRoot, RowsWithBlobValuesCostAFewTurnsEachWay) {
  TempFirebirdDatabase db("row-blocks-turns");
  db.execScript(R"(
    create table A (ID integer not null primary key, NOTE blob sub_type text,
                    DATA blob sub_type binary);
    create table B (ID integer not null primary key, NOTE blob sub_type text,
                    DATA blob sub_type binary);
    set term ^;
    execute block as declare i integer = 0; begin
      while (i < 1000) do begin
        insert into A values (:i, 'note ' || :i, cast(lpad('', mod(:i, 300), 'x') as varchar(300)));
        i = i + 1;
      end
    end^
    set term ;^)");
  const testing::LoopbackNamespace network;
  testing::FreezableRelay relay(3050, network.outer());
  auto source = db.connect();
  auto dest = db.connect();
  const Transaction reading(*source, TransactionKind::ReadOnlySnapshot);
  Transaction writing(*dest);
  const size_t connected = relay.turns();
  Query select(*source);
  select.setSql("select ID, NOTE, DATA from A order by ID");
  Query insert(*dest);
  insert.setSql("insert into B (ID, NOTE, DATA) values (:ID, :NOTE, :DATA)");
  RowBlocks blocks(insert, 100, [](const RowBlocks::Note&) {});
  for (select.open(); !select.eof(); select.next()) {
    for (const char* column : {"ID", "NOTE", "DATA"})
      insert.paramByName(column).setValue(select.fieldByName(column).value());
    blocks.add({});
    if (blocks.full()) blocks.flush();
  }
  blocks.flush();
  writing.commit();
  // One BLOB by itself costs at least two turns each way: 4000 for these
  // rows. Inline and in blocks of 100 they cost some dozens.
  EXPECT_LT(relay.turns() - connected, 100u);
  Query same(*dest);
  same.setSql(
      "select count(*) from A join B on A.ID = B.ID and A.NOTE = B.NOTE "
      "and coalesce(A.DATA, '') = coalesce(B.DATA, '') and (A.DATA is null) = (B.DATA is null)");
  same.open();
  EXPECT_EQ(same.field(0).asInteger(), 1000);
}

}  // namespace
}  // namespace movrano::db
