// One-row statements of a prepared query component with a new parameter
// value each run, on a multi-user disk database of 2,000 rows: a read by Id,
// an update by Id, and an insert followed by the delete of the same row.
// Each runs twice: with the query's parse kept between runs, and unprepared
// and prepared again around each run, which parses the text every time.
//
// Threads: one benchmark thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/PointTable.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"

using namespace qxl;

namespace {

constexpr std::int32_t Rows = 2000;

using enginebench::TPointTable;

TPointTable& Table() {
  static TPointTable Instance("qxl-prepared-bench", Rows);
  return Instance;
}

// Runs Step on a query of Sql, prepared once, or prepared anew each run.
template <typename F>
void RunPrepared(benchmark::State& State, const std::vector<std::string>& Sql, F&& Step) {
  Table();
  const bool Keep = State.range(0) != 0;
  std::vector<std::unique_ptr<TQXLQuery>> Queries;
  for (const std::string& Text : Sql) {
    Queries.push_back(std::make_unique<TQXLQuery>());
    Queries.back()->SetDatabaseName("Db");
    Queries.back()->SetSQL({Text});
    Queries.back()->Prepare();
  }
  std::int32_t Run = 0;
  for (auto _ : State) {
    if (!Keep)
      for (auto& Q : Queries) {
        Q->UnPrepare();
        Q->Prepare();
      }
    Step(Queries, Run++);
  }
  for (auto& Q : Queries) Q->UnPrepare();
  State.SetLabel(Keep ? "parse kept" : "parsed each run");
}

void PointRead(benchmark::State& State) {
  RunPrepared(State, {"SELECT * FROM Points WHERE Id = :Id"}, [&](auto& Q, std::int32_t Run) {
    Q[0]->ParamByName("Id").SetAsInteger(1 + Run % Rows);
    Q[0]->Open();
    if (Q[0]->Eof()) State.SkipWithError("no row");
    benchmark::DoNotOptimize(Q[0]->FieldByName("Subject").AsString());
    Q[0]->Close();
  });
}

void PointJoinRead(benchmark::State& State) {
  RunPrepared(State,
              {"SELECT A.*, B.Subject AS Other FROM Points A INNER JOIN Points B ON (A.Id = B.Id) WHERE A.Id = :Id"},
              [&](auto& Q, std::int32_t Run) {
    Q[0]->ParamByName("Id").SetAsInteger(1 + Run % Rows);
    Q[0]->Open();
    if (Q[0]->Eof()) State.SkipWithError("no row");
    benchmark::DoNotOptimize(Q[0]->FieldByName("Other").AsString());
    Q[0]->Close();
  });
}

void PointUpdate(benchmark::State& State) {
  RunPrepared(State, {"UPDATE Points SET Counter = :Counter, Subject = :Subject WHERE Id = :Id"},
              [&](auto& Q, std::int32_t Run) {
                Q[0]->ParamByName("Counter").SetAsInteger(Run);
                Q[0]->ParamByName("Subject").SetAsString("Changed " + std::to_string(Run));
                Q[0]->ParamByName("Id").SetAsInteger(1 + Run % Rows);
                Q[0]->ExecSQL();
                if (Q[0]->RowsAffected() != 1) State.SkipWithError("no row changed");
              });
}

void InsertAndDelete(benchmark::State& State) {
  RunPrepared(State,
              {"INSERT INTO Points (Id, Subject, Counter) VALUES (:Id, :Subject, :Counter)",
               "DELETE FROM Points WHERE Id = :Id"},
              [&](auto& Q, std::int32_t Run) {
                const std::int32_t Id = Rows + 1 + Run;
                Q[0]->ParamByName("Id").SetAsInteger(Id);
                Q[0]->ParamByName("Subject").SetAsString("New " + std::to_string(Run));
                Q[0]->ParamByName("Counter").SetAsInteger(Run);
                Q[0]->ExecSQL();
                Q[1]->ParamByName("Id").SetAsInteger(Id);
                Q[1]->ExecSQL();
                if (Q[1]->RowsAffected() != 1) State.SkipWithError("no row deleted");
              });
}

BENCHMARK(PointRead)->Arg(1)->Arg(0)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PointJoinRead)->Arg(1)->Arg(0)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PointUpdate)->Arg(1)->Arg(0)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(InsertAndDelete)->Arg(1)->Arg(0)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
