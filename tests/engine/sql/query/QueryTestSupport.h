#pragma once
// What the query component tests share: an open query's rows as text, and
// SQL run by another process on the database file a test works on (a worker
// per statement, let through its gate once it stands there, run to its end).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/WorkerProcess.h"

// Sql run once by another process on File; Run numbers its gate and output in Dir.
inline ::testing::AssertionResult RunSqlElsewhere(const TScratchDir& Dir, const std::string& File,
                                                  const std::string& Sql, std::int32_t Run) {
  const std::string Gate = Dir.File("gate" + std::to_string(Run));
  std::vector<std::unique_ptr<TWorker>> Workers;
  Workers.push_back(std::make_unique<TWorker>(std::vector<std::string>{"sql-repeat", File, "-", Gate, Sql, "1"},
                                              Dir.File("w" + std::to_string(Run) + ".out")));
  std::vector<TWorkerOutput> Outputs;
  return RunThroughGate(Workers, Gate, Outputs);
}

// Every row of the open query, its fields' texts joined by "|", in order.
inline std::vector<std::string> RowsOf(qxl::TQXLQuery& Q) {
  std::vector<std::string> Rows;
  for (Q.First(); !Q.Eof(); Q.Next()) {
    std::string Row;
    for (std::int32_t I = 0; I < Q.FieldCount(); ++I)
      Row += (I ? "|" : "") + (Q.Fields(I).IsNull() ? std::string("<null>") : Q.Fields(I).AsString());
    Rows.push_back(Row);
  }
  return Rows;
}
