#pragma once
// A multi-user database file in a scratch folder, open as the component
// "Db", with the table Points (Id key, Subject, Counter) of a given number of
// rows: the ground of the one-row statement benchmarks.
//
// Threads: made, used and freed by one thread.
#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/BenchDatabase.h"
#include "bench/support/ScratchFolder.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"

namespace qxl::enginebench {

class TPointTable {
public:
  TPointTable(const std::string& FolderName, std::int32_t Rows) : FFolder(FolderName) {
    RegisterSQLExpressions();
    FDb = enginebench::OpenNewDatabase(FFolder.File("points.qxl"), "Db", true);
    Fill(Rows);
  }
  ~TPointTable() {
    FDb.reset();
    UnregisterSQLExpressions();
  }
  TPointTable(const TPointTable&) = delete;
  TPointTable& operator=(const TPointTable&) = delete;

private:
  void Fill(std::int32_t Rows) {
    TQXLQuery Make;
    Make.SetDatabaseName("Db");
    Make.SetSQL({"CREATE TABLE Points (Id INTEGER, Subject VARCHAR(60), Counter INTEGER, PRIMARY KEY (Id))"});
    Make.ExecSQL();
    Make.SetSQL({"INSERT INTO Points VALUES (:Id, :Subject, 0)"});
    Make.Prepare();
    FDb->StartTransaction();
    for (std::int32_t Id = 1; Id <= Rows; ++Id) {
      Make.ParamByName("Id").SetAsInteger(Id);
      Make.ParamByName("Subject").SetAsString("Subject of row " + std::to_string(Id));
      Make.ExecSQL();
    }
    FDb->Commit(true);
    Make.UnPrepare();
  }

  TQXLEngineScope FEngine;
  TScratchFolder FFolder;
  std::unique_ptr<TQXLDatabase> FDb;
};

}  // namespace qxl::enginebench
