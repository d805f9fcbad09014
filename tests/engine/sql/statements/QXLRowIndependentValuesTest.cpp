// Select-list values that do not depend on the row (a constant, a parameter,
// LASTAUTOINC) are taken once per run, and a projection of only such values
// over a whole table counts the table's rows instead of reading them: the
// result still has one row per row of the table, each with the values of the
// run. What depends on the row (a column, ROWNUM) is still read per row, and
// a condition makes the table's rows be read and tested.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"

using namespace qxl;

namespace {

class RowIndependentValues : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterSQLExpressions();
    {
      TQXLDatabase Maker;
      Maker.SetDatabaseName("Maker");
      Maker.SetDatabaseFileName(File);
      Maker.CreateDatabase();
    }
    Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    Db->Open();
    Run("CREATE TABLE Tasks (Id AUTOINC(INTEGER), N INTEGER, PRIMARY KEY (Id))");
    for (int N = 1; N <= 5; ++N) Run("INSERT INTO Tasks (N) VALUES (" + std::to_string(N * 10) + ")");
  }
  void TearDown() override {
    Db.reset();
    UnregisterSQLExpressions();
  }

  void Run(const std::string& Text) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Text);
    Query.ExecSQL();
  }
  // Every row's values as text, "|" between columns.
  std::vector<std::string> Rows(const std::string& Text) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Text);
    Query.Open();
    std::vector<std::string> Rows;
    for (Query.First(); !Query.Eof(); Query.Next()) {
      std::string Row;
      for (std::int32_t i = 0; i < Query.FieldCount(); ++i)
        Row += (i > 0 ? "|" : "") + (Query.Fields(i).IsNull() ? std::string("NULL") : Query.Fields(i).AsString());
      Rows.push_back(Row);
    }
    return Rows;
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  const std::string File = Dir.File("values.qxl");
  std::unique_ptr<TQXLDatabase> Db;
};

TEST_F(RowIndependentValues, OneRowPerTableRowWithTheRunsValues) {
  using TRows = std::vector<std::string>;
  struct TCase {
    const char* Select;
    TRows Expected;
  } cases[] = {
      {"SELECT LastAutoinc(Tasks, Id) AS LastId FROM Tasks", TRows(5, "5")},
      {"SELECT LastAutoinc(Tasks, Id) AS LastId, 7 AS Seven FROM Tasks", TRows(5, "5|7")},
      {"SELECT LastAutoinc(Tasks, Id) AS LastId FROM Tasks WHERE N > 20", TRows(3, "5")},
      {"SELECT TOP 2 LastAutoinc(Tasks, Id) AS LastId FROM Tasks", TRows(2, "5")},
      {"SELECT TOP 3, 4 7 AS Seven FROM Tasks", TRows(2, "7")},
      {"SELECT 7 AS Seven, N FROM Tasks ORDER BY N DESC", TRows{"7|50", "7|40", "7|30", "7|20", "7|10"}},
      {"SELECT ROWNUM AS R FROM Tasks", TRows{"1", "2", "3", "4", "5"}},
      {"SELECT 7 AS Seven FROM Tasks WHERE N = 0", TRows{}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Select);
    EXPECT_EQ(Rows(c.Select), c.Expected);
  }
  // A new row shows in the next run.
  Run("INSERT INTO Tasks (N) VALUES (60)");
  EXPECT_EQ(Rows("SELECT LastAutoinc(Tasks, Id) AS LastId FROM Tasks"), TRows(6, "6"));
  Run("DELETE FROM Tasks");
  EXPECT_EQ(Rows("SELECT LastAutoinc(Tasks, Id) AS LastId FROM Tasks"), TRows{});
}

}  // namespace
