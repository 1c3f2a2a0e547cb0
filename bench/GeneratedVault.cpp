/*
 * Fills a sample vault with the benchmark's generated data. FillGeneratedVault inserts the two
 * folder trees, then runs the server-side fill blocks and the long-value updates in one
 * transaction, and then creates an empty file on disk for every data file row. The fill blocks
 * read the folder tables and rows made by earlier blocks, so the trees must exist first and the
 * blocks must run in list order. PlanRows sums the row counts of the Solo Vault plan's source
 * statements.
 */
#include "GeneratedVault.h"

#include <filesystem>
#include <fstream>

#include "db/Query.h"
#include "engine/CopyPlans.h"
#include "statements/uSQLManager.h"
#include "statements/uSQLUtils.h"
#include "support/vaults/FolderTree.h"

namespace movrano::bench {

using testing::SampleVault;

namespace {

// Carries its own SQL quotes, so it is pasted into the statements as a literal.
constexpr const char* kUser = "'a3f1c2d4-5b6e-4f70-8a91-b2c3d4e5f601'";
constexpr int kLongValues = 12;

// Returns SQL text, not a value: wherever it is concatenated, the server evaluates GEN_UUID for
// each row, so every inserted row gets its own braced GUID.
std::string NewGuid() {
  return "'{' || UUID_TO_CHAR(GEN_UUID()) || '}'";
}

// The rest of the vault, made by the server below the generated folders:
// per folder two parameters, three items and one access row; per data
// folder four files; per item two revisions, each with one parameter.
std::vector<std::string> FillStatements() {
  const std::string g = NewGuid();
  const std::string u = kUser;
  // Order matters: content types come first because the file and item blocks pick one, and items
  // come before revisions. A pick uses SKIP MOD(N, 10), so N = 13 takes the fourth type by HRID.
  // The DF-, IT- and IR- HRIDs count from 1 across the whole table, which AddLongValues relies on.
  // Revisions get REVISIONID A and B from ASCII_CHAR(65 + K).
  return {
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 10) DO BEGIN "
      "INSERT INTO TLU_CONTENTTYPE (GUID, HRID, NAME, FILEEXTENSIONS, MIMETYPE, CREATEDAT, "
      "CREATEDBYGUID, LASTMODIFIEDAT) VALUES (" +
          g +
          ", 'CT-' || :I, 'Type ' || :I, '.t' || :I, 'application/x-t' || :I, "
          "CURRENT_TIMESTAMP, " +
          u +
          ", CURRENT_TIMESTAMP); "
          "INSERT INTO TLU_FOLDERTYPE (GUID, HRID, NAME, CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) "
          "VALUES (" +
          g + ", 'FT-' || :I, 'Folder type ' || :I, CURRENT_TIMESTAMP, " + u +
          ", CURRENT_TIMESTAMP); I = I + 1; END END",
      "EXECUTE BLOCK AS DECLARE F VARCHAR(40); BEGIN FOR SELECT GUID FROM TLU_FOLDER INTO :F DO "
      "BEGIN "
      "INSERT INTO TLU_FOLDERPARAMETER (GUID, FOLDERGUID, PARAMETERNAME, PARAMETERVALUE, "
      "CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) VALUES (" +
          g + ", :F, 'Owner', 'Design office', CURRENT_TIMESTAMP, " + u +
          ", CURRENT_TIMESTAMP); "
          "INSERT INTO TLU_FOLDERPARAMETER (GUID, FOLDERGUID, PARAMETERNAME, PARAMETERVALUE, "
          "CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) VALUES (" +
          g + ", :F, 'Project', 'Project ' || :F, CURRENT_TIMESTAMP, " + u +
          ", CURRENT_TIMESTAMP); "
          "INSERT INTO ACLDATA (OBJECTGUID, SCOPETYPE, USERSCOPE, PERMISSIONS, ISINHERITED, "
          "CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) VALUES (:F, 0, '', 1, 0, CURRENT_TIMESTAMP, " +
          u + ", CURRENT_TIMESTAMP); END END",
      "EXECUTE BLOCK AS DECLARE D VARCHAR(40); DECLARE CT VARCHAR(40); DECLARE N INTEGER = 0; "
      "DECLARE K INTEGER; BEGIN FOR SELECT GUID FROM TLU_DATAFOLDER INTO :D DO BEGIN "
      "K = 0; WHILE (K < 4) DO BEGIN N = N + 1; "
      "SELECT FIRST 1 SKIP (MOD(:N, 10)) GUID FROM TLU_CONTENTTYPE ORDER BY HRID INTO :CT; "
      "INSERT INTO TLU_DATAFILE (GUID, HRID, DATAFOLDERGUID, CONTENTTYPEGUID, FILENAME, FILESIZE, "
      "CHECKSUM, CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) VALUES (" +
          g +
          ", 'DF-' || :N, :D, :CT, 'File ' || :N || '.dat', 1000 + :N, "
          "'0123456789abcdef0123456789abcdef01234567', CURRENT_TIMESTAMP, " +
          u + ", CURRENT_TIMESTAMP); K = K + 1; END END END",
      "EXECUTE BLOCK AS DECLARE F VARCHAR(40); DECLARE CT VARCHAR(40); DECLARE N INTEGER = 0; "
      "DECLARE K INTEGER; BEGIN FOR SELECT GUID FROM TLU_FOLDER INTO :F DO BEGIN "
      "K = 0; WHILE (K < 3) DO BEGIN N = N + 1; "
      "SELECT FIRST 1 SKIP (MOD(:N, 10)) GUID FROM TLU_CONTENTTYPE ORDER BY HRID INTO :CT; "
      "INSERT INTO TLU_ITEM (GUID, HRID, FOLDERGUID, CONTENTTYPEGUID, DESCRIPTION, "
      "SHARINGCONTROL, CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) VALUES (" +
          g +
          ", 'IT-' || :N, :F, :CT, 'Item ' || :N || ' of the generated vault', 0, "
          "CURRENT_TIMESTAMP, " +
          u + ", CURRENT_TIMESTAMP); K = K + 1; END END END",
      "EXECUTE BLOCK AS DECLARE I VARCHAR(40); DECLARE R VARCHAR(40); DECLARE N INTEGER = 0; "
      "DECLARE K INTEGER; BEGIN FOR SELECT GUID FROM TLU_ITEM INTO :I DO BEGIN "
      "K = 0; WHILE (K < 2) DO BEGIN N = N + 1; R = " +
          g +
          "; "
          "INSERT INTO TLU_ITEMREVISION (GUID, HRID, ITEMGUID, REVISIONID, DESCRIPTION, "
          "CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) VALUES (:R, 'IR-' || :N, :I, "
          "ASCII_CHAR(65 + :K), 'Revision ' || :N, CURRENT_TIMESTAMP, " +
          u +
          ", CURRENT_TIMESTAMP); "
          "INSERT INTO TLU_ITEMREVISIONPARAMETER (GUID, ITEMREVISIONGUID, PARAMETERNAME, "
          "PARAMETERVALUE, CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT) VALUES (" +
          g + ", :R, 'Weight', :N || ' g', CURRENT_TIMESTAMP, " + u +
          ", CURRENT_TIMESTAMP); K = K + 1; END END END",
  };
}

// A text of multi-byte characters and a binary value with every byte
// value, zero bytes too, both well over what a VARCHAR carries.
std::string LongText(int n) {
  std::string text = "Long note " + std::to_string(n) + ": ";
  // The loop tests size(), which counts bytes; the repeated phrase holds multi-byte characters, so
  // the text ends a little past 40,000 bytes with fewer characters than that.
  while (text.size() < 40000)
    text += "Prüfmaß für Gehäuse – ";
  return text;
}

db::Bytes LongBinary(int n) {
  db::Bytes bytes(48000 + n);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + n);
  return bytes;
}

void AddLongValues(db::Connection& c, int folders, LongValues where) {
  // Each folder has three items of two revisions, each data folder four files.
  const int revisions = folders * 6;
  const int files = folders * 4;
  db::Query text(c);
  // Both queries are prepared once and rerun with new parameters on each pass.
  text.setSql(where == LongValues::Apart
                  ? "UPDATE TLU_ITEMREVISION SET COMMENTS = :V WHERE HRID = :H"
                  : "UPDATE TLU_ITEMREVISION SET DESCRIPTION = :V WHERE HRID = :H");
  db::Query binary(c);
  binary.setSql("UPDATE TLU_DATAFILE SET PREVIEW = :V WHERE HRID = :H");
  for (int i = 1; i <= kLongValues; ++i) {
    // Spread over each table.
    text.paramByName("H").setText("IR-" + std::to_string(i * revisions / (kLongValues + 1)));
    text.paramByName("V").setText(LongText(i));
    text.execSql();
    binary.paramByName("H").setText("DF-" + std::to_string(i * files / (kLongValues + 1)));
    binary.paramByName("V").setBlob(LongBinary(i));
    binary.execSql();
  }
}

// An empty file for every data file row, where the storage keeps it: a
// migration checks that each one is there.
void AddDataFiles(const SampleVault& vault) {
  namespace fs = std::filesystem;
  auto c = vault.connect();
  const std::unique_ptr<db::Query> files = CreateQuery(*c, "sql_dest_datafile_paths");
  const fs::path storage = vault.fileStorageFolder();
  for (files->open(); !files->eof(); files->next()) {
    // Field 0 is the path below the storage folder and field 1 is the file name;
    // create_directories does nothing for a folder that already exists.
    const fs::path folder = storage / files->field(0).asString();
    fs::create_directories(folder);
    // The temporary stream creates the file empty, or truncates one already there, and closes at
    // once.
    std::ofstream(folder / files->field(1).asString());
  }
}

}  // namespace

void FillGeneratedVault(const SampleVault& vault, int folders, LongValues longValues) {
  {
    auto c = vault.connect();
    InsertFolderTree(*c, testing::kFolders, testing::RealisticFolderTree(folders, 1));
    InsertFolderTree(*c, testing::kDataFolders, testing::RealisticFolderTree(folders, 2));
    // The trees go in before the transaction starts because the fill blocks select from both
    // folder tables.
    c->startTransaction();
    for (const std::string& sql : FillStatements())
      c->executeDirect(sql);
    AddLongValues(*c, folders, longValues);
    c->commit();
  }
  AddDataFiles(vault);
}

long PlanRows(const SampleVault& vault) {
  auto c = vault.connect();
  long rows = 0;
  for (const TCopyStep& step : SoloCopyPlan()) {
    db::Query q(*c);
    // Wraps each source statement as a derived table, so its own joins and ordering stay
    // untouched, and adds up the counts.
    q.setSql(std::string("SELECT COUNT(*) FROM (") + SQLManager().FindSQL(step.source) + ")");
    q.open();
    rows += q.field(0).asInteger();
  }
  return rows;
}

}  // namespace movrano::bench
