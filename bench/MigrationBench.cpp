// An offline Solo Vault migration of a generated vault (5,000 folders and
// 5,000 data folders in realistic trees, about 120,000 rows in all, the
// files its data file rows name, and a few values over 32 KB) against two
// other copies of the same rows into a fresh server vault of the same
// kind: the raw cursor-and-insert loop (one insert a row, each BLOB read and
// written by itself), and the destination server copying the rows by
// itself (EXECUTE STATEMENT ON EXTERNAL), the floor no client reaches.
// Rounds rotate which side runs first (six rounds put each side twice in
// each place), and the file system settles between sides. For each side: its time, the
// network turns a row it costs (counted at this process's socket calls),
// its peak memory above where it started, and the CPU time of this process
// and of the database server's (which other work on the server shares).
// Usage: migration_bench [rounds] [--long-among-short]
//                        [--old-statements] [--folders N]
//   --long-among-short  the values over 32 KB go among short ones of the
//                       same column (revision descriptions), not apart
//   --old-statements    also times the folder statements that joined every
//                       row to the walk (about a minute each at 5,000 rows)
//   --folders N         only times the folder statements, on N folders and
//                       N data folders
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "GeneratedVault.h"
#include "RawFirebirdCopy.h"
#include "ServerCopy.h"
#include "TurnCounter.h"
#include "db/NamedParams.h"
#include "db/Query.h"
#include "engine/CopyPlans.h"
#include "engine/EngineHarness.h"
#include "services/IDS.h"
#include "statements/uSQLManager.h"
#include "statements/uSQLUtils.h"
#include "support/vaults/FolderTree.h"
#include "support/vaults/SampleVault.h"

using namespace movrano;
using namespace movrano::testing;

namespace {

constexpr int kFolderCount = 5000;

// The raw loop's steps: the plan's own statements, but the folder tables
// read as they lie, without any ordering work.
std::vector<bench::RawCopyStep> RawSteps() {
  std::vector<bench::RawCopyStep> steps;
  for (const TCopyStep& step : SoloCopyPlan()) {
    std::string select = SQLManager().FindSQL(step.source);
    if (std::strcmp(step.source, "sql_source_folders") == 0) {
      select =
          "SELECT GUID, HRID, PARENTFOLDERGUID, FOLDERTYPEGUID, NAME, DESCRIPTION, ISHIDDEN, "
          "SORTORDER, CREATEDAT, CREATEDBYGUID, LASTMODIFIEDAT, LASTMODIFIEDBYGUID FROM TLU_FOLDER";
    } else if (std::strcmp(step.source, "sql_source_datafolder") == 0) {
      select =
          "SELECT GUID, HRID, PARENTDATAFOLDERGUID, NAME, RELATIVEPATH, CREATEDAT, CREATEDBYGUID, "
          "LASTMODIFIEDAT, LASTMODIFIEDBYGUID FROM TLU_DATAFOLDER";
    }
    steps.push_back({select, db::ParseNamedParams(SQLManager().FindSQL(step.dest)).positionalSql});
  }
  return steps;
}

// The folder statements as they were: every row joined to the walk.
constexpr const char* kOldFolders =
    "WITH RECURSIVE TREE (GUID, DEPTH) AS (SELECT P.GUID, 0 FROM TLU_FOLDER P WHERE "
    "P.PARENTFOLDERGUID IS NULL OR P.PARENTFOLDERGUID = P.GUID UNION ALL SELECT C.GUID, T.DEPTH + "
    "1 "
    "FROM TLU_FOLDER C JOIN TREE T ON C.PARENTFOLDERGUID = T.GUID WHERE C.GUID <> "
    "C.PARENTFOLDERGUID) SELECT S.GUID, S.HRID, S.PARENTFOLDERGUID, S.FOLDERTYPEGUID, S.NAME, "
    "S.DESCRIPTION, S.ISHIDDEN, S.SORTORDER, S.CREATEDAT, S.CREATEDBYGUID, S.LASTMODIFIEDAT, "
    "S.LASTMODIFIEDBYGUID FROM TLU_FOLDER S LEFT JOIN TREE T ON T.GUID = S.GUID ORDER BY T.DEPTH "
    "NULLS LAST, S.GUID";
constexpr const char* kOldDataFolders =
    "WITH RECURSIVE TREE (GUID, DEPTH) AS (SELECT P.GUID, 0 FROM TLU_DATAFOLDER P WHERE "
    "P.PARENTDATAFOLDERGUID IS NULL OR P.PARENTDATAFOLDERGUID = P.GUID UNION ALL SELECT C.GUID, "
    "T.DEPTH + 1 FROM TLU_DATAFOLDER C JOIN TREE T ON C.PARENTDATAFOLDERGUID = T.GUID WHERE C.GUID "
    "<> C.PARENTDATAFOLDERGUID) SELECT S.GUID, S.HRID, S.PARENTDATAFOLDERGUID, S.NAME, "
    "S.RELATIVEPATH, S.CREATEDAT, S.CREATEDBYGUID, S.LASTMODIFIEDAT, S.LASTMODIFIEDBYGUID FROM "
    "TLU_DATAFOLDER S LEFT JOIN TREE T ON T.GUID = S.GUID ORDER BY T.DEPTH NULLS LAST, S.GUID";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Opens the query and reads every row; the rows and the seconds.
std::pair<int, double> ReadAll(db::Query& q) {
  const auto start = std::chrono::steady_clock::now();
  int rows = 0;
  for (q.open(); !q.eof(); q.next())
    ++rows;
  return {rows, Seconds(start)};
}

void AddFolderTrees(const SampleVault& vault, int folders, int dataFolders) {
  auto c = vault.connect();
  InsertFolderTree(*c, kFolders, RealisticFolderTree(folders, 1));
  InsertFolderTree(*c, kDataFolders, RealisticFolderTree(dataFolders, 2));
}

void TimeFolderStatements(const SampleVault& source, int folders, int dataFolders, bool old) {
  auto c = source.connect();
  std::printf("\nfolder statements on %d folders and %d data folders\n", folders, dataFolders);
  for (const auto& [name, oldSql] : {std::pair{"sql_source_folders", kOldFolders},
                                     std::pair{"sql_source_datafolder", kOldDataFolders}}) {
    const auto [rows, seconds] = ReadAll(*CreateQuery(*c, name));
    std::printf("  %-22s now: %6d rows in %8.3f s\n", name, rows, seconds);
    if (!old) continue;
    db::Query q(*c);
    q.setSql(oldSql);
    const auto [oldRows, oldSeconds] = ReadAll(q);
    std::printf("  %-22s old: %6d rows in %8.3f s\n", name, oldRows, oldSeconds);
  }
}

// The plan's own statements, as the destination server runs them itself.
std::vector<bench::ServerCopyStep> ServerSteps() {
  std::vector<bench::ServerCopyStep> steps;
  for (const TCopyStep& step : SoloCopyPlan())
    steps.push_back({SQLManager().FindSQL(step.source), SQLManager().FindSQL(step.dest)});
  return steps;
}

enum Side { kEngine, kRaw, kServer };
constexpr std::array<const char*, 3> kSideNames = {"engine (offline migration)",
                                                   "raw read+insert loop", "server's own copy"};

struct Measured {
  double seconds = 0;     // the copy: the engine's from its transaction's start to its end
  double runSeconds = 0;  // the engine's whole run, file storage copy included
  std::vector<double> stepSeconds;  // each step's
  long peakKb = 0;                  // above the resident memory where the side started
  size_t turns = 0;
  double clientCpu = 0;  // seconds of this process
  double serverCpu = 0;  // seconds of the server's process (shared with others)
};

// The CPU seconds the database server's process used so far; 0 when it
// cannot be read.
double ServerCpuSeconds() {
  FILE* pids = popen("pidof firebird", "r");
  if (!pids) return 0;
  int pid = 0;
  const bool found = std::fscanf(pids, "%d", &pid) == 1;
  pclose(pids);
  if (!found) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command's closing parenthesis: utime and stime
  // are the 12th and 13th of them.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The engine's run, timed from its log lines: the copy from the vault's
// identity update (the destination transaction's first step) to the
// run's last line (the commit and the data file check included).
Measured Migrate(const SampleVault& source, const SampleVault& dest) {
  RunRequest r = VaultRunRequest(TMigrationMode::mmSVSToTVSOffline, source, dest);
  r.waitLimit = std::chrono::hours(1);  // a large vault on a slow machine
  std::chrono::steady_clock::time_point copyStart;
  std::chrono::steady_clock::time_point copyEnd;
  std::chrono::steady_clock::time_point stepStart;
  bool inStep = false;
  Measured m;
  r.onLine = [&](const std::string& line, TMigrationThread&) {
    const auto now = std::chrono::steady_clock::now();
    if (line == "Start updating Vault parameters") copyStart = now;
    // The other sides copy no files: what the file storage copy left for
    // the disks to write does not weigh on the engine's table copy.
    if (line == "File storage copying finished") ::sync();
    if (line == "Migration succesfully finished") copyEnd = now;
    if (inStep) m.stepSeconds.push_back(std::chrono::duration<double>(now - stepStart).count());
    inStep = line.rfind("Start copy ", 0) == 0;
    stepStart = now;
  };
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = RunMigration(r);
  m.runSeconds = Seconds(start);
  if (!run.succeeded()) {
    for (const std::string& line : run.lines)
      std::fprintf(stderr, "%s\n", line.c_str());
    throw std::runtime_error("the migration failed");
  }
  m.seconds = std::chrono::duration<double>(copyEnd - copyStart).count();
  return m;
}

long DestRows(const SampleVault& dest) {
  auto c = dest.connect();
  db::Variant v;
  GetValue(*c, "sql_total_row_count_dest", v);
  return static_cast<long>(v.toInt64());
}

class Sides {
 public:
  // Each side's copy must hold the rows of the source's tables (as the
  // destination counts them: the organisation every vault has not counted).
  explicit Sides(const SampleVault& source)
      : source_(source), tableRows_(DestRows(source)), raw_(RawSteps()), server_(ServerSteps()) {}

  // One side's copy into a fresh destination, checked for every row.
  Measured run(Side side) const {
    const Measured m = copy(side);
    // What dropping the destination left for the disks to do does not
    // weigh on the next side.
    ::sync();
    return m;
  }

 private:
  Measured copy(Side side) const {
    SampleVault dest(VaultEdition::Server, FreshInstall());
    const long before = DestRows(dest);
    bench::ResetPeak();
    const long startKb = bench::ReadMemory().rssKb;
    const double clientCpu = bench::CpuSeconds();
    const double serverCpu = ServerCpuSeconds();
    const size_t turns = bench::TurnsSoFar();
    Measured m;
    switch (side) {
      case kEngine:
        m = Migrate(source_, dest);
        break;
      case kRaw: {
        const bench::RawCopyResult r =
            bench::RawCopySteps(source_.databaseFile(), dest.databaseFile(), raw_);
        m.seconds = r.seconds;
        m.stepSeconds = r.stepSeconds;
        break;
      }
      case kServer: {
        const bench::ServerCopyResult r =
            bench::ServerCopySteps(source_.databaseFile(), dest.databaseFile(), server_);
        m.seconds = r.seconds;
        m.stepSeconds = r.stepSeconds;
        break;
      }
    }
    m.peakKb = bench::ReadMemory().peakKb - startKb;
    m.turns = bench::TurnsSoFar() - turns;
    m.clientCpu = bench::CpuSeconds() - clientCpu;
    m.serverCpu = ServerCpuSeconds() - serverCpu;
    const long copied = DestRows(dest) - before;
    if (copied != tableRows_) {
      throw std::runtime_error(Format("the %s copied %d of %d rows", kSideNames[side],
                                      static_cast<int64_t>(copied),
                                      static_cast<int64_t>(tableRows_)));
    }
    return m;
  }

  const SampleVault& source_;
  long tableRows_;
  std::vector<bench::RawCopyStep> raw_;
  std::vector<bench::ServerCopyStep> server_;
};

struct Range {
  double median, low, high;
};
Range RangeOf(const std::vector<double>& values) {
  return {bench::Median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each round as it ends, also into a file
  int rounds = 6;
  bool old = false;
  bench::LongValues longValues = bench::LongValues::Apart;
  int statementFolders = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--old-statements") == 0) {
      old = true;
    } else if (std::strcmp(argv[i], "--long-among-short") == 0) {
      longValues = bench::LongValues::AmongShort;
    } else if (std::strcmp(argv[i], "--folders") == 0 && i + 1 < argc) {
      statementFolders = std::max(1, std::atoi(argv[++i]));
    } else {
      rounds = std::max(1, std::atoi(argv[i]));
    }
  }
  try {
    TestPlatform platform;
    DeployedStatements statements;
    RegisterIDSTypes();

    if (statementFolders > 0) {
      SampleVault vault(VaultEdition::Solo, FreshInstall());
      AddFolderTrees(vault, statementFolders, statementFolders);
      TimeFolderStatements(vault, statementFolders, statementFolders, old);
      return 0;
    }

    auto start = std::chrono::steady_clock::now();
    SampleVault source(VaultEdition::Solo, FreshInstall());
    bench::FillGeneratedVault(source, kFolderCount, longValues);
    const long rows = bench::PlanRows(source);
    std::printf(
        "generated vault: %ld rows for the plan's %zu steps, their %d files and values over "
        "32 KB %s, in %.1f s\n",
        rows, SoloCopyPlan().size(), kFolderCount * 4,
        longValues == bench::LongValues::Apart ? "apart" : "among short ones", Seconds(start));
    TimeFolderStatements(source, kFolderCount, kFolderCount, old);

    const Sides sides(source);
    std::array<std::vector<double>, 3> turns;
    std::array<std::vector<double>, 3> seconds;
    std::array<std::vector<double>, 3> peaks;
    std::vector<double> engineRuns;
    std::vector<double> overRaw;
    std::vector<double> overServer;
    for (int round = 0; round < rounds; ++round) {
      std::array<Measured, 3> m;
      std::printf("\nround %d of %d:", round + 1, rounds);
      for (int k = 0; k < 3; ++k) {
        const Side side = static_cast<Side>((round + k) % 3);
        std::printf(" %s%s", k ? "then " : "", kSideNames[side]);
        m[side] = sides.run(side);
      }
      std::printf("\n");
      for (const Side side : {kEngine, kRaw, kServer}) {
        std::printf(
            "  %-28s %7.2f s %8.0f rows/s %7.3f turns/row  peak +%ld kB  CPU: client %.2f s, "
            "server %.2f s\n",
            kSideNames[side], m[side].seconds, rows / m[side].seconds,
            static_cast<double>(m[side].turns) / rows, m[side].peakKb, m[side].clientCpu,
            m[side].serverCpu);
        seconds[side].push_back(m[side].seconds);
        turns[side].push_back(static_cast<double>(m[side].turns) / rows);
        peaks[side].push_back(static_cast<double>(m[side].peakKb));
      }
      std::printf("  engine's whole run (file storage copy included): %.2f s\n",
                  m[kEngine].runSeconds);
      engineRuns.push_back(m[kEngine].runSeconds);
      overRaw.push_back(m[kRaw].seconds / m[kEngine].seconds);
      overServer.push_back(m[kEngine].seconds / m[kServer].seconds);
      std::printf("  engine pace x raw loop: %.2f; engine time / server's own copy: %.2f\n",
                  overRaw.back(), overServer.back());
      if (round == 0) {
        std::printf("  %-28s %8s %8s %8s\n", "step (seconds)", "engine", "raw", "server");
        for (size_t i = 0; i < SoloCopyPlan().size(); ++i) {
          const auto at = [&](Side side) {
            return i < m[side].stepSeconds.size() ? m[side].stepSeconds[i] : 0.0;
          };
          std::printf("  %-28s %8.2f %8.2f %8.2f\n", SoloCopyPlan()[i].caption, at(kEngine),
                      at(kRaw), at(kServer));
        }
      }
    }

    std::printf("\nmedians (ranges) of %d rounds, %ld rows\n", rounds, rows);
    std::printf("  %-28s %9s %14s %10s %22s\n", "", "s", "rows/s", "turns/row", "peak memory kB");
    for (const Side side : {kEngine, kRaw, kServer}) {
      const Range s = RangeOf(seconds[side]);
      const Range p = RangeOf(peaks[side]);
      std::printf("  %-28s %9.2f %14.0f %10.3f %8.0f (%.0f-%.0f)\n", kSideNames[side], s.median,
                  rows / s.median, bench::Median(turns[side]), p.median, p.low, p.high);
    }
    const Range raw = RangeOf(overRaw);
    const Range server = RangeOf(overServer);
    std::printf("  engine's whole run: %.2f s\n", bench::Median(engineRuns));
    std::printf("  engine pace x raw loop:        %.2f (%.2f-%.2f)  goal >= 7\n", raw.median,
                raw.low, raw.high);
    std::printf("  engine time / server's copy:   %.2f (%.2f-%.2f)  goal <= 1.5\n", server.median,
                server.low, server.high);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
