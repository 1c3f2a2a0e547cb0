// Copies the same 100k vault rows (each with a short memo) through the
// engine's CopyTable and through a raw cursor-and-insert loop, and prints
// both rates, their ratio and the peak memory as the copy goes on, which
// must stay flat however long the table is.
// Rounds alternate which copy runs first and the median ratio is printed.
// Usage: copy_table_bench [rows [rounds]]; COPY_FIRST=1 runs CopyTable first
// in the first round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "EngineBench.h"
#include "RawFirebirdCopy.h"
#include "RawFirebirdInsert.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "engine/EngineProbe.h"
#include "services/IDS.h"
#include "statements/uSQLManager.h"
#include "support/db/FirebirdFixture.h"

using namespace movrano;

namespace {

// Two named statements: bench_source selects six columns of BENCH_ITEM and bench_dest inserts them
// through parameters named after the same columns; CopyTable is handed both names.
constexpr const char* kStatements =
    "--$bench_source\n"
    "select GUID, HRID, CREATEDBYGUID, LASTMODIFIEDBYGUID, CREATED, DESCRIPTION from BENCH_ITEM\n"
    "--$bench_dest\n"
    "insert into BENCH_ITEM (GUID, HRID, CREATEDBYGUID, LASTMODIFIEDBYGUID, CREATED, DESCRIPTION)\n"
    "values (:GUID, :HRID, :CREATEDBYGUID, :LASTMODIFIEDBYGUID, :CREATED, :DESCRIPTION)\n";

using bench::CpuSeconds;
using bench::Memory;
using bench::ReadMemory;
using bench::ResetPeak;

// Memory read once a given number of rows had been copied; MemoryAt finds samples only by that
// exact count.
struct Sample {
  int rows;
  Memory memory;
};

struct Measured {
  double seconds = 0;
  double cpuSeconds = 0;
  int rows = 0;
  Memory start;
  std::vector<Sample> samples;
};

// The loop's own timing gives the seconds; CPU time and memory are read here around it, and every
// callback from the loop adds a sample.
Measured RawCopy(const std::string& source, const std::string& dest, int every) {
  Measured m;
  ResetPeak();
  m.start = ReadMemory();
  const double cpu = CpuSeconds();
  const bench::RawCopyResult r = bench::RawCopyLoop(source, dest, every, [&](int rows) {
    m.samples.push_back({rows, ReadMemory()});
  });
  m.cpuSeconds = CpuSeconds() - cpu;
  m.seconds = r.seconds;
  m.rows = r.rows;
  return m;
}

Measured EngineCopy(const testing::TempFirebirdDatabase& source,
                    const testing::TempFirebirdDatabase& dest, int rows, int every) {
  Measured m;
  // Null until the probe exists; the progress handler captures this pointer by reference, so it
  // sees the assignment made before copyTable runs.
  TVaultMigrationManagerProbe* probe = nullptr;
  MigrationRequest request;
  request.MigrationMode = TMigrationMode::mmSVSToTVSOffline;
  request.LogProc = [](const std::string&) {};
  // Samples only at multiples of `every`, which is why that interval is kept a multiple of the
  // 200-row report step.
  request.ProgressEvent = [&](const std::string&, int32_t) {
    if (probe->copiedItems() % every == 0) {
      m.samples.push_back({probe->copiedItems(), ReadMemory()});
    }
  };
  TVaultMigrationManager engine(std::move(request));
  TVaultMigrationManagerProbe p(engine);
  probe = &p;
  p.setConnections(source.connect(), dest.connect());
  p.setTotalItems(rows);

  // The peak is reset after the engine and its connections are set up, so their memory is in the
  // start figures and not charged to the copy.
  ResetPeak();
  m.start = ReadMemory();
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  {
    // The source read in one snapshot, as a run reads it.
    const db::Transaction snapshot(p.source(), db::TransactionKind::ReadOnlySnapshot);
    db::Transaction writing(p.dest());
    p.copyTable("bench_source", "bench_dest", "BENCH_ITEM");
    writing.commit();
  }
  // The clock stops after the block, so the commit and the end of both transactions are inside the
  // measured time.
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpuSeconds = CpuSeconds() - cpu;
  m.rows = p.copiedItems();
  return m;
}

// Opens its own connection, so it counts the committed rows in the table, not the copy's own
// count.
int CountRows(const testing::TempFirebirdDatabase& database) {
  auto c = database.connect();
  db::Query q(*c);
  q.setSql("select count(*) from BENCH_ITEM");
  q.open();
  return q.field(0).asInteger();
}

// Null when no sample has that exact row count; the memory table then prints zeros.
const Memory* MemoryAt(const Measured& m, int rows) {
  for (const Sample& s : m.samples) {
    if (s.rows == rows) return &s.memory;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  // At least 200 rows, so that the sampling interval derived from the row count (a multiple of
  // 200, never under 200) gets at least one progress report to sample at. With 100000 rows it is
  // 100000 / 10 / 200 * 200 = 10000, giving ten samples; with 1500 the integer division gives 0
  // and the interval is 200.
  if (rows < 200) {
    std::fprintf(stderr, "at least 200 rows\n");
    return 2;
  }
  // Progress reports come every 200 rows; sample memory at ten of them.
  const int every = std::max(200, rows / 10 / 200 * 200);
  // At least one round, even when the argument is 0 or not a number.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Set to any value, even an empty one, it counts.
  const bool copyFirst = std::getenv("COPY_FIRST") != nullptr;

  SQLManagerScope catalogue;
  bench::LoadBenchStatements("copy-table-bench.sql", kStatements);

  testing::TempFirebirdDatabase source("bench-copy-source");
  source.execScript(std::string(bench::VaultRowTable::kCreate) + ";");
  // The source is filled once and read by every round; each round copies into two new databases.
  const double fill = bench::RawInsertLoop(source.path(), rows);
  std::printf("source filled with %d rows in %.2f s\n", rows, fill);

  Measured engine;
  Measured raw;
  bench::RoundRates rates;
  for (int round = 0; round < rounds; ++round) {
    testing::TempFirebirdDatabase rawDest("bench-copy-raw");
    testing::TempFirebirdDatabase engineDest("bench-copy-engine");
    rawDest.execScript(std::string(bench::VaultRowTable::kCreate) + ";");
    engineDest.execScript(std::string(bench::VaultRowTable::kCreate) + ";");
    // Without COPY_FIRST the raw loop leads in round 1 (false != false) and CopyTable in round 2;
    // COPY_FIRST swaps this.
    const bool engineFirst = copyFirst != (round % 2 == 1);
    Measured e;
    Measured r;
    if (engineFirst) e = EngineCopy(source, engineDest, rows, every);
    r = RawCopy(source.path(), rawDest.path(), every);
    if (!engineFirst) e = EngineCopy(source, engineDest, rows, every);

    const int rawCount = CountRows(rawDest);
    const int engineCount = CountRows(engineDest);
    // Both the count each copy reports and the rows actually in its table must equal the source's.
    if (r.rows != rows || e.rows != rows || rawCount != rows || engineCount != rows) {
      std::fprintf(stderr, "copied rows differ: raw %d (table %d), CopyTable %d (table %d)\n",
                   r.rows, rawCount, e.rows, engineCount);
      return 1;
    }
    const double rawRate = rows / r.seconds;
    const double engineRate = rows / e.seconds;
    std::printf("round %d of %d (%s first), %d rows\n", round + 1, rounds,
                engineFirst ? "CopyTable" : "raw loop", rows);
    std::printf("  raw read+insert loop: %8.0f rows/s (%.2f s)\n", rawRate, r.seconds);
    std::printf("  CopyTable:            %8.0f rows/s (%.2f s)\n", engineRate, e.seconds);
    std::printf("  ratio (CopyTable / raw): %.3f\n", engineRate / rawRate);
    // The server's work is the same for both; this is what the engine adds.
    std::printf("  client CPU per row: raw %.1f us, CopyTable %.1f us\n", r.cpuSeconds / rows * 1e6,
                e.cpuSeconds / rows * 1e6);
    // The raw loop is the baseline, so the stored ratio is CopyTable / raw.
    rates.add(rawRate, engineRate);
    // Round 1 alone feeds the memory table printed below.
    if (round == 0) {
      engine = e;
      raw = r;
    }
  }
  // Inline BLOB values and rows in blocks: far fewer turns than the loop.
  rates.print("raw read+insert loop", "CopyTable", 7);
  // Called here only to learn whether the peak can be reset, which picks the heading.
  std::printf("\nmemory in round 1 (kB; peak = VmHWM %s)\n",
              ResetPeak() ? "since the loop began" : "of the process, not resettable here");
  std::printf("%12s  %12s %12s  %12s %12s\n", "rows copied", "CopyTable RSS", "peak", "raw RSS",
              "peak");
  std::printf("%12d  %12ld %12ld  %12ld %12ld\n", 0, engine.start.rssKb, engine.start.peakKb,
              raw.start.rssKb, raw.start.peakKb);
  for (const Sample& s : engine.samples) {
    const Memory* r = MemoryAt(raw, s.rows);
    std::printf("%12d  %12ld %12ld  %12ld %12ld\n", s.rows, s.memory.rssKb, s.memory.peakKb,
                r ? r->rssKb : 0, r ? r->peakKb : 0);
  }
  const Memory* first = MemoryAt(engine, every);
  // The last multiple of `every` reached: 100000 rows with every 10000 give 100000; 1500 with
  // every 200 give 1400. The difference shows how far the peak grew during the copy.
  const Memory* last = MemoryAt(engine, rows / every * every);
  if (first && last) {
    std::printf("CopyTable peak after %d rows: %ld kB, after %d rows: %ld kB (%+ld kB)\n", every,
                first->peakKb, rows / every * every, last->peakKb, last->peakKb - first->peakKb);
  }
  return 0;
}
