// The worker's notices, its cancellation rules and a whole catalog-update
// run, on a real server vault without a part catalog.
#include <gtest/gtest.h>

#include "common/Synchronizer.h"
#include "engine/EngineHarness.h"
#include "engine/VaultMigrationManager.h"
#include "platform/IniFile.h"
#include "services/IDS.h"
#include "support/services/FakeIdentityService.h"
#include "support/vaults/SampleVault.h"

namespace movrano::testing {
namespace {

using M = TMigrationMode;

// Before each test, the fake identity service gets one account whose login yields SESSION-7. Each
// test gets a fresh server vault made without a part catalog.
class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterIDSTypes();
    identity_.AddAccount({"engineer@tavrin.example", "correct horse", "SESSION-7", "ACC-7", "U-7"});
  }

  // A catalog-update request pointed at dest_'s vault folder and at the fake identity service's
  // URL; tests adjust the copy it returns.
  RunRequest catalogUpdate() {
    RunRequest r;
    r.MigrationMode = M::mmUpdateTVSCatalog;
    r.DestVaultPath = dest_.vaultFolder();
    r.IDSService = GetIDSPort(false, identity_.Url());
    return r;
  }

  TestPlatform platform_;
  DeployedStatements statements_;
  FakeIdentityService identity_;
  SampleVault dest_{VaultEdition::Server, FreshInstall(PartCatalog::None)};
};

// The expected lines trace the whole run: start, tool version, a login yielding SESSION-7, and the
// database and file storage found through the vault's configuration. Then come the destination
// vault version and the note that there is no part catalog, after which the mode ends in success.
TEST_F(Worker, ACatalogUpdateWithoutCatalogSucceedsBetweenOneBusyAndOneIdleNotice) {
  const RunResult run = RunMigration(catalogUpdate());
  const std::string vault = dest_.vaultFolder();
  EXPECT_EQ(
      run.lines,
      (std::vector<std::string>{
          "Start migration", "Tool version 1.0.0.0, migration mode mmUpdateTVSCatalog",
          "Retreiving session from TavrinLive", "Succesfully logged to IDS with Session=SESSION-7",
          "Found destination database file " + dest_.databaseFile(),
          "Found destination file storage folder  " + dest_.layout().fileStorage.string(),
          "Desination vault version - ZaredorEvovu-1.0.1",
          "There is no Part Catalog in this TVS version.", "Migration succesfully finished"}));
  // Exactly one busy and one idle notice, busy first and idle last.
  ASSERT_GE(run.events.size(), 2u);
  EXPECT_EQ(run.events.front(), "busy");
  EXPECT_EQ(run.events.back(), "idle");
  EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "busy"), 1);
  EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "idle"), 1);
}

// The configuration names the database and storage with paths relative to the vault folder. The
// found lines show each joined to the vault folder as written, with no normalising.
TEST_F(Worker, RelativeConfigurationPathsResolveAgainstTheVaultFolder) {
  IniFile ini(dest_.configFile());
  const std::string database = dest_.layout().databaseFile.filename().string();
  ini.writeString("DataSource", "DatabaseFile", "../Database/" + database);
  ini.writeString("Vault", "RootFolder", "../Revisions");
  const RunResult run = RunMigration(catalogUpdate());
  // PrintToString puts every logged line into the failure message.
  EXPECT_TRUE(run.succeeded()) << ::testing::PrintToString(run.lines);
  EXPECT_NE(run.indexOf("Found destination database file " + dest_.vaultFolder() + "../Database/" +
                        database),
            -1);
  EXPECT_NE(
      run.indexOf("Found destination file storage folder  " + dest_.vaultFolder() + "../Revisions"),
      -1);
}

// The error names the path that was looked for, the vault folder followed by ../LocalVault.ini. It
// is the second-last line; one more line follows it.
TEST_F(Worker, AMissingConfigurationFileIsNamedAsLookedFor) {
  std::filesystem::remove(dest_.configFile());
  const RunResult run = RunMigration(catalogUpdate());
  EXPECT_EQ(run.lines[run.lines.size() - 2],
            "ERROR - EMovrano Could not find Vault configuration file " + dest_.vaultFolder() +
                "../LocalVault.ini");
}

// Terminate is called from inside the callback for the login line. The run stops before the login
// reaches the fake service and ends with the Abort error. It writes no Import aborted line, unlike
// the failed runs in the Outpost tests.
TEST_F(Worker, ACancellationAtALogLineEndsWithAbortAndNoImportAbortedLine) {
  RunRequest r = catalogUpdate();
  r.onLine = [](const std::string& line, TMigrationThread& worker) {
    if (line == "Retreiving session from TavrinLive") worker.Terminate();
  };
  const RunResult run = RunMigration(r);
  EXPECT_EQ(run.lines.back(), "ERROR - EMovrano Abort");
  EXPECT_EQ(run.indexOf("Import aborted"), -1);
  EXPECT_EQ(run.events.back(), "idle");
  EXPECT_TRUE(identity_.Logins().empty());  // stopped before the call
}

// A terminate at the success line does not remove that line: it stays second-last, followed by the
// Abort error.
TEST_F(Worker, ACancellationArrivingAtTheSuccessLineStillShowsIt) {
  RunRequest r = catalogUpdate();
  r.onLine = [](const std::string& line, TMigrationThread& worker) {
    if (line == "Migration succesfully finished") worker.Terminate();
  };
  const RunResult run = RunMigration(r);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2], "Migration succesfully finished");
  EXPECT_EQ(run.lines.back(), "ERROR - EMovrano Abort");
  EXPECT_EQ(run.events.back(), "idle");
}

// With no log callback no line reaches the test. terminateAtOnce stops the worker before any
// login, yet both busy and idle are still reported.
TEST_F(Worker, WithoutALogCallbackTerminationIsStillHonoured) {
  RunRequest r = catalogUpdate();
  r.withLogCallback = false;
  r.terminateAtOnce = true;
  const RunResult run = RunMigration(r);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.events, (std::vector<std::string>{"busy", "idle"}));
  EXPECT_TRUE(identity_.Logins().empty());
}

// The next Login stalls for two minutes. terminateWhen fires once that Login has been counted, so
// the cancel arrives while the login waits for its answer.
TEST_F(Worker, ACancellationEndsALoginThatWaitsForAnAnswer) {
  identity_.Server().FailNext("Login", Failure::Stall(std::chrono::minutes(2)));
  RunRequest r = catalogUpdate();
  r.terminateWhen = [&] { return identity_.Server().CountOf("Login") > 0; };
  // Far below the stall: a cancel that does not reach the login fails.
  r.overdueAfter = std::chrono::seconds(10);
  // Runs only if the run has not ended 10 s after the cancel. Stopping the server then releases
  // the stall, so the test fails instead of hanging for two minutes.
  r.onOverdue = [&] {
    ADD_FAILURE() << "the login still waits for its answer 10 s after the cancel";
    identity_.Server().Stop();
  };
  const RunResult run = RunMigration(r);
  EXPECT_EQ(run.lines.back(), "ERROR - EMovrano Abort") << ::testing::PrintToString(run.lines);
  EXPECT_EQ(run.indexOf("Import aborted"), -1);
  EXPECT_EQ(run.events.back(), "idle");
  identity_.Server().Stop();  // releases the stalled answer
}

TEST_F(Worker, OneIdentityClientServesTwoRunsOneAfterTheOther) {
  // The first run leaves its session headers unused: no identity call
  // follows the login in this mode.
  const RunRequest r = catalogUpdate();
  // Both runs use the same request and so the same identity port. The server sees one request per
  // run. The second carries exactly one header, APIVersion=2.0, so no session header from the
  // first run goes along with the second login.
  ASSERT_TRUE(RunMigration(r).succeeded());
  const RunResult second = RunMigration(r);
  EXPECT_TRUE(second.succeeded()) << ::testing::PrintToString(second.lines);
  const auto requests = identity_.Server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[1].headers.size(), 1u);
  EXPECT_EQ(requests[1].headers[0].name + "=" + requests[1].headers[0].text, "APIVersion=2.0");
}

// Create returns nullptr when the request has no busy/idle callback. WaitForAll is still called
// before the platform and synchronizer go out of scope.
TEST(WorkerHandle, WithoutABusyIdleCallbackNoHandleIsReturned) {
  RegisterIDSTypes();
  TestPlatform platform;
  QueuedSynchronizer sync;
  // Nothing would tell the caller when the worker is gone.
  MigrationRequest request;
  request.DestVaultPath = "/no/such/vault";
  request.MigrationMode = M::mmSVSToTVSOffline;
  TMigrationThread* worker = TMigrationThread::Create(std::move(request), sync);
  EXPECT_EQ(worker, nullptr);
  TMigrationThread::WaitForAll();
}

// Registers a running Outpost service with the platform's service manager before each test;
// source_ is a sample Outpost vault.
class OutpostService : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterIDSTypes();
    identity_.AddAccount({"engineer@tavrin.example", "correct horse", "SESSION-8", "ACC-8", "U-8"});
    platform_.services->addService(kOutpostServiceName, {ServiceState::Running});
  }
  // A run that stops the service and fails at the missing source database.
  RunRequest missingSource(const SampleVault& dest) {
    RunRequest r;
    r.MigrationMode = M::mmOutpostToTVS;
    // The database path gets .missing appended, while the storage folder is real, so only the
    // database file cannot be found.
    r.SourceDatabaseFile = source_.databaseFile() + ".missing";
    r.SourceFileRepositoryPath = source_.fileStorageFolder();
    r.DestVaultPath = dest.vaultFolder();
    r.IDSService = GetIDSPort(false, identity_.Url());
    return r;
  }

  TestPlatform platform_;
  DeployedStatements statements_;
  FakeIdentityService identity_;
  SampleVault source_{VaultEdition::Outpost};
};

// The outdated destination vault version fails the run after the service was stopped. The callback
// samples the service's state at the line that finds the source database.
TEST_F(OutpostService, IsStoppedBeforeTheSourceOpensAndStartedAgainAfterAFailure) {
  VaultOptions old = FreshInstall();
  old.vaultVersion = "ZaredorEvovu-0.9";
  SampleVault dest(VaultEdition::Server, old);
  RunRequest r;
  r.MigrationMode = M::mmOutpostToTVS;
  r.SourceDatabaseFile = source_.databaseFile();
  r.SourceFileRepositoryPath = source_.fileStorageFolder();
  r.DestVaultPath = dest.vaultFolder();
  r.IDSService = GetIDSPort(false, identity_.Url());
  ServiceState stateWhenSourceOpened{};
  r.onLine = [&](const std::string& line, TMigrationThread&) {
    if (line.rfind("Found source database file", 0) == 0) {
      stateWhenSourceOpened = platform_.services->state(kOutpostServiceName);
    }
  };
  const RunResult run = RunMigration(r);
  EXPECT_EQ(stateWhenSourceOpened, ServiceState::Stopped);
  const int stop = run.indexOf("Try to stop Outpost service TavrinOutpostVaultService");
  const int refused = run.indexOf("Desination vault version - ZaredorEvovu-0.9");
  const int started = run.indexOf("Outpost Vault service started TavrinOutpostVaultService");
  ASSERT_NE(stop, -1);
  // The order is: stop attempt, destination version line, then the started line directly after it.
  // The refusal error comes next, so the service is started again before the error is logged, and
  // it ends up running.
  EXPECT_LT(stop, refused);
  EXPECT_EQ(started, refused + 1);
  EXPECT_EQ(run.lines[started + 1],
            "ERROR - EMovrano Unsupported version of destination Vault - ZaredorEvovu-0.9");
  // A failed run closes with Import aborted.
  EXPECT_EQ(run.lines.back(), "Import aborted");
  EXPECT_EQ(platform_.services->state(kOutpostServiceName), ServiceState::Running);
}

TEST_F(OutpostService, AMissingServiceNeitherStopsNorFailsTheRun) {
  TestPlatform noService;  // a manager without the Outpost service
  SampleVault dest(VaultEdition::Server, FreshInstall());
  const RunResult run = RunMigration(missingSource(dest));
  // The stop is still tried and the started line still appears third from last, with no warning.
  // The run's only error is the missing source database.
  EXPECT_NE(run.indexOf("Try to stop Outpost service TavrinOutpostVaultService"), -1);
  EXPECT_EQ(run.lines[run.lines.size() - 3],
            "Outpost Vault service started TavrinOutpostVaultService");
  EXPECT_EQ(run.lines[run.lines.size() - 2],
            "ERROR - EMovrano Could not find source Vault database file " + source_.databaseFile() +
                ".missing");
}

TEST_F(OutpostService, AServiceThatStaysUpOrStaysDownIsAWarning) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    FakeServiceScript script;
    bool stopWarning, startWarning;
  };
  // The first two cases expect the stop warning. Every case but the first expects the start
  // warning, including the slow stop.
  const Case cases[] = {
      {"refuses to stop", {ServiceState::Running, 0ms, 0ms, false, true}, true, false},
      {"stops too slowly", {ServiceState::Running, 0ms, 130s}, true, true},
      {"refuses to start", {ServiceState::Running, 0ms, 0ms, true}, false, true},
      {"starts too slowly", {ServiceState::Running, 130s}, false, true},
  };
  const std::string stopWarning =
      "WARNING - Failed to stop Outpost Vault service (EMovrano The service "
      "TavrinOutpostVaultService is still running)";
  const std::string startWarning =
      "WARNING - Failed to start Outpost Vault service (EMovrano The service "
      "TavrinOutpostVaultService is not running)";
  const std::string started = "Outpost Vault service started TavrinOutpostVaultService";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.services->addService(kOutpostServiceName, c.script);
    SampleVault dest(VaultEdition::Server, FreshInstall());
    const RunResult run = RunMigration(missingSource(dest));
    const int tried = run.indexOf("Try to stop Outpost service TavrinOutpostVaultService");
    ASSERT_NE(tried, -1);
    // When expected, the stop warning comes right after the stop attempt.
    EXPECT_EQ(run.indexOf(stopWarning), c.stopWarning ? tried + 1 : -1);
    // In place of the line that says it started, never beside it.
    const size_t end = run.lines.size();
    EXPECT_EQ(run.lines[end - 3], c.startWarning ? startWarning : started);
    EXPECT_EQ(run.indexOf(c.startWarning ? started : startWarning), -1);
    // The run's outcome is the failure it met.
    EXPECT_EQ(run.lines[end - 2].rfind("ERROR - EMovrano Could not find source Vault database", 0),
              0u);
    EXPECT_EQ(run.lines.back(), "Import aborted");
  }
}

}  // namespace
}  // namespace movrano::testing
