// Outpost vault migrations end to end: real Outpost and destination vaults,
// the loopback identity service, the Outpost service double.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>

#include "db/Query.h"
#include "engine/EngineHarness.h"
#include "engine/VaultMigrationManager.h"
#include "services/IDS.h"
#include "support/platform/FileSystemFaults.h"
#include "support/services/FakeIdentityService.h"
#include "support/vaults/PlanTables.h"
#include "support/vaults/SampleVault.h"
#include "support/vaults/TableDump.h"

namespace movrano::testing {
namespace {

using M = TMigrationMode;

// Runs whole Outpost vault migrations against both destination editions and checks three things:
// the log lines, the requests the loopback identity service received and the rows in the
// destination. The Outpost fixture marks the platform's Outpost service as running, gives the
// identity service one account and three users, and builds a source Outpost vault. dest() creates
// the destination on first use, and request() assembles the RunRequest from these parts. Each test
// may arrange paging or a scripted answer on the identity server, then calls RunMigration, finds
// log lines by index and queries the destination through Rows.
// expectRunEndsWithDestinationUnchanged is the shared check for runs that must abort, and
// OutpostAsRoot adds only a root check in front of the same setup.
std::vector<std::vector<std::string>> Rows(db::Connection& c, const std::string& sql) {
  db::Query q(c);
  q.setSql(sql);
  q.open();
  std::vector<std::vector<std::string>> rows;
  // Every field is read with asString, so even counts come back as text, e.g. select count(*)
  // yields {{"3"}}.
  for (; !q.eof(); q.next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.fieldCount(); ++i)
      row.push_back(q.field(i).asString());
    rows.push_back(row);
  }
  return rows;
}

// A users answer written by hand, as a service may send it.
std::string UsersAnswer(const std::string& records, const std::string& declaration = "",
                        const std::string& multiRefs = "") {
  // The declaration goes in front of the envelope. Multi-reference values go inside Body, after
  // the response element. The answer sets Done to true with an empty RecordLocator, so it reads as
  // one finished page, and the records are pasted in verbatim.
  return declaration +
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
         "<SOAP-ENV:Body><QueryUsersDetailsResponse xmlns='" +
         std::string(kTavrinServicesNamespace) +
         "'><return><Done>true</Done><RecordLocator/><Records>" + records +
         "</Records></return></QueryUsersDetailsResponse>" + multiRefs +
         "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

class Outpost : public ::testing::TestWithParam<M> {
 protected:
  void SetUp() override {
    // Registers the IDS types before any run.
    RegisterIDSTypes();
    // The service starts as Running, so tests can check that a run leaves it running again,
    // whether the run succeeded or failed.
    platform_.services->addService(kOutpostServiceName, {ServiceState::Running});
    // The session and account ids given here are what the tests expect in the SessionID header and
    // in the query's accountId.
    identity_.AddAccount({"engineer@tavrin.example", "correct horse", "SESSION-9", "ACC-9", "U-9"});
    // The duplicate "phone" key differs only in case. The first test expects PHONE to hold the
    // first value, "+49 30 1234".
    const auto& guids = SampleUserGuids();
    // The first two share a group; the second is twice in it; the last
    // referenced user is unknown to the service.
    identity_.AddUser({guids[0],
                       "ACC-9",
                       "alice.meyer",
                       "Alice",
                       "Meyer",
                       "alice@example.com",
                       {{"Phone", "+49 30 1234"}, {"phone", "ignored"}, {"Salutation", "Dr."}},
                       {{{"Name", "Engineers"}, {"GroupId", "{G-1}"}, {"AccountId", "ACC-9"}}}});
    // One Engineers membership plus these three gives four in all. The first test expects four
    // membership rows with four distinct GUIDs, so the repeated membership is not merged.
    identity_.AddUser({guids[1],
                       "ACC-9",
                       "juergen.weiss",
                       "Jürgen",
                       "Weiß",
                       "jw@example.com",
                       {},
                       {{{"Name", "Engineers"}, {"GroupId", "{G-1}"}, {"AccountId", "ACC-9"}},
                        {{"Name", "Engineers"}, {"GroupId", "{G-1}"}, {"AccountId", "ACC-9"}},
                        {{"Name", "Review Board"}, {"GroupId", "{G-2}"}, {"AccountId", "ACC-9"}}}});
    // A user with no parameters and no groups is still written, with empty PHONE and SALUTATION.
    identity_.AddUser(
        {guids[2], "ACC-9", "sofia.nunez", "Sofía", "Núñez", "sofia@example.com", {}, {}});
  }

  SampleVault& dest() {
    // The destination is built lazily and kept until reset. mmOutpostToSVS gets a Solo vault and
    // the other mode a Server vault, both freshly installed.
    if (!dest_) {
      dest_ = std::make_unique<SampleVault>(
          GetParam() == M::mmOutpostToSVS ? VaultEdition::Solo : VaultEdition::Server,
          FreshInstall());
    }
    return *dest_;
  }

  // Calling request() also creates the destination through dest(), if it does not exist yet.
  RunRequest request() {
    RunRequest r;
    r.MigrationMode = GetParam();
    r.SourceDatabaseFile = source_.databaseFile();
    r.SourceFileRepositoryPath = source_.fileStorageFolder();
    r.DestVaultPath = dest().vaultFolder();
    r.IDSService = GetIDSPort(false, identity_.Url());
    return r;
  }

  // A run whose identity service fails as arranged: it ends with the error
  // (its line starts with errorStart) and "Import aborted", never with the
  // success line, leaves a fresh destination as it was and the Outpost
  // service running.
  struct IdentityFailure {
    // Used only as the trace label, so a failing check names its case.
    const char* name;
    // Applied to the loopback server just before the run, so its scripted answer meets that run's
    // users query.
    std::function<void(LoopbackSoapServer&)> arrange;
    // Checked as a prefix of the second-to-last log line.
    std::string errorStart;
  };
  void expectRunEndsWithDestinationUnchanged(const IdentityFailure& c) {
    SCOPED_TRACE(c.name);
    // Dropping the destination gives each case in a loop its own fresh vault, so one case's run
    // cannot affect the next case's snapshot.
    dest_.reset();
    const DatabaseRows before = DumpTables(*dest().connect());
    c.arrange(identity_.Server());
    const RunResult run = RunMigration(request());
    ASSERT_GE(run.lines.size(), 2u);
    // rfind with position 0 only matches at the start, so this is a prefix test.
    EXPECT_EQ(run.lines[run.lines.size() - 2].rfind(c.errorStart, 0), 0u)
        << run.lines[run.lines.size() - 2];
    EXPECT_EQ(run.lines.back(), "Import aborted");
    EXPECT_EQ(run.indexOf("Migration succesfully finished"), -1);
    EXPECT_EQ(DumpTables(*dest().connect()), before);
    EXPECT_EQ(platform_.services->state(kOutpostServiceName), ServiceState::Running);
  }

  TestPlatform platform_;
  DeployedStatements statements_;
  FakeIdentityService identity_;
  // Built when the fixture is constructed, before SetUp runs.
  SampleVault source_{VaultEdition::Outpost};
  std::unique_ptr<SampleVault> dest_;
};

TEST_P(Outpost, CopiesTheRowsAndWritesTheReferencedUsersGroupsAndMemberships) {
  const RunResult run = RunMigration(request());
  ASSERT_TRUE(run.succeeded()) << ::testing::PrintToString(run.lines);
  EXPECT_EQ(run.copyCaptions(), OutpostCopyCaptions());
  const auto& guids = SampleUserGuids();
  // guids[3] is referenced by the source vault but unknown to the service. The test checks that
  // its message comes after "Start copy ACLPublic" begins and before "Saving users".
  const int missing = run.indexOf("User " + guids[3] + " not found in IDS");
  const int users = run.indexOf("Saving users");
  const int groups = run.indexOf("Saving groups");
  const int started = run.indexOf("Outpost Vault service started TavrinOutpostVaultService");
  EXPECT_GT(missing, run.indexOf("Start copy ACLPublic"));
  EXPECT_LT(missing, users);
  // Groups are saved directly after users, and both happen before the Outpost service is started
  // again.
  EXPECT_EQ(groups, users + 1);
  EXPECT_LT(groups, started);
  // One stop request plus a final Running state means the service was stopped once and then
  // restarted.
  EXPECT_EQ(platform_.services->calls(kOutpostServiceName).stopRequests, 1);
  EXPECT_EQ(platform_.services->state(kOutpostServiceName), ServiceState::Running);

  // One query for every collected GUID, with the session headers in order.
  ASSERT_EQ(identity_.UsersQueries().size(), 1u);
  // Comparing as sets ignores order and repeats. The query still asks for the unknown guids[3].
  const UsersQuery query = identity_.UsersQueries()[0];
  EXPECT_EQ(std::set<std::string>(query.userIds.begin(), query.userIds.end()),
            std::set<std::string>(guids.begin(), guids.end()));
  EXPECT_EQ(query.accountId, "ACC-9");
  // The batch size is sent as the string "100500", not as a number.
  EXPECT_EQ(query.batchSize, "100500");
  EXPECT_FALSE(query.getExtraData);
  // requests[0] is whatever the run sends before the users query. Only the second request is
  // checked.
  const auto requests = identity_.Server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].soapAction, "QueryUsersDetails");
  ASSERT_EQ(requests[1].headers.size(), 2u);
  EXPECT_EQ(requests[1].headers[0].name, "SessionID");
  EXPECT_EQ(requests[1].headers[0].text, "SESSION-9");
  EXPECT_EQ(requests[1].headers[1].name, "APIVersion");
  EXPECT_EQ(requests[1].headers[1].text, "2.0");

  auto src = source_.connect();
  auto dst = dest().connect();
  // AsCopied turns the source dump into the form the copied tables are expected to have.
  const auto expected = AsCopied(DumpTables(*src, OutpostPlainTables()));
  const auto copied = DumpTables(*dst, OutpostPlainTables());
  for (const auto& table : OutpostPlainTables()) {
    SCOPED_TRACE(table);
    EXPECT_EQ(copied.at(table), expected.at(table));
  }

  // Four GUIDs are asked for but only three rows come back, because the user the service does not
  // know is not written. The three rows share the same PASSWORD value and the default
  // organisation.
  EXPECT_EQ(Rows(*dst,
                 "select GUID, USERNAME, FIRSTNAME, PHONE, FAX, SALUTATION, PASSWORD, "
                 "ORGANISATIONGUID, ACTIVE from IDS_USER where GUID in ('" +
                     guids[0] + "', '" + guids[1] + "', '" + guids[2] + "', '" + guids[3] +
                     "') order by USERNAME"),
            (std::vector<std::vector<std::string>>{
                {guids[0], "alice.meyer", "Alice", "+49 30 1234", "", "Dr.",
                 "5f0c9e27b1d4a8363e2f71c0ad94b58e", DefaultOrganisationGUID, "1"},
                {guids[1], "juergen.weiss", "Jürgen", "", "", "",
                 "5f0c9e27b1d4a8363e2f71c0ad94b58e", DefaultOrganisationGUID, "1"},
                {guids[2], "sofia.nunez", "Sofía", "", "", "", "5f0c9e27b1d4a8363e2f71c0ad94b58e",
                 DefaultOrganisationGUID, "1"}}));
  const auto memberships =
      Rows(*dst,
           "select GUID, GROUPGUID, USERGUID, NAME, ORGANISATIONGUID from IDS_GROUPMEMBERSHIP "
           "where GROUPGUID in ('{G-1}', '{G-2}') order by USERGUID, NAME");
  // Alice's one membership plus Jürgen's three gives four rows.
  ASSERT_EQ(memberships.size(), 4u);
  std::set<std::string> membershipGuids;
  for (const auto& m : memberships) {
    membershipGuids.insert(m[0]);
    // 38 is the length of a GUID in braces: 36 characters plus two braces.
    EXPECT_EQ(m[0].size(), 38u);
    EXPECT_EQ(m[4], DefaultOrganisationGUID);
  }
  // Every membership row got its own new GUID, the repeated one included.
  EXPECT_EQ(membershipGuids.size(), 4u);
  // Each group is written once, even though Engineers is listed three times across the users.
  EXPECT_EQ(Rows(*dst,
                 "select GUID, NAME, ORGANISATIONGUID, ACTIVE from IDS_GROUP where GUID in "
                 "('{G-1}', '{G-2}') order by GUID"),
            (std::vector<std::vector<std::string>>{
                {"{G-1}", "Engineers", DefaultOrganisationGUID, "1"},
                {"{G-2}", "Review Board", DefaultOrganisationGUID, "1"}}));
  // Organisation-scoped rights now name the destination's organisation.
  EXPECT_TRUE(Rows(*dst, std::string("select USERSCOPE from ACLDATA where SCOPETYPE = 3 and ") +
                             "USERSCOPE <> '" + DefaultOrganisationGUID + "'")
                  .empty());
}

TEST_P(Outpost, IdentityFailuresEndTheRunWithTheDestinationUnchanged) {
  const IdentityFailure cases[] = {
      {"fault",
       [](LoopbackSoapServer& s) {
         // A SOAP fault's message appears in the log after the exception class name.
         s.FailNext("QueryUsersDetails", Failure::Fault("Session expired"));
       },
       "ERROR - ERemotableException Session expired"},
      {"malformed",
       [](LoopbackSoapServer& s) {
         s.FailNext("QueryUsersDetails", Failure::Raw(200, "<not-soap"));
       },
       "ERROR - ESOAPMessageError "},
      {"http status",
       [](LoopbackSoapServer& s) { s.FailNext("QueryUsersDetails", Failure::Raw(503, "busy")); },
       "ERROR - ESOAPHTTPException "},
      {"reference to nothing",
       [](LoopbackSoapServer& s) {
         // The record points at #u0, but no multiRef with that id is added.
         s.FailNext("QueryUsersDetails", Failure::Raw(200, UsersAnswer("<IDS_User href='#u0'/>")));
       },
       "ERROR - ESOAPMessageError The response refers to #u0, which it does not hold"},
      {"user without its key",
       [](LoopbackSoapServer& s) {
         // A user that has a UserName but no UserId. The error names the user by UserName.
         s.FailNext("QueryUsersDetails",
                    Failure::Raw(200, UsersAnswer("<IDS_User><UserName>ghost</UserName>"
                                                  "<Parameters><Records/></Parameters>"
                                                  "<Groups><Records/></Groups></IDS_User>")));
       },
       "ERROR - EMovrano The identity service sent the user \"ghost\" without its UserId."},
      {"membership without its key",
       [](LoopbackSoapServer& s) {
         // The group's parameter list has only Name, so the membership lacks its GroupId key.
         s.FailNext(
             "QueryUsersDetails",
             Failure::Raw(200, UsersAnswer("<IDS_User><UserId>" + SampleUserGuids()[0] +
                                           "</UserId><UserName>alice</UserName><Parameters>"
                                           "<Records/></Parameters><Groups><Records>"
                                           "<IDS_Parameters><Records><IDS_Parameter><Name>Name"
                                           "</Name><Value>Engineers</Value></IDS_Parameter>"
                                           "</Records></IDS_Parameters></Records></Groups>"
                                           "</IDS_User>")));
       },
       "ERROR - EMovrano The identity service sent a membership of the user " +
           SampleUserGuids()[0] + " without its GroupId."},
      {"unknown encoding",
       [](LoopbackSoapServer& s) {
         // Empty records, but the declaration names an encoding the reader must refuse.
         s.FailNext(
             "QueryUsersDetails",
             Failure::Raw(200, UsersAnswer("", "<?xml version='1.0' encoding='x-klingon'?>")));
       },
       "ERROR - ESOAPMessageError The response's encoding x-klingon cannot be decoded"},
  };
  // Each case runs a full migration against its own fresh destination.
  for (const IdentityFailure& c : cases)
    expectRunEndsWithDestinationUnchanged(c);
}

TEST_P(Outpost, PagingThatCannotEndEndsTheRunInsteadOfAskingForEver) {
  const IdentityFailure cases[] = {
      {"repeating record locator",
       [this](LoopbackSoapServer&) {
         // Every page carries the same locator, so the run must stop at the first repeat, page-1,
         // instead of asking again.
         identity_.PageUsers({1, UsersPaging::Locator::Repeating});
       },
       "ERROR - ESOAPMessageError The identity service answered QueryUsersDetails with the "
       "RecordLocator page-1, which was already sent"},
      {"more pages without a record locator",
       [this](LoopbackSoapServer&) {
         // More pages are announced, but no locator is given to request them with.
         identity_.PageUsers({1, UsersPaging::Locator::Empty});
       },
       "ERROR - ESOAPMessageError The identity service announced more QueryUsersDetails pages "
       "without a RecordLocator"},
  };
  for (const IdentityFailure& c : cases)
    expectRunEndsWithDestinationUnchanged(c);
}

TEST_P(Outpost, UsersAnsweredInPagesAllArriveWithTheirMemberships) {
  // The test expects three queries, one per known user, with locators "", "page-1" and "page-2".
  identity_.PageUsers({1});
  const RunResult run = RunMigration(request());
  ASSERT_TRUE(run.succeeded()) << ::testing::PrintToString(run.lines);
  const auto& guids = SampleUserGuids();
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(run.indexOf("User " + guids[i] + " not found in IDS"), -1) << guids[i];
  // Paging must not lose the unknown user's report either.
  EXPECT_GE(run.indexOf("User " + guids[3] + " not found in IDS"), 0);

  // Three pages, each the same query with the session headers and the
  // locator of the page before.
  const std::vector<UsersQuery> queries = identity_.UsersQueries();
  ASSERT_EQ(queries.size(), 3u);
  const std::vector<std::string> locators = {"", "page-1", "page-2"};
  const auto requests = identity_.Server().Requests();
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(queries[i].recordLocator, locators[i]);
    // Later pages repeat the first page's user list; only the locator changes.
    EXPECT_EQ(queries[i].userIds, queries[0].userIds);
    EXPECT_EQ(queries[i].accountId, "ACC-9");
    EXPECT_EQ(queries[i].batchSize, "100500");
    // The offset of one skips the request sent before the first users query.
    const ReceivedRequest& r = requests.at(i + 1);
    ASSERT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[0].name + "=" + r.headers[0].text, "SessionID=SESSION-9");
    EXPECT_EQ(r.headers[1].name + "=" + r.headers[1].text, "APIVersion=2.0");
  }

  auto dst = dest().connect();
  EXPECT_EQ(Rows(*dst, "select count(*) from IDS_USER where GUID in ('" + guids[0] + "', '" +
                           guids[1] + "', '" + guids[2] + "')"),
            (std::vector<std::vector<std::string>>{{"3"}}));
  EXPECT_EQ(
      Rows(*dst, "select count(*) from IDS_GROUPMEMBERSHIP where GROUPGUID in ('{G-1}', '{G-2}')"),
      (std::vector<std::vector<std::string>>{{"4"}}));
  EXPECT_EQ(Rows(*dst, "select GUID from IDS_GROUP where GUID in ('{G-1}', '{G-2}') order by GUID"),
            (std::vector<std::vector<std::string>>{{"{G-1}"}, {"{G-2}"}}));
}

TEST_P(Outpost, AnAnswerInASingleByteEncodingIsReadAsSent) {
  const std::string& guid = SampleUserGuids()[1];
  // FailNext with status 200 replaces the next answer with this hand-written success, so it is not
  // a failure here.
  identity_.Server().FailNext(
      "QueryUsersDetails",
      Failure::Raw(200, UsersAnswer("<IDS_User><UserId>" + guid +
                                        "</UserId><UserName>juergen.weiss</UserName>"
                                        "<FirstName>J\xFCrgen</FirstName><LastName>   </LastName>"
                                        "<Parameters><Records/></Parameters>"
                                        "<Groups><Records/></Groups></IDS_User>",
                                    "<?xml version='1.0' encoding='windows-1252'?>")));
  const RunResult run = RunMigration(request());
  ASSERT_TRUE(run.succeeded()) << ::testing::PrintToString(run.lines);
  EXPECT_EQ(Rows(*dest().connect(),
                 "select USERNAME, FIRSTNAME, LASTNAME from IDS_USER where GUID = '" + guid + "'"),
            (std::vector<std::vector<std::string>>{{"juergen.weiss", "Jürgen", "   "}}));
}

TEST_P(Outpost, UsersSentAsMultiReferenceValuesAreWrittenWithTheirMemberships) {
  const auto& guids = SampleUserGuids();
  // Both users point to the same Parameters (#p) and Groups (#g). The groups point on to #m, which
  // holds Engineers with GroupId {G-1}, so each user gets one {G-1} membership.
  identity_.Server().FailNext(
      "QueryUsersDetails",
      Failure::Raw(
          200, UsersAnswer("<IDS_User href='#u0'/><IDS_User href='#u1'/>", "",
                           "<multiRef id='u0'><UserId>" + guids[0] +
                               "</UserId><UserName>alice.meyer</UserName><FirstName>Alice"
                               "</FirstName><Parameters href='#p'/><Groups href='#g'/></multiRef>"
                               "<multiRef id='u1'><UserId>" +
                               guids[1] +
                               "</UserId><UserName>juergen.weiss</UserName><FirstName>J\xC3\xBCrgen"
                               "</FirstName><Parameters href='#p'/><Groups href='#g'/></multiRef>"
                               "<multiRef id='p'><Records/></multiRef>"
                               "<multiRef id='g'><Records><IDS_Parameters href='#m'/></Records>"
                               "</multiRef>"
                               "<multiRef id='m'><Records><IDS_Parameter><Name>Name</Name>"
                               "<Value>Engineers</Value></IDS_Parameter><IDS_Parameter><Name>"
                               "GroupId</Name><Value>{G-1}</Value></IDS_Parameter></Records>"
                               "</multiRef>")));
  const RunResult run = RunMigration(request());
  ASSERT_TRUE(run.succeeded()) << ::testing::PrintToString(run.lines);
  EXPECT_EQ(run.indexOf("User " + guids[0] + " not found in IDS"), -1);
  auto dst = dest().connect();
  EXPECT_EQ(Rows(*dst, "select GUID, USERNAME, FIRSTNAME from IDS_USER where GUID in ('" +
                           guids[0] + "', '" + guids[1] + "') order by USERNAME"),
            (std::vector<std::vector<std::string>>{{guids[0], "alice.meyer", "Alice"},
                                                   {guids[1], "juergen.weiss", "Jürgen"}}));
  // Rows are ordered by USERGUID, so the expected order is the string order of the two GUIDs.
  EXPECT_EQ(Rows(*dst,
                 "select USERGUID from IDS_GROUPMEMBERSHIP where GROUPGUID = '{G-1}' "
                 "order by USERGUID"),
            (std::vector<std::vector<std::string>>{{std::min(guids[0], guids[1])},
                                                   {std::max(guids[0], guids[1])}}));
  // The href placeholders must not become users with an empty GUID.
  EXPECT_TRUE(Rows(*dst, "select GUID from IDS_USER where GUID = ''").empty());
}

TEST_P(Outpost, ACancelEndsAUsersQueryInFlightAndTheRunEndsAsCancelled) {
  const DatabaseRows before = DumpTables(*dest().connect());
  // The next users query gets no answer for two minutes.
  identity_.Server().FailNext("QueryUsersDetails", Failure::Stall(std::chrono::minutes(2)));
  RunRequest r = request();
  // The cancel is requested once the server has received the users query, so the cancel hits a
  // query still waiting for its answer.
  r.terminateWhen = [&] { return identity_.Server().CountOf("QueryUsersDetails") > 0; };
  // Far below the stall: a cancel that does not reach the query fails.
  r.overdueAfter = std::chrono::seconds(10);
  r.onOverdue = [&] {
    ADD_FAILURE() << "the users query still waits for its answer 10 s after the cancel";
    // Stopping the server frees the waiting query, so a missed cancel fails the test quickly
    // instead of hanging it.
    identity_.Server().Stop();
  };
  const RunResult run = RunMigration(r);
  ASSERT_GE(run.lines.size(), 2u);
  // The last thing logged before the abort is the service restart, so the service comes back even
  // when the run is cancelled.
  EXPECT_EQ(run.lines[run.lines.size() - 2],
            "Outpost Vault service started TavrinOutpostVaultService");
  EXPECT_EQ(run.lines.back(), "ERROR - EMovrano Abort");
  // A cancelled run reports "ERROR - EMovrano Abort" instead of the "Import aborted" line.
  EXPECT_EQ(run.indexOf("Import aborted"), -1);
  EXPECT_EQ(run.indexOf("Saving users"), -1);
  EXPECT_EQ(platform_.services->state(kOutpostServiceName), ServiceState::Running);
  EXPECT_EQ(DumpTables(*dest().connect()), before);
  identity_.Server().Stop();  // releases the stalled answer
}

// Tests that need root, skipped without it.
class OutpostAsRoot : public Outpost {
 protected:
  void SetUp() override {
    // The skip comes before the base SetUp, so nothing is arranged for a skipped test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    Outpost::SetUp();
  }
};

TEST_P(OutpostAsRoot, AReadOnlyFileStorageEndsTheRunBeforeAnyRowIsWritten) {
  // The parent folder of the destination file storage is the one mounted read-only.
  const std::filesystem::path store =
      std::filesystem::path(dest().fileStorageFolder()).parent_path();
  const auto readOnly = MountReadOnly(store);
  // An empty result means the mount failed, so the test is skipped instead of failed.
  if (!readOnly) GTEST_SKIP() << "cannot mount read-only";
  const DatabaseRows before = DumpTables(*dest().connect());
  // Counts every entry under the source storage. The error is expected to report that all of them
  // were left uncopied.
  const auto entries =
      std::distance(std::filesystem::recursive_directory_iterator(source_.fileStorageFolder()), {});

  const RunResult run = RunMigration(request());
  // At least the error line, "Import aborted" and one earlier line.
  ASSERT_GE(run.lines.size(), 3u);
  const std::string error = run.lines[run.lines.size() - 2];
  EXPECT_EQ(error.rfind("ERROR - EMovrano Could not copy \"" + source_.fileStorageFolder(), 0), 0u)
      << error;
  const std::string end = "\" into the file storage: Read-only file system (entries not copied: " +
                          std::to_string(entries) + ")";
  EXPECT_TRUE(error.ends_with(end)) << error;
  EXPECT_EQ(run.lines.back(), "Import aborted");
  EXPECT_EQ(run.indexOf("File storage copying finished"), -1);
  // The file storage copy comes before any table copy, so no copy caption may appear.
  EXPECT_TRUE(run.copyCaptions().empty());
  EXPECT_EQ(platform_.services->state(kOutpostServiceName), ServiceState::Running);
  EXPECT_EQ(DumpTables(*dest().connect()), before);
}

TEST_P(Outpost, AnUnreachableServiceEndsTheRunAtTheLogin) {
  // The request is built while the server is still up. Stopping it leaves the identity URL with no
  // answer.
  RunRequest r = request();
  identity_.Server().Stop();
  const RunResult run = RunMigration(r);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2].rfind("ERROR - ESOAPHTTPException ", 0), 0u)
      << run.lines[run.lines.size() - 2];
  // Zero opens shows the run failed before it touched the Outpost service.
  EXPECT_EQ(platform_.services->calls(kOutpostServiceName).opens, 0);
}

// Every test runs once for each destination mode.
const auto kBothDestinations = ::testing::Values(M::mmOutpostToTVS, M::mmOutpostToSVS);
std::string ModeName(const ::testing::TestParamInfo<M>& info) {
  // Tests are named after the migration mode instead of an index.
  return MigrationModeName(info.param);
}
INSTANTIATE_TEST_SUITE_P(BothDestinations, Outpost, kBothDestinations, ModeName);
// The root suite uses the same two modes and names, so its skip applies to each mode separately.
INSTANTIATE_TEST_SUITE_P(BothDestinations, OutpostAsRoot, kBothDestinations, ModeName);

}  // namespace
}  // namespace movrano::testing
