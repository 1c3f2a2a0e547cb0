// The named table copy against real databases: binding rules, conversions,
// refusals, the failure line and the progress positions.
#include <gtest/gtest.h>

#include <fstream>

#include "db/Query.h"
#include "db/Transaction.h"
#include "engine/EngineHarness.h"
#include "engine/EngineProbe.h"
#include "services/IDS.h"
#include "statements/uSQLManager.h"
#include "support/db/FirebirdFixture.h"
#include "support/platform/TempDir.h"

namespace movrano::testing {
namespace {

// Both databases get this same table. MIXED is read only by src_mixed.
constexpr const char* kTable = R"(
  create table T (
    GUID varchar(38) not null primary key,
    HRID varchar(100),
    QTY integer,
    CREATEDBYGUID varchar(38),
    LASTMODIFIEDBYGUID varchar(38),
    USERSCOPE varchar(38),
    NOTE blob sub_type text,
    DATA blob sub_type binary,
    MIXED varchar(38)
  );)";

// Named statements, each following its --$name line, loaded in SetUp. copyTable chooses its source
// and destination by these names. dst_two binds the upper-case columns GUID and HRID through
// lower-case parameters. dst_renamed lacks a HRID parameter, and dst_three has one parameter more
// than src_two has columns.
constexpr const char* kStatements = R"(--$src_fit
select GUID as "Guid", HRID, QTY, CREATEDBYGUID, LASTMODIFIEDBYGUID, USERSCOPE as "UserScope",
       NOTE, DATA from T order by GUID
--$dst_fit
insert into T (GUID, HRID, QTY, CREATEDBYGUID, LASTMODIFIEDBYGUID, USERSCOPE, NOTE, DATA)
values (:GUID, :HRID, :QTY, :CREATEDBYGUID, :LASTMODIFIEDBYGUID, :USERSCOPE, :NOTE, :DATA)
--$src_mixed
select GUID || 'x' as GUID, MIXED as "CreatedByGuid" from T order by GUID
--$dst_mixed
insert into T (GUID, CREATEDBYGUID) values (:GUID, :CREATEDBYGUID)
--$src_two
select GUID, HRID from T order by GUID
--$dst_two
insert into T (GUID, HRID) values (:guid, :hrid)
--$dst_three
insert into T (GUID, HRID, QTY) values (:GUID, :HRID, :QTY)
--$dst_renamed
insert into T (GUID, HRID) values (:GUID, :NAME)
--$dst_procedure
execute procedure ADD_T (:GUID, :HRID)
--$src_exact
select * from EXACT order by ID
--$dst_exact
insert into EXACT values (:ID, :N4, :N9, :N18, :D18, :TS, :TM, :DT, :DBL, :DATA, :NOTE)
)";

// Values at the limits of their column types.
constexpr const char* kExactTable = R"(
  create table EXACT (
    ID integer not null primary key,
    N4 numeric(4,2), N9 numeric(9,3), N18 numeric(18,4), D18 decimal(18,18),
    TS timestamp, TM time, DT date, DBL double precision,
    DATA blob sub_type binary, NOTE blob sub_type text
  );
  insert into EXACT values (1, 99.99, 999999.999, 12345678901234.5678, 0.123456789012345678,
    '2024-03-05 14:07:09.1234', '23:59:59.9999', '2024-02-29', 0.30000000000000004,
    null, 'Grüße');
  insert into EXACT values (2, -99.99, -0.001, -0.0001, -9.223372036854775808,
    '1899-12-29 23:59:59.9999', '00:00:00.0001', '0001-01-01', 1e-300, x'00FF', null);
  insert into EXACT values (3, 0, 0, 99999999999999.9999, 0,
    '9999-12-31 23:59:59.9999', '12:00:00.5000', '9999-12-31', -12345678901234.5678,
    null, null);
  insert into EXACT (ID, N18) values (4, -922337203685477.5808);
)";

class CopyTable : public ::testing::Test {
 protected:
  // The statements are loaded from the file before the first engine is made.
  void SetUp() override {
    RegisterIDSTypes();
    source_.execScript(kTable);
    dest_.execScript(kTable);
    const auto file = dir_.path() / "copy.sql";
    std::ofstream(file) << kStatements;
    SQLManager().LoadFromFile(file.string());
    newEngine();
  }

  // A fresh engine (its row count at 0) on new connections; its progress
  // reports are recorded, or go to `progress`.
  void newEngine(TProgressEvent progress = {}) {
    // The probe is built over *engine_, so it goes before engine_ is replaced.
    probe_.reset();
    MigrationRequest request;
    request.MigrationMode = TMigrationMode::mmSVSToTVSOffline;
    request.LogProc = [this](const std::string& l) { log_.push_back(l); };
    // A given callback replaces the recording, so progress_ then stays empty.
    request.ProgressEvent =
        progress ? std::move(progress)
                 : [this](const std::string& c, int32_t p) { progress_.emplace_back(c, p); };
    engine_ = std::make_unique<TVaultMigrationManager>(std::move(request));
    probe_ = std::make_unique<TVaultMigrationManagerProbe>(*engine_);
    probe_->setConnections(source_.connect(), dest_.connect());
  }

  // Keys are the row number padded to six digits, so row 4 has GUID 000004 and HRID R4, and GUID
  // order is insertion order.
  void fillSource(int rows) {
    source_.execScript(
        "set term ^;\nexecute block as declare i integer = 0; begin while (i < " +
        std::to_string(rows) +
        ") do begin insert into T (GUID, HRID) values (lpad(:i, 6, '0'), 'R' || :i); i = i + 1; "
        "end end^\nset term ;^");
  }

  // Reads through the probe's destination connection, so it also sees rows of a transaction still
  // open there.
  std::vector<std::vector<std::string>> destRows(const std::string& columns) {
    db::Query q(probe_->dest());
    q.setSql("select " + columns + " from T order by GUID");
    q.open();
    std::vector<std::vector<std::string>> rows;
    for (; !q.eof(); q.next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.fieldCount(); ++i) {
        const db::Field f = q.field(i);
        row.push_back(f.isNull() ? "<null>" : f.asString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  DeployedStatements statements_{false};
  TempDir dir_;
  TempFirebirdDatabase source_{"copy-source"};
  TempFirebirdDatabase dest_{"copy-dest"};
  std::vector<std::string> log_;
  std::vector<std::pair<std::string, int32_t>> progress_;
  std::unique_ptr<TVaultMigrationManager> engine_;
  std::unique_ptr<TVaultMigrationManagerProbe> probe_;
};

TEST_F(CopyTable, AColumnWithoutAParameterOfItsNameRefusesBeforeTheFirstRow) {
  source_.execScript("insert into T (GUID, HRID) values ('g1', 'h1');");
  try {
    probe_->copyTable("src_two", "dst_renamed", "Renamed");
    FAIL() << "no exception";
  } catch (const EMovrano& e) {
    EXPECT_STREQ(e.what(), "Could not find parameter HRID");
  }
  EXPECT_TRUE(destRows("GUID").empty());
}

TEST_F(CopyTable, CopiesValuesConvertsUserColumnsAndScopes) {
  source_.execScript(R"(
    insert into T values ('g1', 'h1', 5, 'u1', 'u2', null, null, x'', 'm1');
    insert into T values ('g2', 'h2', null, null, 'u1', 'scope', 'memo', x'0102', null);
  )");
  // USERSCOPE arrives as DefaultOrganisationGUID both when NULL and when 'scope'. In this copy a
  // NULL CREATEDBYGUID arrives as empty text.
  probe_->copyTable("src_fit", "dst_fit", "Fit", {"UserScope"}, true);

  // A user column spelt in another case is a plain value: NULL stays NULL.
  probe_->copyTable("src_mixed", "dst_mixed", "Mixed");
  // A NULL NOTE arrives as empty text: g1 ends in "".
  EXPECT_EQ(destRows("GUID, HRID, QTY, CREATEDBYGUID, LASTMODIFIEDBYGUID, USERSCOPE, NOTE"),
            (std::vector<std::vector<std::string>>{
                {"g1", "h1", "5", "u1", "u2", DefaultOrganisationGUID, ""},
                {"g1x", "<null>", "<null>", "m1", "<null>", "<null>", "<null>"},
                {"g2", "h2", "<null>", "", "u1", DefaultOrganisationGUID, "memo"},
                {"g2x", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"}}));
  db::Query q(probe_->dest());
  q.setSql("select DATA from T where GUID in ('g1', 'g2') order by GUID");
  q.open();
  EXPECT_TRUE(q.field(0).isNull());  // a zero-length BLOB becomes NULL
  q.next();
  EXPECT_EQ(q.field(0).asBytes(), (db::Bytes{1, 2}));
  // Only the upper-case user columns are collected, each GUID once.
  EXPECT_EQ(probe_->requiredUserKeys(), (std::vector<std::string>{"u1", "u2"}));
  // Two rows from each of two copies: the count adds up across copyTable calls on one engine.
  EXPECT_EQ(probe_->copiedItems(), 4);
  // A successful copy logs only its start line, not its rows.
  EXPECT_EQ(log_, (std::vector<std::string>{"Start copy Fit", "Start copy Mixed"}));
}

TEST_F(CopyTable, EveryValueArrivesUnchanged) {
  source_.execScript(kExactTable);
  dest_.execScript(kExactTable);
  // The destination's own rows go, so every copied row inserts without a key clash.
  dest_.execScript("delete from EXACT;");
  // A BLOB of a few MiB with every byte value, to go beside the small one.
  {
    // 3145733 bytes. Since 7 is odd, i*7 alone covers every byte value in each run of 256.
    db::Bytes big(3 * 1048576 + 5);
    for (size_t i = 0; i < big.size(); ++i)
      big[i] = static_cast<uint8_t>(i * 7 + i / 256);
    db::Query q(probe_->source());
    q.setSql("update EXACT set DATA = :d where ID = 3");
    q.paramByName("d").setBlob(big);
    q.execSql();
  }
  probe_->copyTable("src_exact", "dst_exact", "Exact");
  // All four rows, including row 4, which sets only ID and N18.
  EXPECT_EQ(probe_->copiedItems(), 4);

  // Each value as this layer reads it and as the server prints it.
  const std::string select =
      "select EXACT.*, cast(N4 as varchar(60)), cast(N9 as varchar(60)), "
      "cast(N18 as varchar(60)), cast(D18 as varchar(60)), cast(TS as varchar(60)), "
      "cast(TM as varchar(60)), cast(DT as varchar(60)) from EXACT order by ID";
  db::Query src(probe_->source());
  src.setSql(select);
  db::Query dst(probe_->dest());
  dst.setSql(select);
  int rows = 0;
  // Rows pair up by ID order. The cast columns also compare the server's printed text of each
  // value on both sides.
  for (src.open(), dst.open(); !src.eof(); src.next(), dst.next(), ++rows) {
    ASSERT_FALSE(dst.eof());
    for (int i = 0; i < src.fieldCount(); ++i) {
      const db::Variant& a = src.field(i).value();
      const db::Variant& b = dst.field(i).value();
      if (src.field(i).name() == "NOTE" && a.isNull()) {
        EXPECT_EQ(b, db::Variant("")) << "row " << rows + 1;  // a NULL memo arrives as ""
        continue;
      }
      EXPECT_TRUE(a == b) << "row " << rows + 1 << ", column " << i;
      EXPECT_EQ(a.type(), b.type()) << "row " << rows + 1 << ", column " << i;
      // Text is compared for every value except NULL and bytes.
      if (!a.isNull() && !a.isBytes()) {
        EXPECT_EQ(src.field(i).asString(), dst.field(i).asString()) << "column " << i;
      }
    }
  }
  EXPECT_TRUE(dst.eof());
  EXPECT_EQ(rows, 4);
  // Spot checks that the source itself reads exactly.
  src.first();
  EXPECT_EQ(src.fieldByName("N18").asString(), "12345678901234.5678");
  EXPECT_EQ(src.fieldByName("TS").asString(), "2024-03-05 14:07:09.1234");
  EXPECT_EQ(src.fieldByName("DBL").asString(), "0.30000000000000004");
}

TEST_F(CopyTable, TheFailureLineShowsValuesExactly) {
  source_.execScript(kExactTable);
  dest_.execScript(kExactTable);
  // Only row 1 is left in the source, and the destination already holds row 1 from kExactTable, so
  // the insert fails on its key.
  source_.execScript("delete from EXACT where ID <> 1;");
  EXPECT_THROW(probe_->copyTable("src_exact", "dst_exact", "Exact"), db::EDatabaseError);
  // TM prints as a time on day zero, 1899-12-30, and DT prints with midnight. A NULL prints empty,
  // and every value, the last included, ends with ", ".
  EXPECT_EQ(log_.back(),
            "Error inserting ID=1, N4=99.99, N9=999999.999, N18=12345678901234.5678, "
            "D18=0.123456789012345678, TS=2024-03-05 14:07:09.1234, TM=1899-12-30 23:59:59.9999, "
            "DT=2024-02-29 00:00:00, DBL=0.30000000000000004, DATA=, NOTE=Grüße, ");
}

TEST_F(CopyTable, AnEmptyTableIsLoggedAndCountsNothingButAMismatchStillRefuses) {
  // With no rows, the log says so and nothing is counted.
  probe_->copyTable("src_two", "dst_two", "Empty");
  EXPECT_EQ(log_, (std::vector<std::string>{"Start copy Empty", "Empty table Empty"}));
  EXPECT_EQ(probe_->copiedItems(), 0);
  try {
    // Two source columns against three parameters refuse even with no rows.
    probe_->copyTable("src_two", "dst_three", "Mismatch");
    FAIL() << "no exception";
  } catch (const EMovrano& e) {
    EXPECT_STREQ(e.what(), "Diffrenet parameters number in Mismatch");
  }
  // Neither the empty copy nor the refusal reported progress.
  EXPECT_TRUE(progress_.empty());
}

TEST_F(CopyTable, AFailingInsertLogsTheSourceRowAndPassesTheDatabaseErrorOn) {
  source_.execScript("insert into T (GUID, HRID) values ('g1', 'h1');");
  dest_.execScript("insert into T (GUID, HRID) values ('g1', 'taken');");
  try {
    probe_->copyTable("src_two", "dst_two", "Clash");
    FAIL() << "no exception";
  } catch (const db::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("PRIMARY"), std::string::npos) << e.what();
  }
  EXPECT_EQ(log_.back(), "Error inserting GUID=g1, HRID=h1, ");
  // The failing row is not counted.
  EXPECT_EQ(probe_->copiedItems(), 0);
}

TEST_F(CopyTable, TheFailureLineShowsBinaryBlobsByTheirSize) {
  source_.execScript(
      "insert into T (GUID, HRID, NOTE, DATA) values ('g1', null, 'memo', x'00FF10');");
  dest_.execScript("insert into T (GUID) values ('g1');");
  EXPECT_THROW(probe_->copyTable("src_fit", "dst_fit", "Fit"), db::EDatabaseError);
  // Names in the line are the source's column labels, so the aliases Guid and UserScope appear. A
  // NULL shows as empty, and binary data shows by its size.
  EXPECT_EQ(log_.back(),
            "Error inserting Guid=g1, HRID=, QTY=, CREATEDBYGUID=, LASTMODIFIEDBYGUID=, "
            "UserScope=, NOTE=memo, DATA=(BLOB, 3 bytes), ");
}

TEST_F(CopyTable, ReportsProgressEvery200RowsOfTheWholeRun) {
  struct Case {
    int32_t total;
    int rowsFirst, rowsSecond;
    std::vector<std::pair<std::string, int32_t>> expected;
  };
  // The position is rows so far times 100 divided by total items, reported at each 200th row of
  // the run. 200*100/1000=20. With a total of 150, the first table's 150 rows reach no report,
  // then rows 200 and 400 of the run give 133 and 266, past 100. Last case: the second table holds
  // run rows 351 to 800, reporting at 400, 600 and 800, that is 40, 60 and 80.
  const Case cases[] = {
      {1000, 201, 0, {{"Copying data from First", 20}}},
      {150, 150, 250, {{"Copying data from Second", 133}, {"Copying data from Second", 266}}},
      // Blocks of the second table end where the run's 200th rows are.
      {1000,
       350,
       450,
       {{"Copying data from First", 20},
        {"Copying data from Second", 40},
        {"Copying data from Second", 60},
        {"Copying data from Second", 80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    // A new engine restarts the row count at 0, while the copies inside one case share it.
    newEngine();
    progress_.clear();
    probe_->setTotalItems(c.total);
    fillSource(c.rowsFirst);
    probe_->copyTable("src_two", "dst_two", "First");
    // Both sides are emptied so the next table's keys do not clash.
    dest_.execScript("delete from T;");
    source_.execScript("delete from T;");
    if (c.rowsSecond > 0) {
      fillSource(c.rowsSecond);
      probe_->copyTable("src_two", "dst_two", "Second");
      dest_.execScript("delete from T;");
      source_.execScript("delete from T;");
    }
    EXPECT_EQ(progress_, c.expected);
  }
}

// The destination's table as the run left it, inside its transaction.
TEST_F(CopyTable, ARowThatFailsInABlockIsLoggedWithItsOwnValuesAndTheRunLeavesNothing) {
  // A procedure's call cannot stand in a block: its rows go one by one.
  dest_.execScript(R"(
    set term ^;
    create procedure ADD_T (G varchar(38), H varchar(100)) as begin
      insert into T (GUID, HRID) values (:G, :H);
    end^
    set term ;^)");
  // The same failure, once through blocks and once row by row.
  for (const char* dest : {"dst_two", "dst_procedure"}) {
    SCOPED_TRACE(dest);
    newEngine();
    fillSource(10);
    // The fifth source row's key is taken.
    dest_.execScript("insert into T (GUID, HRID) values ('000004', 'taken');");
    {
      // The transaction ends in this scope without a commit, so the copied rows before the failure
      // go with it.
      db::Transaction transaction(probe_->dest());
      EXPECT_THROW(probe_->copyTable("src_two", dest, "Clash"), db::EDatabaseError);
      // Even when the row failed within a block, the line shows that row's own values.
      EXPECT_EQ(log_.back(), "Error inserting GUID=000004, HRID=R4, ");
    }
    EXPECT_EQ(destRows("GUID, HRID"), (std::vector<std::vector<std::string>>{{"000004", "taken"}}));
    dest_.execScript("delete from T;");
    source_.execScript("delete from T;");
  }
}

TEST_F(CopyTable, ACancelAtAProgressReportSendsNoFurtherBlock) {
  fillSource(1000);
  // As the worker does once it was asked to stop.
  newEngine([](const std::string&, int32_t) { RaiseMigrationError("Abort"); });
  probe_->setTotalItems(1000);
  {
    db::Transaction transaction(probe_->dest());
    EXPECT_THROW(probe_->copyTable("src_two", "dst_two", "Cancelled"), EMovrano);
    // The rows up to the report, and no block after it.
    EXPECT_EQ(destRows("GUID").size(), 200u);
  }
  // Only the rolled-back rows were there, so nothing stays.
  EXPECT_TRUE(destRows("GUID").empty());
}

}  // namespace
}  // namespace movrano::testing
