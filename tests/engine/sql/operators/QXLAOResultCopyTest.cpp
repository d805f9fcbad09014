// The rows of a query's root go into its result table column by column,
// each copied from the dataset field that holds it, found once before the
// rows; a column whose join side gives NULL for the row (a LEFT join's
// missing partner, at any depth), an expression or a constant is read
// through the operator instead. Each shape is checked against its expected
// rows and against the same query with every column wrapped in an
// expression, which never copies a field directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/SqlFileFixture.h"

using namespace qxl;

namespace {

class ResultCopy : public testsupport::SqlFileFixture {
protected:
  void SetUp() override {
    MakeAndOpen();
    Run("CREATE TABLE V (Id INTEGER, Tag VARCHAR(10), PRIMARY KEY (Id))");
    Run("CREATE TABLE U (Id INTEGER, Name VARCHAR(20), V_Id INTEGER, PRIMARY KEY (Id))");
    Run("CREATE TABLE T (Id INTEGER, Name VARCHAR(20), U_Id INTEGER, Note BLOB, PRIMARY KEY (Id))");
    Run("INSERT INTO V (Id, Tag) VALUES (1, 'red')");
    Run("INSERT INTO U (Id, Name, V_Id) VALUES (1, 'Ann', 1)");
    Run("INSERT INTO U (Id, Name, V_Id) VALUES (2, 'Bob', 9)");
    Run("INSERT INTO U (Id, Name, V_Id) VALUES (3, 'Cid', NULL)");
    Run("INSERT INTO T (Id, Name, U_Id, Note) VALUES (1, 'one', 1, 'first note')");
    Run("INSERT INTO T (Id, Name, U_Id, Note) VALUES (2, 'two', 2, NULL)");
    Run("INSERT INTO T (Id, Name, U_Id, Note) VALUES (3, 'three', 7, 'third note')");
    Run("INSERT INTO T (Id, Name, U_Id, Note) VALUES (4, 'four', NULL, 'fourth')");
    Run("INSERT INTO T (Id, Name, U_Id, Note) VALUES (5, 'five', 3, 'fifth')");
  }

  struct TResult {
    std::vector<std::string> Names;
    std::vector<TFieldType> Types;
    std::vector<std::string> Rows;
  };
  // A BLOB's bytes as text; "NULL" for NULL.
  static std::string ValueText(TField& Field) {
    if (Field.IsNull()) return "NULL";
    if (Field.DataType() != ftBlob) return Field.AsString();
    TQXLBLOBStream Stream(Field, bmRead);
    std::string Bytes(static_cast<std::size_t>(Stream.GetSize()), '\0');
    Stream.Read(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    return Bytes;
  }
  static TResult Read(const std::string& Text) {
    const auto Query = Opened(Text);
    TResult Result;
    for (std::int32_t i = 0; i < Query->FieldCount(); ++i) {
      Result.Names.push_back(Query->Fields(i).FieldName);
      Result.Types.push_back(Query->Fields(i).DataType());
    }
    for (Query->First(); !Query->Eof(); Query->Next()) {
      std::string Row;
      for (std::int32_t i = 0; i < Query->FieldCount(); ++i)
        Row += (i > 0 ? "|" : "") + ValueText(Query->Fields(i));
      Result.Rows.push_back(std::move(Row));
    }
    return Result;
  }
};

TEST_F(ResultCopy, EachShapeGivesTheRowsOfTheWayThroughExpressions) {
  struct TCase {
    const char* Shape;
    std::string Select;
    // The same columns, each wrapped in an expression under the same name.
    std::string Wrapped;
    std::vector<std::string> Expected;
  };
  const std::string Join = " FROM T INNER JOIN U ON (T.U_Id = U.Id)";
  const std::string Left = " FROM T LEFT JOIN U ON (T.U_Id = U.Id)";
  const std::string Chain = Left + " LEFT JOIN V ON (U.V_Id = V.Id)";
  const std::vector<TCase> Cases = {
      {"inner join, renamed column", "SELECT T.Id AS TId, T.Name AS Task, U.Name" + Join + " ORDER BY TId",
       "SELECT (T.Id + 0) AS TId, TRIM(T.Name) AS Task, TRIM(U.Name) AS Name" + Join + " ORDER BY TId",
       {"1|one|Ann", "2|two|Bob", "5|five|Cid"}},
      {"LEFT join with missing partners", "SELECT T.Id AS TId, U.Name, U.V_Id" + Left,
       "SELECT (T.Id + 0) AS TId, TRIM(U.Name) AS Name, (U.V_Id + 0) AS V_Id" + Left,
       {"1|Ann|1", "2|Bob|9", "3|NULL|NULL", "4|NULL|NULL", "5|Cid|NULL"}},
      {"two LEFT joins, partners missing at either depth", "SELECT T.Id AS TId, U.Name, V.Tag" + Chain,
       "SELECT (T.Id + 0) AS TId, TRIM(U.Name) AS Name, TRIM(V.Tag) AS Tag" + Chain,
       {"1|Ann|red", "2|Bob|NULL", "3|NULL|NULL", "4|NULL|NULL", "5|Cid|NULL"}},
      {"constants beside columns", "SELECT T.Id AS TId, 7 AS Seven, 'x' AS X, U.Name" + Left,
       "SELECT (T.Id + 0) AS TId, 7 AS Seven, 'x' AS X, TRIM(U.Name) AS Name" + Left,
       {"1|7|x|Ann", "2|7|x|Bob", "3|7|x|NULL", "4|7|x|NULL", "5|7|x|Cid"}},
      {"a BLOB column across a LEFT join", "SELECT T.Id AS TId, T.Note, U.Name" + Left + " WHERE T.Id < 4",
       "SELECT (T.Id + 0) AS TId, T.Note, TRIM(U.Name) AS Name" + Left + " WHERE T.Id < 4",
       {"1|first note|Ann", "2|NULL|Bob", "3|third note|NULL"}},
      {"a column shown twice", "SELECT T.Id AS TId, T.Id AS Again, U.Name" + Join,
       "SELECT (T.Id + 0) AS TId, (T.Id + 0) AS Again, TRIM(U.Name) AS Name" + Join,
       {"1|1|Ann", "2|2|Bob", "5|5|Cid"}},
      {"one row by key", "SELECT T.Name AS Task, U.Name" + Join + " WHERE T.Id = 2",
       "SELECT TRIM(T.Name) AS Task, TRIM(U.Name) AS Name" + Join + " WHERE T.Id = 2", {"two|Bob"}},
      {"no rows", "SELECT T.Id AS TId, U.Name" + Left + " WHERE T.Id < 0",
       "SELECT (T.Id + 0) AS TId, TRIM(U.Name) AS Name" + Left + " WHERE T.Id < 0", {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Shape);
    const TResult Copied = Read(Case.Select);
    const TResult Through = Read(Case.Wrapped);
    EXPECT_EQ(Copied.Rows, Case.Expected);
    EXPECT_EQ(Copied.Rows, Through.Rows);
    EXPECT_EQ(Copied.Names, Through.Names);
  }
}

TEST_F(ResultCopy, ColumnsOfEveryStoredFormGiveTheRowsOfTheWayThroughExpressions) {
  // Copied as bytes where the result column has the source's form (dates,
  // times, floats, integers, text), converted where it has not (an AUTOINC
  // stored as an integer, a BYTE, a Boolean); NULL values and a missing
  // partner on either kind of column.
  Run("CREATE TABLE W (Id AUTOINC(INTEGER), B BYTE, L BOOLEAN, D DATE, H TIME, F FLOAT, S VARCHAR(8), "
      "PRIMARY KEY (Id))");
  Run("INSERT INTO W (B, L, D, H, F, S) VALUES (7, TRUE, '2024-02-29', '13:45:00', 2.5, 'w1')");
  Run("INSERT INTO W (B, L, D, H, F, S) VALUES (NULL, NULL, NULL, NULL, NULL, NULL)");
  const std::string Columns = "T.Id AS TId, W.Id AS WId, W.B, W.L, W.D, W.H, W.F, W.S";
  const std::string Wrapped =
      "(T.Id + 0) AS TId, (W.Id + 0) AS WId, (W.B + 0) AS B, CAST(W.L AS BOOLEAN) AS L, CAST(W.D AS DATE) AS D, "
      "CAST(W.H AS TIME) AS H, (W.F + 0) AS F, TRIM(W.S) AS S";
  const std::string From = " FROM T LEFT JOIN W ON (T.U_Id = W.Id) WHERE T.Id < 4 ORDER BY TId";
  const TResult Copied = Read("SELECT " + Columns + From);
  const TResult Through = Read("SELECT " + Wrapped + From);
  ASSERT_EQ(Copied.Rows.size(), 3u);
  EXPECT_EQ(Copied.Rows[0].substr(0, 4), "1|1|");
  EXPECT_EQ(Copied.Rows[1], "2|2|NULL|NULL|NULL|NULL|NULL|NULL");
  EXPECT_EQ(Copied.Rows[2], "3|NULL|NULL|NULL|NULL|NULL|NULL|NULL");
  EXPECT_EQ(Copied.Rows, Through.Rows);
}

TEST_F(ResultCopy, SelectStarOverAJoinShowsEveryColumnOfBothSides) {
  const TResult Result = Read("SELECT * FROM T LEFT JOIN U ON (T.U_Id = U.Id) WHERE T.Id IN (1, 3)");
  EXPECT_EQ(Result.Names, (std::vector<std::string>{"Id", "Name", "U_Id", "Note", "Id_1", "Name_1", "V_Id"}));
  EXPECT_EQ(Result.Rows, (std::vector<std::string>{"1|one|1|first note|1|Ann|1", "3|three|7|third note|NULL|NULL|NULL"}));
  EXPECT_EQ(Result.Types[3], ftBlob);
}

TEST_F(ResultCopy, AQueryRunAgainCopiesIntoTheTableItKeptFromTheRunBefore) {
  // The second and third runs fill the emptied table of the first: each must
  // copy into that table, with the partners of its own rows.
  TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SQL().Add("SELECT T.Name, U.Name AS Who FROM T LEFT JOIN U ON (T.U_Id = U.Id) WHERE T.Id = :Id");
  const std::vector<std::pair<std::int32_t, std::string>> Runs = {{1, "one|Ann"}, {3, "three|NULL"}, {5, "five|Cid"}};
  for (const auto& [Id, Expected] : Runs) {
    SCOPED_TRACE(Id);
    Query.ParamByName("Id").SetAsInteger(Id);
    Query.Open();
    EXPECT_EQ(testsupport::RowTexts(Query), (std::vector<std::string>{Expected}));
    Query.Close();
  }
}

}  // namespace
