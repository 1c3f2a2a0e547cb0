// The run driver through the worker: preconditions and their refusals per
// mode, the destination lookup, the identity login and the Outpost service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/EngineHarness.h"
#include "engine/VaultMigrationManager.h"
#include "services/IDS.h"
#include "support/platform/TempDir.h"
#include "support/services/FakeIdentityService.h"
#include "support/vaults/SampleVault.h"

namespace movrano::testing {
namespace {

using M = TMigrationMode;

// Every migration mode. The refusal tests loop over it, so each precondition is checked once per
// mode. The destination test skips the Oracle mode.
constexpr M kAllModes[] = {
    M::mmOutpostToTVS,     M::mmOutpostToSVS,           M::mmSVSToTVS,
    M::mmUpdateTVSCatalog, M::mmTVSFirebirdToTVSOracle, M::mmSVSToTVSOffline};

// These are the two lines every run logs before any check: the start line, then the tool version
// followed by MigrationModeName(mode). Expected logs are this preamble plus each case's own lines.
std::vector<std::string> Preamble(M mode) {
  return {"Start migration",
          std::string("Tool version 1.0.0.0, migration mode ") + MigrationModeName(mode)};
}

// Takes the first vector by value so it can append to it and return it without touching the
// caller's copy.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Tests compare whole log lines, so this text must match the engine's wording character for
// character.
const char* const kNoStatements =
    "ERROR - EMovrano File with sql statements was not loaded. Try restart application with "
    "Movrano.sql file in working folder.";
const char* const kNotAdmin =
    "ERROR - EMovrano Application require administrator rights in Windows to run (for service "
    "management). Try start it with \"Run as Administrator\".";

// Each test gets a fake platform, its own temporary folder and a fake identity service with one
// account. The Outpost service starts Running, so tests can check that a refused run left it that
// way.
class RunDriver : public ::testing::Test {
 protected:
  TestPlatform platform_;
  TempDir folder_;
  FakeIdentityService identity_;

  void SetUp() override {
    RegisterIDSTypes();
    // This is the only account a login can match. SESSION-1 is the session the login test expects
    // to see in the log.
    identity_.AddAccount({"engineer@tavrin.example", "correct horse", "SESSION-1", "ACC-1", "U-1"});
    platform_.services->addService(kOutpostServiceName, {ServiceState::Running});
    // The run locks the folder above its destination: this test's own.
    std::filesystem::create_directory(folder_.str() + "/vault");
  }

  // Builds a request with the mode, the destination folder made in SetUp and the fake identity
  // service's port. Tests then override single fields.
  RunRequest request(M mode) {
    RunRequest r;
    r.MigrationMode = mode;
    r.DestVaultPath = folder_.str() + "/vault";
    r.IDSService = GetIDSPort(false, identity_.Url());
    return r;
  }
};

TEST_F(RunDriver, RefusesMissingStatementsInEveryModeButOracle) {
  // Constructed with false for this test, unlike the default-constructed instances elsewhere,
  // because it expects the statements refusal.
  DeployedStatements none(false);
  for (M mode : kAllModes) {
    SCOPED_TRACE(MigrationModeName(mode));
    const RunResult run = RunMigration(request(mode));
    // The Oracle mode refuses differently. It reports the uninstaller and installer, with their
    // empty paths shown as "()", instead of the statements refusal.
    const std::vector<std::string> expected =
        mode == M::mmTVSFirebirdToTVSOracle
            ? std::vector<std::string>{"Source Vault uninstaller () does not exists.",
                                       "ERROR - EMovrano Destination Vault installer () does not "
                                       "exists.",
                                       "Import aborted"}
            : std::vector<std::string>{kNoStatements, "Import aborted"};
    EXPECT_EQ(run.lines, Concat(Preamble(mode), expected));
    // The worker reports busy first and idle last even when the run aborts.
    EXPECT_EQ(run.events.front(), "busy");
    EXPECT_EQ(run.events.back(), "idle");
  }
  // No mode reached the login, so each refusal here comes before IDS is contacted.
  EXPECT_TRUE(identity_.Logins().empty());
}

TEST_F(RunDriver, RefusesWithoutAdministratorRightsInEveryMode) {
  DeployedStatements statements;
  // With statements deployed, the missing rights are what the run refuses on.
  platform_.rights->admin = false;
  for (M mode : kAllModes) {
    SCOPED_TRACE(MigrationModeName(mode));
    const RunResult run = RunMigration(request(mode));
    EXPECT_EQ(run.lines, Concat(Preamble(mode), {kNotAdmin, "Import aborted"}));
  }
}

// A missing folder is shown with its delimiter; an empty folder text, which
// would name the root once it got one, is refused as given. Both before
// the login and the Outpost service stop.
TEST_F(RunDriver, RefusesAMissingOrEmptyDestinationFolder) {
  DeployedStatements statements;
  const struct {
    std::string given, shown;
  } cases[] = {{folder_.str() + "/missing", folder_.str() + "/missing/"}, {"", ""}};
  for (const auto& c : cases) {
    for (M mode : kAllModes) {
      // This mode is skipped because its refusals differ, as the first test shows.
      if (mode == M::mmTVSFirebirdToTVSOracle) continue;
      SCOPED_TRACE(std::string(MigrationModeName(mode)) + " " + c.given);
      RunRequest r = request(mode);
      r.DestVaultPath = c.given;
      const RunResult run = RunMigration(r);
      EXPECT_EQ(run.lines, Concat(Preamble(mode), {"ERROR - EMovrano Destination Vault folder (" +
                                                       c.shown + ") does not exists.",
                                                   "Import aborted"}));
    }
  }
  EXPECT_TRUE(identity_.Logins().empty());
  // Zero opens means the Outpost service was never opened, and its state stays Running.
  EXPECT_EQ(platform_.services->calls(kOutpostServiceName).opens, 0);
  EXPECT_EQ(platform_.services->state(kOutpostServiceName), ServiceState::Running);
}

TEST_F(RunDriver, VersionTextsAreLoggedDestinationFirst) {
  DeployedStatements statements;
  // Rights are refused so the run stops soon after the version lines. Those lines sit at indexes 2
  // and 3, right after the two preamble lines.
  platform_.rights->admin = false;
  RunRequest r = request(M::mmSVSToTVSOffline);
  r.SourceVersion = "Solo 2.3";
  r.DestVersion = "Server 1.1";
  const RunResult run = RunMigration(r);
  ASSERT_GE(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[2], "Destination version - Server 1.1");
  EXPECT_EQ(run.lines[3], "Source version - Solo 2.3");
}

TEST_F(RunDriver, ARefusedLoginEndsTheRunBeforeTheServiceIsTouched) {
  DeployedStatements statements;
  // These four modes log in. The offline and Oracle modes are left out.
  for (M mode : {M::mmOutpostToTVS, M::mmOutpostToSVS, M::mmSVSToTVS, M::mmUpdateTVSCatalog}) {
    SCOPED_TRACE(MigrationModeName(mode));
    RunRequest r = request(mode);
    // The fake service refuses any password but the account's own.
    r.UserPass = "wrong";
    const RunResult run = RunMigration(r);
    EXPECT_EQ(run.lines, Concat(Preamble(mode),
                                {"Retreiving session from TavrinLive",
                                 "ERROR - EMovrano Could not login to IDS!", "Import aborted"}));
  }
  EXPECT_EQ(platform_.services->calls(kOutpostServiceName).opens, 0);
  EXPECT_EQ(platform_.services->state(kOutpostServiceName), ServiceState::Running);
}

TEST_F(RunDriver, LoginSendsTheVersionHeaderThenLeavesSessionAndVersionForTheNextCall) {
  DeployedStatements statements;
  // The offline-free Solo mode logs in and then stops at the missing source.
  RunRequest r = request(M::mmSVSToTVS);
  // The source file does not exist, so the run fails right after a successful login. Its error is
  // the second-to-last line, just before "Import aborted".
  r.SourceDatabaseFile = folder_.str() + "/none.fdb";
  const RunResult run = RunMigration(r);
  EXPECT_EQ(run.lineStartingWith("Succesfully logged"),
            "Succesfully logged to IDS with Session=SESSION-1");
  EXPECT_EQ(
      run.lines[run.lines.size() - 2],
      "ERROR - EMovrano Could not find source Vault database file " + folder_.str() + "/none.fdb");
  // Exactly one SOAP request must have been sent: the Login, carrying only the APIVersion header
  // with text "2.0".
  const auto requests = identity_.Server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].soapAction, "Login");
  ASSERT_EQ(requests[0].headers.size(), 1u);
  EXPECT_EQ(requests[0].headers[0].name, "APIVersion");
  EXPECT_EQ(requests[0].headers[0].text, "2.0");
  ASSERT_EQ(identity_.Logins().size(), 1u);
  EXPECT_EQ(identity_.Logins()[0].userName, "engineer@tavrin.example");
  EXPECT_FALSE(identity_.Logins()[0].secureLogin);
}

TEST_F(RunDriver, AnEmptySourceStorageTextIsRefusedNotTakenForTheRoot) {
  DeployedStatements statements;
  RunRequest r = request(M::mmSVSToTVSOffline);
  // The database file exists, so the checks go on to the storage path. The empty path must be
  // refused rather than resolved to the root.
  r.SourceDatabaseFile = folder_.write("source.fdb", "not opened").string();
  r.SourceFileRepositoryPath = "";
  const RunResult run = RunMigration(r);
  // The directory text follows the trailing space and is empty here.
  EXPECT_EQ(run.lines[run.lines.size() - 2],
            "ERROR - EMovrano Could not find source Vault file storage directory ");
  // lineStartingWith returns "" when no line matches, so no source storage was reported found.
  EXPECT_EQ(run.lineStartingWith("Found source"), "");
}

TEST_F(RunDriver, OfflineModeNeverLogsIn) {
  DeployedStatements statements;
  RunRequest r = request(M::mmSVSToTVSOffline);
  r.SourceDatabaseFile = folder_.str() + "/none.fdb";
  const RunResult run = RunMigration(r);
  // No "Retreiving" line and no server request: the offline mode skips the login entirely. indexOf
  // returns -1 when a line is absent.
  EXPECT_EQ(run.lineStartingWith("Retreiving"), "");
  EXPECT_TRUE(identity_.Server().Requests().empty());
  EXPECT_NE(run.indexOf("ERROR - EMovrano Could not find source Vault database file " +
                        folder_.str() + "/none.fdb"),
            -1);
}

}  // namespace
}  // namespace movrano::testing
