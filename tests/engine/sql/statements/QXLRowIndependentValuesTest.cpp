// Select-list values that do not depend on the row (a constant, a parameter,
// LASTAUTOINC) are taken once per run, and a projection of only such values
// over a whole table counts the table's rows instead of reading them: the
// result still has one row per row of the table, each with the values of the
// run. What depends on the row (a column, ROWNUM) is still read per row, and
// a condition makes the table's rows be read and tested. Such a result keeps
// its row once and counts it per table row, so that its cost does not grow
// with the table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "engine/storage/temporary/QXLTemporaryRecordManager.h"
#include "tests/engine/sql/SqlFileFixture.h"

using namespace qxl;

namespace {

class RowIndependentValues : public testsupport::SqlFileFixture {
protected:
  void SetUp() override {
    MakeAndOpen();
    Run("CREATE TABLE Tasks (Id AUTOINC(INTEGER), N INTEGER, PRIMARY KEY (Id))");
    for (int N = 1; N <= 5; ++N) Run("INSERT INTO Tasks (N) VALUES (" + std::to_string(N * 10) + ")");
  }
  // A table Name of Count rows, N = 1 .. Count, in one transaction.
  void Fill(const std::string& Name, std::int32_t Count) {
    Run("CREATE TABLE " + Name + " (Id AUTOINC(INTEGER), N INTEGER, PRIMARY KEY (Id))");
    Db->StartTransaction();
    TQXLTable Table;
    Table.SetDatabaseName("Db");
    Table.SetTableName(Name);
    Table.Open();
    for (std::int32_t N = 1; N <= Count; ++N) {
      Table.Append();
      Table.FieldByName("N").SetAsInteger(N);
      Table.Post();
    }
    Db->Commit(false);
  }
  // Every row's values as text, "|" between columns.
  std::vector<std::string> Rows(const std::string& Text) { return testsupport::RowTexts(*Opened(Text)); }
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
      {"SELECT 7 AS Seven FROM Tasks ORDER BY Seven", TRows(5, "7")},
      {"SELECT TOP 2 7 AS Seven FROM Tasks ORDER BY Seven DESC", TRows(2, "7")},
      {"SELECT TOP 2, 5 7 AS Seven FROM Tasks", TRows(1, "7")},
      {"SELECT TOP 2, 6 7 AS Seven FROM Tasks", TRows{}},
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

// The records the result of the program's key query keeps, and how it reads,
// at 400 and at 40,000 rows: the table grows a hundredfold, the record kept
// does not, and the result still shows every row to the query component.
TEST_F(RowIndependentValues, TheKeyQueryKeepsOneRecordWhateverTheTableAndShowsEveryRow) {
  for (const std::int32_t Count : {400, 40000}) {
    const std::string Name = "Rows" + std::to_string(Count);
    SCOPED_TRACE(Name);
    Fill(Name, Count);
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add("SELECT LastAutoinc(" + Name + ", Id) AS LastId, 7 AS Seven FROM " + Name);
    Query.Open();
    auto* Records = dynamic_cast<TQXLTemporaryRecordManager*>(Query.Handle()->TableData()->RecordManager());
    ASSERT_NE(Records, nullptr);
    EXPECT_EQ(Records->StoredRecordCount(), 1);
    EXPECT_EQ(Query.RecordCount(), Count);
    EXPECT_EQ(Query.FieldByName("LastId").AsInteger(), Count);
    Query.Last();
    EXPECT_EQ(Query.RecNo(), Count);
    EXPECT_EQ(Query.FieldByName("LastId").AsInteger(), Count);
    Query.Prior();
    EXPECT_EQ(Query.RecNo(), Count - 1);
    EXPECT_EQ(Query.FieldByName("Seven").AsInteger(), 7);
    EXPECT_TRUE(Query.Locate("Seven", {Variant(std::int32_t(7))}, {}));
    EXPECT_EQ(Query.RecNo(), 1);
    EXPECT_FALSE(Query.Locate("Seven", {Variant(std::int32_t(8))}, {}));
    std::int32_t Read = 0;
    for (Query.First(); !Query.Eof(); Query.Next()) {
      ++Read;
      if (Query.FieldByName("LastId").AsInteger() != Count) break;
    }
    EXPECT_EQ(Read, Count);
  }
}

}  // namespace
