// BLOB values arrive byte for byte whichever way they travel: inline in
// the message up to the longest value a VARCHAR carries, as BLOBs of
// their own beyond it, one row at a time or in a block of rows, and read
// back inline (in a snapshot: the longer values of a column apart, BLOB by
// BLOB) or BLOB by BLOB.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/Query.h"
#include "db/RowBlocks.h"
#include "db/Transaction.h"
#include "platform/Text.h"
#include "support/db/FirebirdFixture.h"
#include "support/db/FreezableRelay.h"
#include "support/db/LoopbackNamespace.h"

namespace movrano::db {
namespace {

using testing::TempFirebirdDatabase;

constexpr size_t kBound = 32765;  // the longest value a VARCHAR carries

struct Case {
  const char* name;
  bool null;
  std::string text;
  Bytes binary;
};

std::string Repeat(const std::string& piece, size_t bytes) {
  std::string s;
  while (s.size() + piece.size() <= bytes)
    s += piece;
  return s;
}

Bytes EveryByte(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(i * 131 + seed);
  return b;
}

std::vector<Case> Cases() {
  return {
      {"null", true, "", {}},
      {"empty", false, "", {}},
      {"zero bytes", false, std::string("a\0b", 3), {0, 0, 7, 0}},
      {"short", false, "Grüße – 日本 😀", {1, 2, 3}},
      {"noncharacters", false, "\xEF\xBF\xBF \xF4\x8F\xBF\xBF \xEF\xBB\xBF", {0xFF, 0xFE}},
      // A character whose last byte is the bound's, and one that crosses it.
      {"3-byte character ends at the bound", false, std::string(kBound - 3, 'a') + "€",
       EveryByte(kBound, 1)},
      {"4-byte character ends at the bound", false, std::string(kBound - 4, 'a') + "😀",
       EveryByte(kBound - 1, 2)},
      {"character crosses the bound", false, std::string(kBound - 2, 'a') + "€",
       EveryByte(kBound + 1, 3)},
      {"the bound", false, std::string(kBound, 'x'), EveryByte(kBound, 4)},
      {"one past the bound", false, std::string(kBound + 1, 'y'), EveryByte(kBound + 1, 5)},
      {"megabytes", false, Repeat("Prüfmaß für Gehäuse – ", 3 * 1048576 + 11),
       EveryByte(3 * 1048576 + 7, 6)},
  };
}

class FirebirdBlobValues : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.execScript(R"(
      create table V (ID integer not null primary key, NOTE blob sub_type text,
                      DATA blob sub_type binary);
      create table W (ID integer not null primary key, NOTE blob sub_type text,
                      DATA blob sub_type binary);)");
    conn_ = db_.connect();
  }

  static void Bind(Query& q, int id, const Case& c) {
    q.paramByName("ID").setInteger(id);
    if (c.null) {
      q.paramByName("NOTE").setNull();
      q.paramByName("DATA").setNull();
    } else {
      q.paramByName("NOTE").setText(c.text);
      q.paramByName("DATA").setBlob(c.binary);
    }
  }

  // Each row of the table as the cases wrote it; `snapshot` reads in one
  // snapshot (the values that fit inline, the longer ones of the same
  // column BLOB by BLOB), else BLOB by BLOB. `alone` reads each row by itself, so that each value
  // decides.
  void expectRows(const std::string& table, bool snapshot, bool alone) {
    std::unique_ptr<Transaction> reading;
    if (snapshot)
      reading = std::make_unique<Transaction>(*conn_, TransactionKind::ReadOnlySnapshot);
    const std::vector<Case> cases = Cases();
    Query q(*conn_);
    q.setSql("select ID, NOTE, DATA from " + table + (alone ? " where ID = :ID" : " order by ID"));
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(Format("%s, %s, %s, %s", table, c.name, snapshot ? "snapshot" : "committed",
                          alone ? "alone" : "whole table"));
      if (alone || i == 0) {
        if (alone) q.paramByName("ID").setInteger(static_cast<int32_t>(i + 1));
        q.open();
      } else {
        q.next();
      }
      ASSERT_FALSE(q.eof());
      ASSERT_EQ(q.field(0).asInteger(), static_cast<int32_t>(i + 1));
      const Variant& note = q.field(1).value();
      const Variant& data = q.field(2).value();
      if (c.null) {
        EXPECT_TRUE(note.isNull());
        EXPECT_TRUE(data.isNull());
        continue;
      }
      ASSERT_TRUE(note.isText());
      EXPECT_EQ(note.toString().size(), c.text.size());
      EXPECT_TRUE(note.toString() == c.text);
      ASSERT_TRUE(data.isBytes());
      EXPECT_EQ(data.bytes().size(), c.binary.size());
      EXPECT_TRUE(data.bytes() == c.binary);
    }
  }

  // The lengths as the server measures what it holds.
  void expectStoredLengths(const std::string& table) {
    const std::vector<Case> cases = Cases();
    Query q(*conn_);
    q.setSql("select octet_length(NOTE), octet_length(DATA), NOTE is null from " + table +
             " order by ID");
    q.open();
    for (const Case& c : cases) {
      SCOPED_TRACE(Format("%s, %s", table, c.name));
      ASSERT_FALSE(q.eof());
      EXPECT_EQ(q.field(2).value().toBool(), c.null);
      if (!c.null) {
        EXPECT_EQ(q.field(0).value().toInt64(), static_cast<int64_t>(c.text.size()));
        EXPECT_EQ(q.field(1).value().toInt64(), static_cast<int64_t>(c.binary.size()));
      }
      q.next();
    }
  }

  TempFirebirdDatabase db_{"blob-values"};
  std::unique_ptr<Connection> conn_;
};

TEST_F(FirebirdBlobValues, ArriveByteForByteInlineOrNotOneRowOrABlockAtATime) {
  const std::vector<Case> cases = Cases();
  {
    // V one row at a time, W in blocks: both take the values inline up to
    // the bound and as BLOBs beyond it.
    Transaction writing(*conn_);
    Query one(*conn_);
    one.setSql("insert into V (ID, NOTE, DATA) values (:ID, :NOTE, :DATA)");
    Query many(*conn_);
    many.setSql("insert into W (ID, NOTE, DATA) values (:ID, :NOTE, :DATA)");
    RowBlocks blocks(many, 100, [](const RowBlocks::Note&) { FAIL() << "a row failed"; });
    ASSERT_GT(blocks.blockRows(), 1);
    for (size_t i = 0; i < cases.size(); ++i) {
      Bind(one, static_cast<int>(i + 1), cases[i]);
      one.execSql();
      Bind(many, static_cast<int>(i + 1), cases[i]);
      blocks.add({});
    }
    blocks.flush();
    EXPECT_EQ(blocks.sent(), static_cast<long>(cases.size()));
    writing.commit();
  }
  for (const char* table : {"V", "W"}) {
    expectStoredLengths(table);
    expectRows(table, false, false);
    expectRows(table, true, true);
    expectRows(table, true, false);
  }
}

TEST_F(FirebirdBlobValues, ASnapshotReadsEveryValueOfASelectThatCannotBeAskedForItsLengths) {
  // A selectable block cannot stand in a derived table: its BLOBs come one
  // by one, whole.
  const Transaction reading(*conn_, TransactionKind::ReadOnlySnapshot);
  Query q(*conn_);
  q.setSql(
      "execute block returns (NOTE blob sub_type text, DATA blob sub_type binary) as begin "
      "NOTE = 'memo'; DATA = x'00FF00'; suspend; end");
  q.open();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.field(0).asString(), "memo");
  EXPECT_EQ(q.field(1).asBytes(), (Bytes{0, 0xFF, 0}));
}

TEST_F(FirebirdBlobValues, ASnapshotKeepsTheOrderOfASelectWhoseLongValuesComeApart) {
  // Names in an order of their own, every 40th note too long to come inline.
  db_.execScript(R"(
    create table O (ID integer not null primary key, NAME varchar(10), NOTE blob sub_type text);
    set term ^;
    execute block as declare i integer = 1; begin
      while (i <= 400) do begin
        insert into O values (:i, lpad(mod(:i * 7919, 400), 4, '0'),
          iif(mod(:i, 40) = 0, lpad(cast('' as blob sub_type text), 40000 + :i, 'z'), 'n' || :i));
        i = i + 1;
      end
    end^
    set term ;^)");
  const auto rows = [&] {
    Query q(*conn_);
    q.setSql("select ID, NAME, NOTE from O order by NAME desc");
    std::vector<std::string> result;
    for (q.open(); !q.eof(); q.next())
      result.push_back(q.field(0).asString() + "|" + q.field(1).asString() + "|" +
                       q.field(2).asString());
    return result;
  };
  const std::vector<std::string> committed = rows();  // its own cursor, BLOB by BLOB
  ASSERT_EQ(committed.size(), 400u);
  for (size_t i = 1; i < committed.size(); ++i)
    ASSERT_GT(committed[i - 1].substr(committed[i - 1].find('|')),
              committed[i].substr(committed[i].find('|')));
  const Transaction reading(*conn_, TransactionKind::ReadOnlySnapshot);
  EXPECT_TRUE(rows() == committed);
}

TEST_F(FirebirdBlobValues, ASnapshotMeasuresATextInAnotherCharacterSetAsItArrives) {
  // In UTF-8 an "ü" of Windows-1252 takes two bytes: 16,383 of them are a
  // short value there and a long one here.
  db_.execScript(R"(
    create table C (ID integer not null primary key,
                    NOTE blob sub_type text character set WIN1252);
    insert into C values (1, 'Grüße');
    insert into C values (2, null);
    insert into C values (3, '');
    insert into C values (4, lpad(cast('' as blob sub_type text character set WIN1252), 16383, 'ü'));
    insert into C values (5, lpad(cast('a' as blob sub_type text character set WIN1252), 16383, 'ü'));
    insert into C values (6, lpad(cast('' as blob sub_type text character set WIN1252), 40000, 'x'));)");
  const std::optional<std::string> expected[] = {"Grüße",
                                                 std::nullopt,
                                                 "",
                                                 Repeat("ü", 2 * 16383),
                                                 Repeat("ü", 2 * 16382) + "a",
                                                 std::string(40000, 'x')};
  const Transaction reading(*conn_, TransactionKind::ReadOnlySnapshot);
  Query q(*conn_);
  q.setSql("select ID, NOTE from C order by ID");
  q.open();
  for (const std::optional<std::string>& value : expected) {
    ASSERT_FALSE(q.eof());
    SCOPED_TRACE(q.field(0).asInteger());
    const Variant& note = q.field(1).value();
    EXPECT_EQ(note.isNull(), !value);
    if (value) {
      EXPECT_TRUE(note.toString() == *value);
    }
    q.next();
  }
  EXPECT_TRUE(q.eof());
}

// Run as root: the relay counts the turns in a network of the test's own.
TEST(FirebirdBlobValuesAsRoot, AFewLongValuesAmongShortOnesCostTurnsOfTheirOwnOnly) {
  TempFirebirdDatabase db("blob-values-turns");
  db.execScript(R"(
    create table L (ID integer not null primary key, NOTE blob sub_type text,
                    DATA blob sub_type binary);
    set term ^;
    execute block as declare i integer = 1; begin
      while (i <= 1000) do begin
        insert into L values (:i, 'note ' || :i, cast(lpad('', mod(:i, 300), 'x') as varchar(300)));
        i = i + 1;
      end
    end^
    set term ;^)");
  const std::vector<int> longRows = {250, 500, 750};
  auto c = db.connect();
  {
    Transaction writing(*c);
    Query update(*c);
    update.setSql("update L set NOTE = :NOTE, DATA = :DATA where ID = :ID");
    for (int id : longRows) {
      update.paramByName("ID").setInteger(id);
      update.paramByName("NOTE").setText(std::string(kBound + id, 'n'));
      update.paramByName("DATA").setBlob(EveryByte(100000 + id, id));
      update.execSql();
    }
    writing.commit();
  }
  const testing::LoopbackNamespace network;
  testing::FreezableRelay relay(3050, network.outer());
  auto source = db.connect();
  const Transaction reading(*source, TransactionKind::ReadOnlySnapshot);
  // The turns of reading the rows `where` chooses, each checked.
  const auto turnsOfReading = [&](const std::string& where, int rows) {
    const size_t before = relay.turns();
    Query select(*source);
    select.setSql("select ID, NOTE, DATA from L " + where + " order by ID desc");
    int read = 0;
    int last = 1001;
    for (select.open(); !select.eof(); select.next(), ++read) {
      const int id = select.field(0).asInteger();
      SCOPED_TRACE(id);
      EXPECT_LT(id, last);
      last = id;
      const bool isLong = std::find(longRows.begin(), longRows.end(), id) != longRows.end();
      EXPECT_EQ(select.field(1).asString(),
                isLong ? std::string(kBound + id, 'n') : "note " + std::to_string(id));
      EXPECT_EQ(select.field(2).asBytes(),
                isLong ? EveryByte(100000 + id, id) : Bytes(id % 300, 'x'));
    }
    EXPECT_EQ(read, rows);
    return relay.turns() - before;
  };
  const size_t longOnes = turnsOfReading("where ID in (250, 500, 750)", 3);
  const size_t all = turnsOfReading("", 1000);
  // Each short value read as a BLOB by itself would cost two or three
  // turns: 6,000 for these rows. Inline they cost a few fetches.
  EXPECT_LT(all, longOnes + 20) << "the long values alone cost " << longOnes;
}

}  // namespace
}  // namespace movrano::db
