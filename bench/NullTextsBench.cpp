// Rows whose wide texts are NULL, sent in blocks, against the same rows
// sent by a statement that leaves those columns out (the server stores
// NULL there by itself): the floor for such rows. A NULL that travels in
// the message as its column's declared text (up to 1,020 bytes for a
// VARCHAR(255) in UTF-8) slows the server's taking of every block; one
// that travels as the shortest text still costs its parameter.
// Rounds alternate which side runs first.
// Usage: null_texts_bench [rows [rounds]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchRounds.h"
#include "db/Query.h"
#include "db/RowBlocks.h"
#include "db/Transaction.h"
#include "support/db/FirebirdFixture.h"

using namespace movrano;

namespace {

constexpr const char* kWithNulls =
    "insert into T (ID, NAME, A, B, C, D, E, F) values (:ID, :NAME, :A, :B, :C, :D, :E, :F)";
constexpr const char* kWithout = "insert into T (ID, NAME) values (:ID, :NAME)";

// Rows per second of one side, into an emptied table.
double InsertRows(db::Connection& c, const char* sql, int rows, int first) {
  const auto start = std::chrono::steady_clock::now();
  db::Transaction writing(c);
  db::Query insert(c);
  insert.setSql(sql);
  db::RowBlocks blocks(insert, 100, [](const db::RowBlocks::Note&) {});
  for (int i = 0; i < rows; ++i) {
    insert.paramByName("ID").setInteger(first + i);
    insert.paramByName("NAME").setText("Row " + std::to_string(i));
    for (const char* wide : {"A", "B", "C", "D", "E", "F"}) {
      if (db::Param* p = insert.findParam(wide)) p->setNull();
    }
    blocks.add({});
    if (blocks.full()) blocks.flush();
  }
  blocks.flush();
  writing.commit();
  return rows / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 30000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
  try {
    testing::TempFirebirdDatabase db("null-texts-bench");
    db.execScript(
        "create table T (ID integer not null primary key, NAME varchar(40), A varchar(255), "
        "B varchar(255), C varchar(255), D varchar(100), E varchar(100), F varchar(40));");
    auto c = db.connect();
    bench::RoundRates rates;
    int first = 0;
    for (int round = 0; round < rounds; ++round) {
      double without = 0;
      double nulls = 0;
      for (int k = 0; k < 2; ++k) {
        const bool floorSide = (round + k) % 2 == 0;
        const double rate = InsertRows(*c, floorSide ? kWithout : kWithNulls, rows, first);
        first += rows;
        (floorSide ? without : nulls) = rate;
      }
      std::printf("round %d: columns left out %8.0f rows/s, NULL texts sent %8.0f rows/s\n",
                  round + 1, without, nulls);
      rates.add(without, nulls);
    }
    rates.print("columns left out", "NULL texts sent", 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "null_texts_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
