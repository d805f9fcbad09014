// Joins and IN subqueries on FLOAT keys of two tables of 10,000 rows each,
// without an index and with one on each key column, against a model of the
// comparison rule: NULL and a NaN meet nothing, an INTEGER meets a FLOAT as
// a FLOAT. B repeats some of its values, and each table holds NULL and NaN
// keys. Comparing every pair of rows (10^8 pairs a form) does not end in the
// time a test is given; going through the keys' order does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/MemoryTableRows.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace float_key_join_test {

constexpr std::int64_t N = 10000;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A key as the model sees it: none for NULL.
using TKey = std::optional<double>;

// A's row k: V a quarter step (k / 4, so that some are whole numbers), I
// N / 8 plus the whole part of k / 8; every 97th V is NULL and every 89th a NaN. B's
// row k: V holds the values of A's rows N/2 + k / 2, so that each value
// comes twice and half of A's values are in B; every 83rd NULL, 79th NaN.
TKey AValue(std::int64_t K) {
  if (K % 97 == 0) return std::nullopt;
  if (K % 89 == 0) return NaN;
  return static_cast<double>(K) / 4;
}
std::int64_t AInteger(std::int64_t K) { return N / 8 + K / 8; }
TKey BValue(std::int64_t K) {
  if (K % 83 == 0) return std::nullopt;
  if (K % 79 == 0) return NaN;
  return static_cast<double>(N / 2 + K / 2) / 4;
}

// A's J and B's S meet as two SINGLEs, where integers past 2^24 round to
// one value: J is k, and every 1000th row 2^24 + k / 1000 (16777219 and
// 16777220 both meet the SINGLE 16777220); S is k as a SINGLE (NULL and NaN
// where B's V is), and every 1000th row 2^24 + 2 k / 1000.
constexpr std::int64_t Big = 16777216;
std::int64_t AWhole(std::int64_t K) { return K % 1000 == 0 ? Big + K / 1000 : K; }
TKey BSingle(std::int64_t K) {
  const TKey V = BValue(K);
  if (!V || std::isnan(*V)) return V;
  return static_cast<float>(K % 1000 == 0 ? Big + 2 * (K / 1000) : K);
}
TKey AWholeAsSingle(std::int64_t K) { return static_cast<float>(AWhole(K)); }

// The rule's equality of two keys.
bool Meet(const TKey& A, const TKey& B) { return A && B && !std::isnan(*A) && !std::isnan(*B) && *A == *B; }

using TPairs = std::multiset<std::pair<std::int64_t, std::int64_t>>;

class SqlFloatKeyJoin : public ::testing::Test {
protected:
  SqlFloatKeyJoin() {
    RegisterSQLExpressions();
    Run("CREATE TABLE MEMORY A (K INTEGER, V FLOAT, I INTEGER, J INTEGER)");
    Run("CREATE TABLE MEMORY B (K INTEGER, V FLOAT, S SINGLE)");
    testsupport::AppendMemoryRows("A", N, [](TQXLTable& T, std::int64_t K) {
      SetKey(T.FieldByName("V"), AValue(K));
      T.FieldByName("I").SetAsInteger(AInteger(K));
      T.FieldByName("J").SetAsInteger(AWhole(K));
    });
    testsupport::AppendMemoryRows("B", N, [](TQXLTable& T, std::int64_t K) {
      SetKey(T.FieldByName("V"), BValue(K));
      SetKey(T.FieldByName("S"), BSingle(K));
    });
  }

  void Run(const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    Query.ExecSQL();
  }

  // The model's answer of each form: the pairs of rows whose keys (A's by
  // OuterKey) meet, A's rows without partner, B's rows without partner.
  struct TModel {
    TPairs Inner, LeftAlone, RightAlone;
  };
  static TModel Model(TKey (*OuterKey)(std::int64_t), TKey (*InnerKey)(std::int64_t) = BValue) {
    std::multimap<double, std::int64_t> BRows;
    for (std::int64_t b = 1; b <= N; ++b)
      if (const TKey V = InnerKey(b); V && !std::isnan(*V)) BRows.emplace(*V, b);
    TModel M;
    std::set<std::int64_t> BMatched;
    for (std::int64_t a = 1; a <= N; ++a) {
      const TKey V = OuterKey(a);
      bool Matched = false;
      if (V && !std::isnan(*V))
        for (auto [It, End] = BRows.equal_range(*V); It != End; ++It) {
          EXPECT_TRUE(Meet(V, InnerKey(It->second)));
          M.Inner.insert({a, It->second});
          BMatched.insert(It->second);
          Matched = true;
        }
      if (!Matched) M.LeftAlone.insert({a, -1});
    }
    for (std::int64_t b = 1; b <= N; ++b)
      if (!BMatched.count(b)) M.RightAlone.insert({-1, b});
    return M;
  }

  static TPairs Union(std::initializer_list<const TPairs*> Parts) {
    TPairs All;
    for (const TPairs* P : Parts) All.insert(P->begin(), P->end());
    return All;
  }
  static TPairs Firsts(const TPairs& Pairs) {
    TPairs Keys;
    std::set<std::int64_t> Seen;
    for (const auto& [A, Unused] : Pairs)
      if (Seen.insert(A).second) Keys.insert({A, -1});
    return Keys;
  }

private:
  static void SetKey(TField& Field, const TKey& Value) {
    if (Value)
      Field.SetAsFloat(*Value);
    else
      Field.Clear();
  }

  TQXLEngineScope Engine;
};

// Every join form and IN, = ANY and <> ALL on FLOAT = FLOAT, on an INTEGER
// against a FLOAT and on an INTEGER against a SINGLE, first without indexes, then with one on each
// key column: the model's rows each time.
TEST_F(SqlFloatKeyJoin, JoinsAndInOnFloatKeysGiveTheRulesRowsThroughTheKeysOrder) {
  const TModel Float = Model(AValue);
  const TModel Cross = Model([](std::int64_t K) { return TKey(static_cast<double>(AInteger(K))); });
  const TModel Single = Model(AWholeAsSingle, BSingle);
  ASSERT_TRUE(Single.Inner.count({3000, 2000}) == 1 && Single.Inner.count({4000, 2000}) == 1);
  ASSERT_GT(Float.Inner.size(), static_cast<std::size_t>(N / 2));
  ASSERT_GT(Cross.Inner.size(), static_cast<std::size_t>(N / 2));
  for (const bool Indexed : {false, true}) {
    if (Indexed) {
      Run("CREATE INDEX ByV ON MEMORY A (V)");
      Run("CREATE INDEX ByI ON MEMORY A (I)");
      Run("CREATE INDEX ByV ON MEMORY B (V)");
      Run("CREATE INDEX ByJ ON MEMORY A (J)");
      Run("CREATE INDEX ByS ON MEMORY B (S)");
    }
    const struct {
      std::string Sql;
      TPairs Expected;
    } Cases[] = {
        {"SELECT A.K, B.K FROM MEMORY A JOIN MEMORY B ON A.V = B.V", Float.Inner},
        {"SELECT A.K, B.K FROM MEMORY A, MEMORY B WHERE B.V = A.V", Float.Inner},
        {"SELECT A.K, B.K FROM MEMORY A JOIN MEMORY B USING (V)", Float.Inner},
        {"SELECT A.K, B.K FROM MEMORY A LEFT JOIN MEMORY B ON A.V = B.V", Union({&Float.Inner, &Float.LeftAlone})},
        {"SELECT A.K, B.K FROM MEMORY B RIGHT JOIN MEMORY A ON A.V = B.V", Union({&Float.Inner, &Float.LeftAlone})},
        {"SELECT A.K, B.K FROM MEMORY A FULL JOIN MEMORY B ON A.V = B.V",
         Union({&Float.Inner, &Float.LeftAlone, &Float.RightAlone})},
        {"SELECT K FROM MEMORY A WHERE V IN (SELECT V FROM MEMORY B)", Firsts(Float.Inner)},
        // A NULL outer value is left out of the quantified forms: their
        // answer for it is not the concern here.
        {"SELECT K FROM MEMORY A WHERE V IS NOT NULL AND V = ANY (SELECT V FROM MEMORY B)", Firsts(Float.Inner)},
        // A NaN differs from every value.
        {"SELECT K FROM MEMORY A WHERE V IS NOT NULL AND V <> ALL (SELECT V FROM MEMORY B WHERE V IS NOT NULL)",
         [&] {
           TPairs Keys;
           const TPairs Met = Firsts(Float.Inner);
           for (std::int64_t a = 1; a <= N; ++a)
             if (AValue(a) && !Met.count({a, -1})) Keys.insert({a, -1});
           return Keys;
         }()},
        {"SELECT A.K, B.K FROM MEMORY A JOIN MEMORY B ON A.I = B.V", Cross.Inner},
        {"SELECT A.K, B.K FROM MEMORY A LEFT JOIN MEMORY B ON B.V = A.I", Union({&Cross.Inner, &Cross.LeftAlone})},
        {"SELECT A.K, B.K FROM MEMORY A FULL JOIN MEMORY B ON A.I = B.V",
         Union({&Cross.Inner, &Cross.LeftAlone, &Cross.RightAlone})},
        {"SELECT K FROM MEMORY A WHERE I IN (SELECT V FROM MEMORY B)", Firsts(Cross.Inner)},
        {"SELECT A.K, B.K FROM MEMORY A JOIN MEMORY B ON A.J = B.S", Single.Inner},
        {"SELECT A.K, B.K FROM MEMORY B RIGHT JOIN MEMORY A ON B.S = A.J", Union({&Single.Inner, &Single.LeftAlone})},
        {"SELECT A.K, B.K FROM MEMORY A FULL JOIN MEMORY B ON A.J = B.S",
         Union({&Single.Inner, &Single.LeftAlone, &Single.RightAlone})},
        {"SELECT K FROM MEMORY A WHERE J IN (SELECT S FROM MEMORY B)", Firsts(Single.Inner)},
    };
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(Indexed ? "indexed: " : "no index: ") + C.Sql);
      EXPECT_EQ(testsupport::MemoryPairs(C.Sql), C.Expected);
    }
  }
}

}  // namespace float_key_join_test
