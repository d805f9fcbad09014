// Joins and subqueries of a DATE against a TIMESTAMP and of an INTEGER
// against a BOOLEAN on two tables of 10,000 rows each, without an index and
// with one on each key column, against a model of the comparison rule.
// Comparing every pair of rows (10^8 pairs a form) does not end in the time
// a test is given; going through the keys' order does.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/MemoryTableRows.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace date_kind_key_scale_test {

constexpr std::int64_t N = 10000;

// A key as the model sees it (days with their fraction; a BOOLEAN as 1 or
// 0); none for NULL.
using TKey = std::optional<double>;
using TKeys = std::multiset<std::int64_t>;
using TPairs = std::multiset<std::pair<std::int64_t, std::int64_t>>;

// A's row k: D the day 40,000 + k, I the number k - N / 2; every 97th D and
// every 91st I NULL. B's row k: S the day 40,000 + N / 2 + k / 2, at
// midnight for even k and at noon for odd k, so that half of A's days meet
// one TIMESTAMP each; F TRUE for odd k; every 89th S and every 83rd F NULL.
TKey ADay(std::int64_t K) { return K % 97 == 0 ? TKey() : TKey(40000 + K); }
TKey ANumber(std::int64_t K) { return K % 91 == 0 ? TKey() : TKey(K - N / 2); }
TKey BStamp(std::int64_t K) { return K % 89 == 0 ? TKey() : TKey(40000 + N / 2 + K / 2 + (K % 2 ? 0.5 : 0.0)); }
TKey BFlag(std::int64_t K) { return K % 83 == 0 ? TKey() : TKey(K % 2); }

// The rows of the outer table (by OuterKey) that meet an inner row, the
// pairs, and the outer rows without partner.
struct TModel {
  TKeys Met, Unmet;
  TPairs Pairs, Alone;
};
TModel Model(TKey (*OuterKey)(std::int64_t), TKey (*InnerKey)(std::int64_t)) {
  std::multimap<double, std::int64_t> Inner;
  for (std::int64_t k = 1; k <= N; ++k)
    if (const TKey V = InnerKey(k)) Inner.emplace(*V, k);
  TModel M;
  for (std::int64_t k = 1; k <= N; ++k) {
    const TKey V = OuterKey(k);
    bool Met = false;
    if (V)
      for (auto [It, End] = Inner.equal_range(*V); It != End; ++It) {
        M.Pairs.insert({k, It->second});
        Met = true;
      }
    (Met ? M.Met : M.Unmet).insert(k);
    if (!Met) M.Alone.insert({k, -1});
  }
  return M;
}

class SqlDateKindKeyScale : public ::testing::Test {
protected:
  SqlDateKindKeyScale() {
    RegisterSQLExpressions();
    Run("CREATE TABLE MEMORY A (K INTEGER, D DATE, I INTEGER)");
    Run("CREATE TABLE MEMORY B (K INTEGER, S TIMESTAMP, F BOOLEAN)");
    testsupport::AppendMemoryRows("A", N, [](TQXLTable& T, std::int64_t K) {
      if (const TKey D = ADay(K)) T.FieldByName("D").SetAsDateTime(*D);
      if (const TKey I = ANumber(K)) T.FieldByName("I").SetAsInteger(static_cast<std::int64_t>(*I));
    });
    testsupport::AppendMemoryRows("B", N, [](TQXLTable& T, std::int64_t K) {
      if (const TKey S = BStamp(K)) T.FieldByName("S").SetAsDateTime(*S);
      if (const TKey F = BFlag(K)) T.FieldByName("F").SetAsBoolean(*F != 0);
    });
  }

  static void Run(const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    Query.ExecSQL();
  }

  static TPairs Alone(const TKeys& Keys) {
    TPairs Rows;
    for (const std::int64_t K : Keys) Rows.insert({K, -1});
    return Rows;
  }

private:
  TQXLEngineScope Engine;
};

TEST_F(SqlDateKindKeyScale, JoinsAndSubqueriesOnADateAgainstATimestampOrANumberAgainstABooleanGoThroughTheOrder) {
  const TModel Days = Model(ADay, BStamp);
  const TModel Stamps = Model(BStamp, ADay);
  const TModel Flags = Model(ANumber, BFlag);
  ASSERT_GT(Days.Met.size(), static_cast<std::size_t>(N / 3));
  ASSERT_GT(Stamps.Unmet.size(), static_cast<std::size_t>(N / 3));
  ASSERT_EQ(Flags.Met.size(), 2u);
  for (const bool Indexed : {false, true}) {
    if (Indexed)
      for (const char* Index : {"A (D)", "A (I)", "B (S)", "B (F)"})
        Run(std::string("CREATE INDEX By") + Index[3] + " ON MEMORY " + Index);
    const struct {
      std::string Sql;
      TPairs Expected;
    } Cases[] = {
        {"SELECT A.K, B.K FROM MEMORY A JOIN MEMORY B ON A.D = B.S", Days.Pairs},
        {"SELECT A.K, B.K FROM MEMORY A LEFT JOIN MEMORY B ON B.S = A.D",
         [&] {
           TPairs All = Days.Pairs;
           All.insert(Days.Alone.begin(), Days.Alone.end());
           return All;
         }()},
        {"SELECT K FROM MEMORY A WHERE D IN (SELECT S FROM MEMORY B)", Alone(Days.Met)},
        {"SELECT K FROM MEMORY A WHERE EXISTS (SELECT 1 FROM MEMORY B WHERE B.S = A.D)", Alone(Days.Met)},
        {"SELECT K FROM MEMORY A WHERE NOT EXISTS (SELECT 1 FROM MEMORY B WHERE B.S = A.D)", Alone(Days.Unmet)},
        {"SELECT K FROM MEMORY B WHERE S IN (SELECT D FROM MEMORY A)", Alone(Stamps.Met)},
        {"SELECT K FROM MEMORY B WHERE EXISTS (SELECT 1 FROM MEMORY A WHERE A.D = B.S)", Alone(Stamps.Met)},
        {"SELECT K FROM MEMORY A WHERE I IN (SELECT F FROM MEMORY B)", Alone(Flags.Met)},
        {"SELECT K FROM MEMORY A WHERE EXISTS (SELECT 1 FROM MEMORY B WHERE B.F = A.I)", Alone(Flags.Met)},
        {"SELECT K FROM MEMORY A WHERE NOT EXISTS (SELECT 1 FROM MEMORY B WHERE A.I = B.F)", Alone(Flags.Unmet)},
    };
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(Indexed ? "indexed: " : "no index: ") + C.Sql);
      EXPECT_EQ(testsupport::MemoryPairs(C.Sql), C.Expected);
    }
  }
}

}  // namespace date_kind_key_scale_test
