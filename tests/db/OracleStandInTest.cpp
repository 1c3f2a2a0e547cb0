// The "oracle" stand-in driver through the layer's Connection and Query:
// what the Oracle table transfer asks of Oracle, answered from a SQLite
// file with Oracle's rules.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <utility>

#include "db/Query.h"
#include "db/oracle/OracleConstraintBlocks.h"
#include "support/db/OracleSchemaFile.h"
#include "support/platform/TempDir.h"

namespace movrano::db {
namespace {

using testing::CreateOracleSchema;
using testing::DefineOracleTable;
using testing::TempDir;

// Each test gets a new schema file in its own temporary directory, holding a parent table and a
// child table joined by a foreign key, with conn_ already connected to it. Tests call open() again
// whenever they need a second session to check what another connection can see.
class OracleStandIn : public ::testing::Test {
 protected:
  // The schema file and both table definitions must exist before open() connects. The listing test
  // expects exactly these two tables, in the order they are defined here.
  void SetUp() override {
    // The DBA's empty schema, and an account of the server's own.
    CreateOracleSchema(file_, "MOVRANO", {{"movrano", "secret"}, {"VaultAdmin", "Admin#1"}});
    DefineOracleTable(file_, R"(CREATE TABLE PARENT (
        GUID VARCHAR2(40) NOT NULL,
        NAME VARCHAR2(250),
        CONSTRAINT PK_PARENT PRIMARY KEY (GUID)))");
    // The mixed-case name only matches when quoted, so every statement in these tests writes it as
    // "Child_Items". Its twelve columns give one case for each declared-type mapping checked
    // below.
    DefineOracleTable(file_, R"(CREATE TABLE "Child_Items" (
        GUID VARCHAR2(40) NOT NULL,
        PARENTGUID VARCHAR2(40) NOT NULL,
        HRID VARCHAR2(200) NOT NULL,
        NOTE VARCHAR2(500),
        FLAG NUMBER(4),
        QTY NUMBER(9) DEFAULT 0 NOT NULL,
        BYTESIZE NUMBER(19),
        PRICE BINARY_DOUBLE,
        RATIO NUMBER(8,2),
        CREATEDAT TIMESTAMP,
        DESCRIPTION CLOB,
        PREVIEW BLOB,
        CONSTRAINT PK_CHILD PRIMARY KEY (GUID),
        CONSTRAINT FK_CHILD_PARENT FOREIGN KEY (PARENTGUID) REFERENCES PARENT (GUID)))");
    conn_ = open();
  }

  // With an empty database argument, open() uses the fixture's own file; tests pass other paths to
  // reach a missing file, a non-database file or a second schema. Each call returns a new
  // connection, independent of conn_.
  std::unique_ptr<Connection> open(const std::string& database = "",
                                   const std::string& user = "movrano",
                                   const std::string& password = "secret",
                                   const std::string& scheme = "MOVRANO") {
    auto c = std::make_unique<Connection>();
    c->setProtocol("oracle");
    c->setHostName(" ");
    c->setDatabase(database.empty() ? file_.string() : database);
    // The schema name goes in as the catalog, and the error texts checked below end with this same
    // name.
    c->setCatalog(scheme);
    c->setUser(user);
    c->setPassword(password);
    // UTF8 is the client codepage under which the non-ASCII texts below, such as "Grüße – 東京",
    // must come back byte for byte.
    c->setClientCodepage("UTF8");
    c->connect();
    return c;
  }

  // `from` may carry a WHERE clause after the table name. Count(*) always yields one row, so the
  // first field of the first row is read without checking eof.
  int64_t count(Connection& c, const std::string& from) {
    Query q(c);
    q.setSql("SELECT Count(*) FROM " + from);
    q.open();
    return q.field(0).value().toInt64();
  }

  // NAME is derived from the guid, so "{P1}" gets "Parent {P1}". The row is written on whichever
  // connection is passed in, so that connection's transaction decides when others can see it.
  void insertParent(Connection& c, const std::string& guid) {
    Query q(c);
    q.setSql("INSERT INTO \"PARENT\" (\"GUID\", \"NAME\") VALUES (:GUID, :NAME)");
    q.paramByName("GUID").setText(guid);
    q.paramByName("NAME").setText("Parent " + guid);
    q.execSql();
  }

  // Only the three NOT NULL text columns are bound; QTY falls back to its default of 0. An unknown
  // parent guid makes the insert throw while the foreign keys are on, so several tests use this as
  // a probe for whether the keys are enforced.
  void insertChild(Connection& c, const std::string& guid, const std::string& parent) {
    Query q(c);
    q.setSql(
        "INSERT INTO \"Child_Items\" (\"GUID\", \"PARENTGUID\", \"HRID\") VALUES (:GUID, "
        ":PARENTGUID, :HRID)");
    q.paramByName("GUID").setText(guid);
    q.paramByName("PARENTGUID").setText(parent);
    q.paramByName("HRID").setText("HRID-" + guid);
    q.execSql();
  }

  TempDir dir_;
  // Members are initialized in declaration order, and this initializer reads dir_.path(), so dir_
  // must stay declared above file_.
  const std::filesystem::path file_ = dir_.path() / "schema.db";
  std::unique_ptr<Connection> conn_;
};

// A missing file is refused with a message naming both the file and the schema.
TEST_F(OracleStandIn, TheTnsAliasMustNameAnExistingSchemaFile) {
  try {
    open((dir_.path() / "missing.db").string());
    FAIL() << "connected to a missing schema";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.className()), "EZSQLException");
    EXPECT_NE(std::string(e.what()).find("missing.db"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("MOVRANO"), std::string::npos) << e.what();
  }
  // The failed connection attempt must not have created the file it asked for.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing.db"));
  // An existing file that holds only text is refused as well.
  const auto notADatabase = dir_.write("text.db", "this is no database file, but text of its own");
  EXPECT_THROW(open(notADatabase.string()), EDatabaseError);
}

// Both the connection's table listing and a count over user_tables report only the schema's own
// tables.
TEST_F(OracleStandIn, UserTablesListsTheSchemasTablesInTheirOrder) {
  EXPECT_EQ(conn_->tableNames(), (std::vector<std::string>{"PARENT", "Child_Items"}));
  Query q(*conn_);
  // The SQL starts with spaces, so the user_tables query must be recognised even with leading
  // whitespace.
  q.setSql("   SELECT Count(*) FROM user_tables");
  q.open();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.field(0).asInteger(), 2);
  // The count comes back as a LargeInt field, not a plain Integer.
  EXPECT_EQ(q.fieldDefs()[0].type, FieldType::LargeInt);

  // A second schema file with no tables and one account reads as empty through both routes.
  CreateOracleSchema(dir_.path() / "empty.db", "MOVRANO", {{"movrano", "secret"}});
  auto empty = open((dir_.path() / "empty.db").string());
  EXPECT_EQ(count(*empty, "user_tables"), 0);
  EXPECT_TRUE(empty->tableNames().empty());
}

// Each column's type, required flag and size follow from its declaration. VARCHAR2(n) gives size
// n; NUMBER(4), NUMBER(9) and NUMBER(19) give SmallInt, Integer and LargeInt; NUMBER(8,2) and
// BINARY_DOUBLE give Float; NOT NULL sets required, including for QTY even though it has a
// default.
TEST_F(OracleStandIn, FieldTypesComeFromTheDeclaredOracleTypes) {
  Query q(*conn_);
  q.setSql("Select * from \"Child_Items\"");
  q.open();
  const auto& defs = q.fieldDefs();
  ASSERT_EQ(defs.size(), 12u);
  struct Expected {
    const char* name;
    FieldType type;
    bool required;
    int size;
  };
  const Expected expected[] = {
      {"GUID", FieldType::WideString, true, 40},
      {"PARENTGUID", FieldType::WideString, true, 40},
      {"HRID", FieldType::WideString, true, 200},
      {"NOTE", FieldType::WideString, false, 500},
      {"FLAG", FieldType::SmallInt, false, 0},
      {"QTY", FieldType::Integer, true, 0},
      {"BYTESIZE", FieldType::LargeInt, false, 0},
      {"PRICE", FieldType::Float, false, 0},
      {"RATIO", FieldType::Float, false, 0},
      {"CREATEDAT", FieldType::DateTime, false, 0},
      {"DESCRIPTION", FieldType::WideMemo, false, 0},
      {"PREVIEW", FieldType::Blob, false, 0},
  };
  for (size_t i = 0; i < defs.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(defs[i].name, expected[i].name);
    EXPECT_EQ(defs[i].type, expected[i].type);
    EXPECT_EQ(defs[i].required, expected[i].required);
    EXPECT_EQ(defs[i].size, expected[i].size);
  }
  // The table is empty, so the field definitions are known without any row being read.
  EXPECT_TRUE(q.eof());
}

// Each column is bound through a different setter, then read back on a second connection. That
// connection can only see the row if the insert was committed.
TEST_F(OracleStandIn, QuotedInsertBindsEveryTypeAndReadsItBack) {
  insertParent(*conn_, "{P1}");
  const DateTime when = DateTime::FromParts(2023, 2, 1, 8, 0, 5, 250);
  const Bytes binary = {0x00, 0xFF, 0x10, 0x80, 0x7F};
  Query ins(*conn_);
  ins.setSql(
      "INSERT INTO \"Child_Items\" (\"GUID\", \"PARENTGUID\", \"HRID\", \"NOTE\", \"FLAG\", "
      "\"QTY\", \"BYTESIZE\", \"PRICE\", \"RATIO\", \"CREATEDAT\", \"DESCRIPTION\", \"PREVIEW\") "
      "VALUES (:GUID, :PARENTGUID, :HRID, :NOTE, :FLAG, :QTY, :BYTESIZE, :PRICE, :RATIO, "
      ":CREATEDAT, :DESCRIPTION, :PREVIEW)");
  // Twelve distinct named parameters are found in the SQL.
  ASSERT_EQ(ins.params().count(), 12);
  ins.paramByName("GUID").setText("{C1}");
  ins.paramByName("PARENTGUID").setText("{P1}");
  ins.paramByName("HRID").setText("Grüße – 東京");
  // A single space is kept as a space, unlike the empty text in the next test, which becomes NULL.
  ins.paramByName("NOTE").setText(" ");
  ins.paramByName("FLAG").setValue(Variant::Integral(VarType::SmallInt, 1));
  ins.paramByName("QTY").setValue(Variant(int32_t{-17}));
  // 5,000,000,000 is above the 32-bit range (2,147,483,647), so BYTESIZE must keep all 64 bits.
  ins.paramByName("BYTESIZE").setValue(Variant(int64_t{5000000000}));
  // 12.625 (101/8) and 0.5 are exact in binary, so comparing them for exact equality is sound.
  ins.paramByName("PRICE").setValue(Variant(12.625));
  ins.paramByName("RATIO").setDouble(0.5);
  ins.paramByName("CREATEDAT").setValue(Variant(when));
  const std::string text = "Beschreibung – ünïcödé";
  // The CLOB receives raw UTF-8 bytes marked as WideMemo and must read back as the same text.
  ins.paramByName("DESCRIPTION").setBlob(Bytes(text.begin(), text.end()), FieldType::WideMemo);
  ins.paramByName("PREVIEW").setBlob(binary);
  ins.execSql();
  EXPECT_EQ(ins.rowsAffected(), 1);

  auto other = open();
  Query q(*other);
  q.setSql("Select * from \"Child_Items\"");
  q.open();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.fieldByName("GUID").asString(), "{C1}");
  EXPECT_EQ(q.fieldByName("HRID").asString(), "Grüße – 東京");
  EXPECT_EQ(q.fieldByName("NOTE").asString(), " ");
  // The value types follow the field types: FLAG reads back as SmallInt and QTY as Integer.
  EXPECT_EQ(q.fieldByName("FLAG").value().type(), VarType::SmallInt);
  EXPECT_EQ(q.fieldByName("FLAG").asInteger(), 1);
  EXPECT_EQ(q.fieldByName("QTY").value().type(), VarType::Integer);
  EXPECT_EQ(q.fieldByName("QTY").asInteger(), -17);
  EXPECT_EQ(q.fieldByName("BYTESIZE").value().toInt64(), 5000000000);
  EXPECT_EQ(q.fieldByName("PRICE").value().toDouble(), 12.625);
  EXPECT_EQ(q.fieldByName("RATIO").value().toDouble(), 0.5);
  EXPECT_EQ(q.fieldByName("CREATEDAT").value().toDateTime(), when);
  EXPECT_EQ(q.fieldByName("DESCRIPTION").value().toString(), text);
  EXPECT_EQ(q.fieldByName("PREVIEW").asBytes(), binary);
  q.next();
  EXPECT_TRUE(q.eof());
}

// As in Oracle, empty text, empty bytes and an empty WideMemo are each stored as NULL; the IS NULL
// count matches the row only if all three columns are NULL.
TEST_F(OracleStandIn, TheEmptyTextAndEmptyBytesAreNull) {
  insertParent(*conn_, "{P1}");
  Query ins(*conn_);
  ins.setSql(
      "INSERT INTO \"Child_Items\" (\"GUID\", \"PARENTGUID\", \"HRID\", \"NOTE\", \"PREVIEW\", "
      "\"DESCRIPTION\") VALUES (:GUID, :PARENTGUID, :HRID, :NOTE, :PREVIEW, :DESCRIPTION)");
  ins.paramByName("GUID").setText("{C1}");
  ins.paramByName("PARENTGUID").setText("{P1}");
  ins.paramByName("HRID").setText("X");
  ins.paramByName("NOTE").setText("");
  ins.paramByName("PREVIEW").setBlob(Bytes{});
  ins.paramByName("DESCRIPTION").setBlob(Bytes{}, FieldType::WideMemo);
  ins.execSql();
  EXPECT_EQ(count(*conn_,
                  "\"Child_Items\" WHERE NOTE IS NULL AND PREVIEW IS NULL AND "
                  "DESCRIPTION IS NULL"),
            1);

  // A NOT NULL column refuses the empty text as it refuses NULL.
  ins.paramByName("GUID").setText("{C2}");
  // The empty HRID is refused with ORA-01400, naming schema, table and column. The count
  // afterwards shows the failed insert left no row.
  ins.paramByName("HRID").setText("");
  try {
    ins.execSql();
    FAIL() << "the empty text passed a NOT NULL column";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ORA-01400: cannot insert NULL into (\"MOVRANO\".\"Child_Items\".\"HRID\") (Oracle "
              "schema MOVRANO)");
  }
  EXPECT_EQ(count(*conn_, "\"Child_Items\""), 1);
}

// A value's length reaches SQLite whole: one past 4 GiB is refused as too
// long, not cut to the count of its last bytes, and nothing is written.
TEST_F(OracleStandIn, AValueLongerThanTheStandInTakesIsRefusedWhole) {
  // The parent exists, so the foreign key cannot be what refuses the insert; only the value's
  // length can.
  insertParent(*conn_, "{P1}");
  // The length is (1 << 32) + 1 = 4,294,967,297 bytes. Cut to 32 bits it would read as 1, a length
  // that would be accepted. Both columns share this one buffer through the shared_ptr.
  const auto value = std::make_shared<const Bytes>((uint64_t{1} << 32) + 1, uint8_t{'x'});
  // The binary BLOB and the text CLOB must each be refused with the same message.
  for (const auto& [column, type] :
       {std::pair{"PREVIEW", FieldType::Blob}, std::pair{"DESCRIPTION", FieldType::WideMemo}}) {
    SCOPED_TRACE(column);
    Query ins(*conn_);
    ins.setSql(std::string("INSERT INTO \"Child_Items\" (\"GUID\", \"PARENTGUID\", \"HRID\", \"") +
               column + "\") VALUES ('{C1}', '{P1}', 'X', :V)");
    ins.paramByName("V").setBlob(value, type);
    try {
      ins.execSql();
      ADD_FAILURE() << "a value of 4 GiB and one byte was taken";
    } catch (const EDatabaseError& e) {
      // The message reports the full 64-bit length, counts parameters from 1, and gives the limit
      // as 1,000,000,000 bytes.
      EXPECT_EQ(std::string(e.what()),
                "The value of parameter 1 is 4294967297 bytes long; the Oracle stand-in takes "
                "values of up to 1000000000 bytes (Oracle schema MOVRANO)");
    }
  }
  // Neither refused insert wrote a row.
  EXPECT_EQ(count(*conn_, "\"Child_Items\""), 0);
}

// With auto-commit off, writes gather in one open transaction that other connections cannot see
// until it commits.
TEST_F(OracleStandIn, ManualCommitKeepsWritesInOneTransactionThatOthersDoNotSee) {
  conn_->setAutoCommit(false);
  insertParent(*conn_, "{P1}");
  EXPECT_TRUE(conn_->backend().hasTransaction());
  // This connection is opened while P1 is still uncommitted, so it counts 0 where conn_ counts 1.
  auto other = open();
  EXPECT_EQ(count(*other, "PARENT"), 0);
  EXPECT_EQ(count(*conn_, "PARENT"), 1);
  conn_->rollback();
  EXPECT_EQ(count(*conn_, "PARENT"), 0);

  // Auto-commit is switched off again after the rollback. After the commit that follows, P3 is
  // committed as soon as it is written, with no transaction left open.
  conn_->setAutoCommit(false);
  insertParent(*conn_, "{P2}");
  conn_->commit();
  // Only P2 is visible, because P1 was rolled back.
  EXPECT_EQ(count(*other, "PARENT"), 1);

  // Auto-commit: each write is committed when it is done.
  insertParent(*conn_, "{P3}");
  EXPECT_FALSE(conn_->backend().hasTransaction());
  // P2 and P3 are now visible to the other connection.
  EXPECT_EQ(count(*other, "PARENT"), 2);
}

// A connection with auto-commit off still sees, on its next statement, a table added directly to
// the file and a row committed by another connection, so its reads are not fixed to what it saw
// earlier.
TEST_F(OracleStandIn, ReadsSeeWhatOthersCommittedSinceTheLastStatement) {
  conn_->setAutoCommit(false);
  EXPECT_EQ(count(*conn_, "user_tables"), 2);
  auto installer = open();
  DefineOracleTable(file_, "CREATE TABLE LATER (ID NUMBER(10))");
  insertParent(*installer, "{P1}");
  EXPECT_EQ(count(*conn_, "user_tables"), 3);
  EXPECT_EQ(count(*conn_, "PARENT"), 1);
}

// CREATE INDEX commits the open transaction, so the rollback after it has nothing to undo and P1
// stays.
TEST_F(OracleStandIn, DdlCommitsTheOpenTransaction) {
  conn_->setAutoCommit(false);
  insertParent(*conn_, "{P1}");
  conn_->executeDirect("CREATE INDEX IX_PARENT_NAME ON PARENT (NAME)");
  conn_->rollback();
  EXPECT_EQ(count(*conn_, "PARENT"), 1);
}

// The program never defines a table; one defined past the dictionary
// would escape its constraints.
TEST_F(OracleStandIn, TableDefinitionsAreRefusedAndChangeNothing) {
  // P1 is left uncommitted so the test can show that a refused statement neither commits nor ends
  // the transaction, unlike the CREATE INDEX above.
  conn_->setAutoCommit(false);
  insertParent(*conn_, "{P1}");
  // Each statement is recognised regardless of letter case, leading spaces, quoted names or a
  // leading comment, and the message names its first keyword.
  const struct {
    const char* sql;
    const char* keyword;
  } cases[] = {
      {"CREATE TABLE LATER (ID NUMBER(10))", "CREATE"},
      {"  create table \"Later\" (ID NUMBER(10))", "CREATE"},
      {"DROP TABLE \"Child_Items\"", "DROP"},
      {"/* cleanup */ drop TABLE PARENT", "DROP"},
      {"ALTER TABLE PARENT RENAME TO FORMER", "ALTER"},
      {"ALTER TABLE PARENT ADD NOTE VARCHAR2(10)", "ALTER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      conn_->executeDirect(c.sql);
      FAIL() << "the stand-in took a table definition";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string(c.keyword) +
                    " TABLE is not a statement the Oracle stand-in takes; it uses the schema's "
                    "tables as they are (Oracle schema MOVRANO)");
    }
  }
  // The open transaction is still open, and the schema as it was.
  EXPECT_TRUE(conn_->backend().hasTransaction());
  // The rollback removes P1, which proves the transaction survived every refusal. The two tables,
  // PARENT's two columns and the foreign key are all still as they were.
  conn_->rollback();
  EXPECT_EQ(count(*conn_, "PARENT"), 0);
  EXPECT_EQ(conn_->tableNames(), (std::vector<std::string>{"PARENT", "Child_Items"}));
  Query q(*conn_);
  q.setSql("Select * from PARENT");
  q.open();
  EXPECT_EQ(q.fieldDefs().size(), 2u);
  EXPECT_THROW(insertChild(*conn_, "{C1}", "{NOBODY}"), EDatabaseError);
}

// The keys start enforced. The disable block succeeds and also commits the open transaction, so
// the rollback after it keeps P1.
TEST_F(OracleStandIn, ForeignKeysAreEnforcedUntilTheDisableBlock) {
  EXPECT_THROW(insertChild(*conn_, "{C1}", "{NOBODY}"), EDatabaseError);
  conn_->setAutoCommit(false);
  insertParent(*conn_, "{P1}");
  EXPECT_NO_THROW(conn_->executeDirect(kOracleDisableConstraintsBlock));
  // The block committed what the transaction held.
  conn_->rollback();
  EXPECT_EQ(count(*conn_, "PARENT"), 1);

  conn_->setAutoCommit(false);
  // With the keys off, the parent is deleted and its child is inserted before the parent returns.
  // The enable block checks the rows as they stand at that point, finds the parent, and succeeds,
  // after which orphans are refused again.
  Query del(*conn_);
  del.setSql("DELETE FROM \"PARENT\"");
  del.execSql();
  EXPECT_EQ(del.rowsAffected(), 1);
  insertChild(*conn_, "{C1}", "{P1}");
  insertParent(*conn_, "{P1}");
  EXPECT_NO_THROW(conn_->executeDirect(kOracleEnableConstraintsBlock));
  conn_->commit();
  EXPECT_EQ(count(*conn_, "\"Child_Items\""), 1);
  EXPECT_THROW(insertChild(*conn_, "{C2}", "{NOBODY}"), EDatabaseError);
}

// This runs under auto-commit. Enabling with an orphan row present fails with ORA-02298 naming the
// constraint, and the keys stay off until the orphans are deleted.
TEST_F(OracleStandIn, EnablingValidatesTheRowsAndAFailureLeavesTheKeysOff) {
  conn_->executeDirect(kOracleDisableConstraintsBlock);
  insertChild(*conn_, "{C1}", "{NOBODY}");
  try {
    conn_->executeDirect(kOracleEnableConstraintsBlock);
    FAIL() << "an orphan row passed the enable block";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ORA-02298: cannot validate (MOVRANO.FK_CHILD_PARENT) - parent keys not found "
              "(Oracle schema MOVRANO)");
  }
  insertChild(*conn_, "{C2}", "{NOBODY}");  // still off
  conn_->executeDirect("DELETE FROM \"Child_Items\"");
  EXPECT_NO_THROW(conn_->executeDirect(kOracleEnableConstraintsBlock));
  EXPECT_THROW(insertChild(*conn_, "{C3}", "{NOBODY}"), EDatabaseError);
}

TEST_F(OracleStandIn, OnlyTheExactBlocksAreKnown) {
  std::string lfOnly = kOracleDisableConstraintsBlock;
  // Each pass erases only the '\r' of one "\r\n" pair, turning the block into the same text with
  // bare line feeds. That text must not be accepted.
  for (size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;)
    lfOnly.erase(at, 1);
  EXPECT_THROW(conn_->executeDirect(lfOnly), EDatabaseError);
  // An empty PL/SQL block is refused, and so is the exact block with one trailing space.
  EXPECT_THROW(conn_->executeDirect("BEGIN NULL; END;"), EDatabaseError);
  EXPECT_THROW(conn_->executeDirect(std::string(kOracleDisableConstraintsBlock) + " "),
               EDatabaseError);
  // None of them switched the keys off.
  EXPECT_THROW(insertChild(*conn_, "{C1}", "{NOBODY}"), EDatabaseError);
}

// Errors end with the schema name. A missing table fails with ORA-00942 through executeDirect, and
// opening a query on one also throws.
TEST_F(OracleStandIn, ErrorsNameTheSchema) {
  try {
    conn_->executeDirect("DELETE FROM \"NO_SUCH_TABLE\"");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ORA-00942: table or view does not exist (Oracle schema MOVRANO)");
  }
  Query q(*conn_);
  q.setSql("Select * from NO_SUCH_TABLE");
  EXPECT_THROW(q.open(), EDatabaseError);
}

// Timestamps written as text, with either a space or a 'T' before the time and .5 read as 500 ms,
// come back as DateTimes; DATE text gives midnight.
TEST_F(OracleStandIn, TimeStampsWrittenAsTextReadAsDateTimes) {
  DefineOracleTable(file_, "CREATE TABLE STAMPS (ID NUMBER(10), AT TIMESTAMP, DAY DATE)");
  conn_->executeDirect(
      "INSERT INTO STAMPS VALUES (1, '2023-01-09 14:30:00', '2023-01-09'), (2, "
      "'2023-01-09T14:30:01.5', NULL), (3, CURRENT_TIMESTAMP, NULL)");
  Query q(*conn_);
  q.setSql("SELECT AT, DAY FROM STAMPS ORDER BY ID");
  q.open();
  EXPECT_EQ(q.field(0).value().toDateTime(), DateTime::FromParts(2023, 1, 9, 14, 30, 0));
  EXPECT_EQ(q.field(1).value().toDateTime(), DateTime::FromParts(2023, 1, 9));
  q.next();
  EXPECT_EQ(q.field(0).value().toDateTime(), DateTime::FromParts(2023, 1, 9, 14, 30, 1, 500));
  EXPECT_TRUE(q.field(1).isNull());
  q.next();
  // CURRENT_TIMESTAMP varies, so it is only checked to be later than a fixed date.
  EXPECT_GT(q.field(0).value().toDateTime(), DateTime::FromParts(2023, 1, 1));

  // Refused when written, not when read.
  EXPECT_THROW(conn_->executeDirect("INSERT INTO STAMPS VALUES (4, 'not a time', NULL)"),
               EDatabaseError);
}

// NUMBER(18,4) keeps all 18 digits: 123456789012345678 at scale 4 is 12345678901234.5678. The
// value 3 at scale 0 comes back at scale 4 yet still compares equal, so Decimal equality compares
// values rather than scales.
TEST_F(OracleStandIn, DecimalsKeepEveryDigitAndMatchTheirParameters) {
  DefineOracleTable(
      file_,
      "CREATE TABLE LINKS (ID NUMBER(10), QUANTITY NUMBER(18,4), RATIO NUMBER(8,2), AMOUNT "
      "NUMBER)");
  const Decimal values[] = {
      {123456789012345678, 4},  {-1, 4}, {999999999999999999, 4},
      {-999999999999999999, 4}, {3, 0},  // a whole number, written to the column's four places
  };
  Query ins(*conn_);
  ins.setSql("INSERT INTO LINKS VALUES (:ID, :QUANTITY, :RATIO, :AMOUNT)");
  for (int i = 0; i < 5; ++i) {
    ins.paramByName("ID").setInteger(i);
    ins.paramByName("QUANTITY").setValue(Variant(values[i]));
    // 125 at scale 3 is 0.125; NUMBER(8,2) stores it as 13 at scale 2, which is 0.13.
    ins.paramByName("RATIO").setValue(Variant(Decimal{125, 3}));  // rounded to 0.13
    ins.paramByName("AMOUNT").setValue(Variant(values[i]));
    ins.execSql();
  }

  auto other = open();
  Query q(*other);
  q.setSql("SELECT QUANTITY, RATIO, AMOUNT FROM LINKS WHERE ID = :ID");
  Query match(*other);
  // The single :Q parameter is bound at both of its places in the SQL.
  match.setSql("SELECT ID FROM LINKS WHERE QUANTITY = :Q AND AMOUNT = :Q");
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(values[i].toString());
    q.paramByName("ID").setInteger(i);
    q.open();
    ASSERT_FALSE(q.eof());
    const Decimal* quantity = q.field(0).value().decimalIf();
    ASSERT_NE(quantity, nullptr);
    EXPECT_EQ(quantity->scale, 4);
    EXPECT_EQ(*quantity, values[i]);
    const Decimal* ratio = q.field(1).value().decimalIf();
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->unscaled, 13);
    EXPECT_EQ(ratio->scale, 2);
    // AMOUNT has no declared scale and returns each value unchanged.
    EXPECT_EQ(q.field(2).value(), Variant(values[i]));
    q.close();
    // A decimal parameter finds the row that holds its value.
    match.paramByName("Q").setValue(Variant(values[i]));
    match.open();
    ASSERT_FALSE(match.eof());
    EXPECT_EQ(match.field(0).asInteger(), i);
    match.next();
    EXPECT_TRUE(match.eof());
    match.close();
  }
  // The same value with more places finds it too.
  match.paramByName("Q").setValue(Variant(Decimal{1234567890123456780, 5}));
  match.open();
  ASSERT_FALSE(match.eof());
  EXPECT_EQ(match.field(0).asInteger(), 0);
}

// AT must return each time exactly as written, including the part below the millisecond. DAY keeps
// the time down to the second and drops any fraction.
TEST_F(OracleStandIn, TimeStampsKeepTheTenThousandthOfASecondAndDatesNoFraction) {
  DefineOracleTable(file_, "CREATE TABLE STAMPS (ID NUMBER(10), AT TIMESTAMP, DAY DATE)");
  const DateTime times[] = {
      DateTime::FromParts(2023, 3, 14, 15, 9, 26, 123, 4),
      DateTime::FromParts(2023, 3, 14, 15, 9, 26, 999, 9),
      DateTime::FromParts(1899, 12, 29, 23, 59, 59, 0, 1),  // before the day-number epoch
  };
  Query ins(*conn_);
  ins.setSql("INSERT INTO STAMPS VALUES (:ID, :AT, :DAY)");
  for (int i = 0; i < 3; ++i) {
    ins.paramByName("ID").setInteger(i);
    ins.paramByName("AT").setDateTime(times[i]);
    ins.paramByName("DAY").setDateTime(times[i]);
    ins.execSql();
  }
  Query q(*conn_);
  q.setSql("SELECT AT, DAY FROM STAMPS ORDER BY ID");
  q.open();
  for (const DateTime& t : times) {
    SCOPED_TRACE(t.toString());
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field(0).value().toDateTime(), t);
    const DateTime::Parts p = t.parts();
    EXPECT_EQ(q.field(1).value().toDateTime(),
              DateTime::FromParts(p.year, p.month, p.day, p.hour, p.minute, p.second));
    q.next();
  }
}

}  // namespace
}  // namespace movrano::db
