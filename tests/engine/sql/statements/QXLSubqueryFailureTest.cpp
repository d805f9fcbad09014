// What a statement whose subquery fails reports, and when: the first failure
// met is the one raised, by the step of the statement that meets it (open or
// run), and it leaves no table open, no temporary table and no row changed.
// An uncorrelated subquery runs when its condition is bound, before the rows
// are read, so its run's failure is raised even when no row asks for it; the
// result's shape is checked by the rows that ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/SqlFileFixture.h"

using namespace qxl;

namespace {

class SubqueryFailure : public testsupport::SqlFileFixture {
protected:
  void SetUp() override {
    MakeAndOpen();
    Run("CREATE TABLE T (Id INTEGER, Grp INTEGER, D DATE)");
    Run("CREATE TABLE E (Id INTEGER, Grp INTEGER)");
    for (const char* Row : {"(1, 10)", "(2, 10)", "(3, 20)"})
      Run(std::string("INSERT INTO T (Id, Grp) VALUES ") + Row);
  }

  static std::int32_t TempTables() {
    TQXLDatabaseData* Temp =
        DatabaseDataList().Find([](const TQXLDatabaseData& D) { return D.DatabaseName() == "TEMP"; });
    return Temp ? Temp->TableDataCount() : -1;
  }

  // "ok" and the rows of a query, or the step that failed ("prepare",
  // "open" or "exec") with the error's code and text.
  static std::string Outcome(const std::string& Sql, bool Exec) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Sql);
    std::string Step = "prepare";
    try {
      Query.Prepare();
      Step = Exec ? "exec" : "open";
      if (Exec) {
        Query.ExecSQL();
        return "ok";
      }
      Query.Open();
      std::string Rows;
      for (const std::string& Row : testsupport::RowTexts(Query)) Rows += " " + Row;
      return "ok" + Rows;
    } catch (const EQXLException& Ex) {
      return Step + " " + std::to_string(Ex.NativeError) + ": " + Ex.what();
    }
  }

  static std::vector<std::string> TableRows(const std::string& Name) {
    auto Query = Opened("SELECT * FROM " + Name);
    return testsupport::RowTexts(*Query);
  }
};

// T: (1, 10), (2, 10), (3, 20) with D NULL; E is empty.
TEST_F(SubqueryFailure, TheFirstFailureMetIsRaisedByItsStepAndLeavesNothingHeld) {
  struct Case {
    const char* Sql;
    bool Exec;
    const char* Expected;
  } Cases[] = {
      // Uncorrelated: the shape, checked by the rows that ask.
      {"SELECT Id FROM T WHERE Id = (SELECT Id FROM T)", false, "open 20247: Subquery must have only one row"},
      {"SELECT Id FROM T WHERE Id = (SELECT Id FROM E)", false,
       "open 20249: Subquery must have one row, but it contains 0 rows"},
      {"SELECT Id FROM T WHERE Id IN (SELECT Id, Grp FROM T)", false,
       "open 20246: Subquery must have only one result field, but subquery's FieldCount=2"},
      {"SELECT Id FROM E WHERE Id = (SELECT Id FROM T)", false, "ok"},
      {"SELECT Id FROM E WHERE Id IN (SELECT Id, Grp FROM T)", false, "ok"},
      {"SELECT Id FROM T WHERE Id > 5 AND Id = (SELECT Id FROM T)", false, "ok"},
      {"SELECT a.Id FROM T a JOIN T b ON a.Id = b.Id WHERE a.Id = (SELECT Id FROM T)", false,
       "open 20247: Subquery must have only one row"},
      {"SELECT Grp, COUNT(*) FROM T WHERE Id = (SELECT Id FROM T) GROUP BY Grp", false,
       "open 20247: Subquery must have only one row"},
      // Of two failures in one condition, the one its rows meet first.
      {"SELECT Id FROM T WHERE D = TODATE('31/02/2020', 'DD/MM/YYYY') AND Id = (SELECT Id FROM T)", false,
       "open 30524: Cannot convert '31/02/2020' to a date"},
      {"SELECT Id FROM T WHERE Id = (SELECT Id FROM T) AND D = TODATE('31/02/2020', 'DD/MM/YYYY')", false,
       "open 20247: Subquery must have only one row"},
      // Uncorrelated: the run, at the binding before any row is read.
      {"SELECT Id FROM T WHERE Id IN (SELECT TODATE('99/99/9999', 'DD/MM/YYYY') FROM T)", false,
       "open 30524: Cannot convert '99/99/9999' to a date"},
      {"SELECT Id FROM E WHERE Id IN (SELECT TODATE('99/99/9999', 'DD/MM/YYYY') FROM T)", false,
       "open 30524: Cannot convert '99/99/9999' to a date"},
      // A condition of the subquery's own, tested as its rows are read.
      {"SELECT Id FROM T WHERE D IN (SELECT D FROM T WHERE D = TODATE('31/02/2020', 'DD/MM/YYYY'))", false,
       "open 30524: Cannot convert '31/02/2020' to a date"},
      {"SELECT Id FROM E WHERE Id IN (SELECT Id FROM T WHERE D = TODATE('31/02/2020', 'DD/MM/YYYY'))", false,
       "ok"},
      {"SELECT Id FROM T WHERE Id IN (SELECT Id FROM Nope)", false, "open 10303: Error on opening table \"Nope\""},
      {"SELECT Id FROM T WHERE EXISTS (SELECT Nope FROM T)", false, "open 10305: Cannot find field Nope"},
      // Correlated: each row's run and shape, at that row.
      {"SELECT Id FROM T a WHERE Id = (SELECT b.Id FROM T b WHERE b.Grp = a.Grp)", false,
       "open 20247: Subquery must have only one row"},
      {"SELECT Id FROM E a WHERE Id = (SELECT b.Id FROM T b WHERE b.Grp = a.Grp)", false, "ok"},
      {"SELECT Id FROM T a WHERE EXISTS (SELECT TODATE('99/99/9999', 'DD/MM/YYYY') FROM T b WHERE b.Grp = a.Grp)",
       false, "open 30524: Cannot convert '99/99/9999' to a date"},
      {"SELECT Id, (SELECT b.Id FROM T b WHERE b.Grp = a.Grp) FROM T a", false, "ok 1|1 2|1 3|3"},
      // The data statements: nothing changes.
      {"UPDATE T SET Grp = 1 WHERE Id = (SELECT Id FROM T)", true, "exec 20247: Subquery must have only one row"},
      {"UPDATE E SET Grp = 1 WHERE Id = (SELECT Id FROM T)", true, "ok"},
      {"DELETE FROM T WHERE Id = (SELECT Id FROM T)", true, "exec 20247: Subquery must have only one row"},
      {"DELETE FROM T WHERE Id IN (SELECT TODATE('99/99/9999', 'DD/MM/YYYY') FROM T)", true,
       "exec 30524: Cannot convert '99/99/9999' to a date"},
      {"DELETE FROM E WHERE Id IN (SELECT TODATE('99/99/9999', 'DD/MM/YYYY') FROM T)", true,
       "exec 30524: Cannot convert '99/99/9999' to a date"},
      {"DELETE FROM T a WHERE Id = (SELECT b.Id FROM T b WHERE b.Grp = a.Grp)", true,
       "exec 20247: Subquery must have only one row"},
      {"INSERT INTO E SELECT Id, Grp FROM T WHERE Id = (SELECT Id FROM T)", true,
       "exec 20247: Subquery must have only one row"},
  };
  const std::int32_t Temp = TempTables();
  ASSERT_GE(Temp, 0);
  const std::vector<std::string> Rows = TableRows("T");
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    const std::string Got = Outcome(C.Sql, C.Exec);
    EXPECT_EQ(Got.substr(0, std::string(C.Expected).size()), C.Expected) << Got;
    EXPECT_EQ(TempTables(), Temp);
    EXPECT_EQ(TableRows("T"), Rows);
    EXPECT_TRUE(TableRows("E").empty());
    // Nothing of the statement holds its tables.
    for (const char* Name : {"T", "E"}) {
      TQXLTable Table;
      Table.SetDatabaseName("Db");
      Table.SetTableName(Name);
      Table.SetExclusive(true);
      EXPECT_NO_THROW(Table.Open()) << Name;
    }
  }
}

}  // namespace
