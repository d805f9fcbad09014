#pragma once
// A manager's database for the tests, made with the engine's own table
// components: the tables and columns the manager reads and writes, a few
// rows in each, and the old Clients structure (nullable columns, no default
// on Extension) on request. Also the engine's start, the expressions of the
// SQL layer, and the main window's database component "Db" open on the file.
#include <memory>
#include <string>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "tests/engine/storage/StorageTestUtil.h"

namespace manager::testing {

struct TDbOptions {
  bool OldStructure = false;
  std::string Version = "V1.03.11";
  bool WithVersionRow = true;
  // The old structure's width of Client; wider than 80 lets longer names in.
  std::int32_t OldClientWidth = 80;
};

void MakeManagerDatabase(const std::string& File, const TDbOptions& Options);

// The rows of one column, in the order the SQL gives them.
std::vector<std::string> Column(const std::string& Sql, const std::string& Field);
// Runs SQL on "Db".
void Exec(const std::string& Sql);

class TManagerDbScope {
public:
  explicit TManagerDbScope(const TDbOptions& Options = {});
  ~TManagerDbScope();
  qxl::TQXLDatabase& Db() { return *FDb; }
  const std::string& File() const { return FFile; }
  std::string Path(const std::string& Name) const { return FDir.File(Name); }

private:
  qxl::TQXLEngineScope FEngine;
  TScratchDir FDir;
  std::string FFile;
  std::unique_ptr<qxl::TQXLDatabase> FDb;
};

}  // namespace manager::testing
