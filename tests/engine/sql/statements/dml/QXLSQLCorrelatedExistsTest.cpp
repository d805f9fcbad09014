// Correlated EXISTS and NOT EXISTS of the common form (an equality of the
// subquery's column with the outer row's, and conditions on the subquery's
// own table) on INTEGER, FLOAT, VARCHAR keys and an INTEGER against a FLOAT,
// of two tables of 10,000 rows each, without an index and with one on each
// key column, against a model of the comparison rule: NULL and a NaN meet
// nothing. Planning and running the subquery again for each outer row does
// not end in the time a test is given; planning it once does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace correlated_exists_test {

constexpr std::int64_t N = 10000;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A key as the model sees it: none for NULL. Each table's keys derive from
// one number per row: I that number, F a quarter of it (a NaN in some
// rows), V its text, G (inner only) the number as a FLOAT.
using TKey = std::optional<double>;
struct TRow {
  TKey Number;
  bool NaNFloat = false;
};
// O's row k: k, NULL every 97th, F a NaN every 89th. P's row k: N/2 + k/2
// (so each value twice, half of O's values met), NULL every 83rd, F a NaN
// every 79th; W is k mod 3.
TRow ORow(std::int64_t K) { return {K % 97 == 0 ? TKey() : TKey(static_cast<double>(K)), K % 89 == 0}; }
TRow PRow(std::int64_t K) { return {K % 83 == 0 ? TKey() : TKey(static_cast<double>(N / 2 + K / 2)), K % 79 == 0}; }

std::string Text(double Number) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "v%06lld", static_cast<long long>(Number));
  return Buffer;
}

class SqlCorrelatedExists : public ::testing::Test {
protected:
  SqlCorrelatedExists() {
    RegisterSQLExpressions();
    Run("CREATE TABLE MEMORY O (K INTEGER, I INTEGER, F FLOAT, V VARCHAR(20), M INTEGER)");
    Run("CREATE TABLE MEMORY P (K INTEGER, I INTEGER, F FLOAT, G FLOAT, V VARCHAR(20), W INTEGER)");
    Fill("O", ORow, false);
    Fill("P", PRow, true);
  }

  void Run(const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    Query.ExecSQL();
  }

  std::set<std::int64_t> Keys(const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    Query.Open();
    std::set<std::int64_t> Found;
    for (Query.First(); !Query.Eof(); Query.Next()) Found.insert(Query.Fields(0).AsInteger());
    return Found;
  }

  // O's rows whose key (Float: F, else the number) meets that of a P row
  // with W other than 0 when Filtered; Negated: the other rows.
  static std::set<std::int64_t> Model(bool Float, bool Filtered, bool Negated) {
    auto Key = [Float](const TRow& R) -> TKey {
      if (!R.Number) return std::nullopt;
      if (Float) return R.NaNFloat ? NaN : *R.Number / 4;
      return R.Number;
    };
    std::set<double> Inner;
    for (std::int64_t k = 1; k <= N; ++k)
      if (const TKey V = Key(PRow(k)); V && !std::isnan(*V) && (!Filtered || k % 3 != 0)) Inner.insert(*V);
    std::set<std::int64_t> Rows;
    for (std::int64_t k = 1; k <= N; ++k) {
      const TKey V = Key(ORow(k));
      const bool Met = V && !std::isnan(*V) && Inner.count(*V);
      if (Met != Negated) Rows.insert(k);
    }
    return Rows;
  }

private:
  static void Fill(const std::string& Name, TRow (*Row)(std::int64_t), bool Inner) {
    TQXLTable T;
    T.SetDatabaseName("MEMORY");
    T.SetTableName(Name);
    T.Open();
    for (std::int64_t K = 1; K <= N; ++K) {
      const TRow R = Row(K);
      T.Append();
      T.FieldByName("K").SetAsInteger(K);
      if (Inner) T.FieldByName("W").SetAsInteger(K % 3);
      if (R.Number) {
        T.FieldByName("I").SetAsInteger(static_cast<std::int64_t>(*R.Number));
        T.FieldByName("F").SetAsFloat(R.NaNFloat ? NaN : *R.Number / 4);
        T.FieldByName("V").SetAsString(Text(*R.Number));
        if (Inner) T.FieldByName("G").SetAsFloat(*R.Number);
      }
      T.Post();
    }
  }

  TQXLEngineScope Engine;
};

// Each key form, with and without a condition on the subquery's own table,
// as EXISTS and NOT EXISTS in a SELECT and an UPDATE, first without indexes, then with one on each
// key column of both tables: the model's rows each time.
TEST_F(SqlCorrelatedExists, ExistsAndNotExistsOfAnOuterKeyGiveTheRulesRows) {
  const struct {
    const char* Outer;
    const char* Inner;
    bool Float;
  } Forms[] = {{"I", "I", false}, {"F", "F", true}, {"V", "V", false}, {"I", "G", false}};
  ASSERT_GT(Model(false, false, false).size(), static_cast<std::size_t>(N / 3));
  for (const bool Indexed : {false, true}) {
    if (Indexed)
      for (const std::string Table : {"O", "P"})
        for (const std::string Column : {"I", "F", "V"})
          Run("CREATE INDEX By" + Column + " ON MEMORY " + Table + " (" + Column + ")");
    if (Indexed) Run("CREATE INDEX ByG ON MEMORY P (G)");
    for (const auto& F : Forms)
      for (const bool Filtered : {false, true})
        for (const bool Negated : {false, true}) {
          const std::string Sql = std::string("SELECT K FROM MEMORY O WHERE ") + (Negated ? "NOT " : "") +
                                  "EXISTS (SELECT 1 FROM MEMORY P WHERE P." + F.Inner + " = O." + F.Outer +
                                  (Filtered ? " AND P.W <> 0" : "") + ")";
          SCOPED_TRACE(std::string(Indexed ? "indexed: " : "no index: ") + Sql);
          const std::set<std::int64_t> Expected = Model(F.Float, Filtered, Negated);
          EXPECT_EQ(Keys(Sql), Expected);
          // UPDATE by the same condition changes those rows only.
          Run("UPDATE MEMORY O SET M = NULL");
          Run("UPDATE MEMORY O SET M = 1" + Sql.substr(Sql.find(" WHERE ")));
          EXPECT_EQ(Keys("SELECT K FROM MEMORY O WHERE M = 1"), Expected);
        }
  }
}

}  // namespace correlated_exists_test
