// Runs one prepared one-row statement a given number of times on a
// multi-user disk database of 2,000 rows, so that a system-call tracer's
// counts of two runs (1 and 1,001 statements) give the calls of one
// statement: `statement_calls <read|update|insert|delete> <runs>`.
// Each run is committed on its own (no transaction around the runs).
//
// Threads: the main thread only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/PointTable.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"

using namespace qxl;

namespace {

constexpr std::int32_t Rows = 2000;

std::string TextOf(const std::string& Action) {
  if (Action == "read") return "SELECT * FROM Points WHERE Id = :Id";
  if (Action == "update") return "UPDATE Points SET Counter = :Counter, Subject = :Subject WHERE Id = :Id";
  if (Action == "insert") return "INSERT INTO Points (Id, Subject, Counter) VALUES (:Id, :Subject, :Counter)";
  if (Action == "delete") return "DELETE FROM Points WHERE Id = :Id";
  return {};
}

bool Run(TQXLQuery& Q, const std::string& Action, std::int32_t Step) {
  if (Action == "read") {
    Q.ParamByName("Id").SetAsInteger(1 + Step % Rows);
    Q.Open();
    const bool Found = !Q.Eof() && !Q.FieldByName("Subject").AsString().empty();
    Q.Close();
    return Found;
  }
  if (Action == "update") {
    Q.ParamByName("Counter").SetAsInteger(Step);
    Q.ParamByName("Subject").SetAsString("Changed " + std::to_string(Step));
    Q.ParamByName("Id").SetAsInteger(1 + Step % Rows);
  } else if (Action == "insert") {
    Q.ParamByName("Id").SetAsInteger(Rows + 1 + Step);
    Q.ParamByName("Subject").SetAsString("New " + std::to_string(Step));
    Q.ParamByName("Counter").SetAsInteger(Step);
  } else {
    Q.ParamByName("Id").SetAsInteger(1 + Step);
  }
  Q.ExecSQL();
  return Q.RowsAffected() == 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Action = argc > 1 ? argv[1] : "";
  const std::int32_t Runs = argc > 2 ? std::atoi(argv[2]) : 0;
  if (TextOf(Action).empty() || Runs < 1 || Runs > Rows) {
    std::fprintf(stderr, "usage: statement_calls <read|update|insert|delete> <runs, 1 to %d>\n", Rows);
    return 2;
  }
  bool Ok = true;
  {
    enginebench::TPointTable Points("qxl-statement-calls", Rows);
    TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({TextOf(Action)});
    Q.Prepare();
    for (std::int32_t Step = 0; Step < Runs && Ok; ++Step) Ok = Run(Q, Action, Step);
    Q.UnPrepare();
  }
  if (!Ok) std::fprintf(stderr, "a statement changed or found no row\n");
  return Ok ? 0 : 1;
}
