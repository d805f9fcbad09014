// Two values of different types meet the rows their values meet, with an
// index on the column searched as without: integers of two widths and signs
// by their numbers (in comparisons either way round, joins, EXISTS), a
// LARGEINT against a float as two floats, a text against an integer column
// as two texts, a NULL outer value of a correlated subquery meeting nothing,
// and a NaN meeting nothing but "<>".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local tables beside these.
namespace compare_across_types_test {

using Keys = std::multiset<std::int32_t>;

class SqlCompareAcrossTypes : public qxl::testsupport::SqlRunFixture {
protected:
  // The K (the first column) of each row Sql gives; a parameter P when given.
  Keys Select(const std::string& Sql, const std::optional<double>& P = std::nullopt) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Sql);
    if (P) Query.ParamByName("p").SetAsFloat(*P);
    Query.Open();
    Keys Found;
    for (Query.First(); !Query.Eof(); Query.Next())
      Found.insert(Query.Fields(0).IsNull() ? -1 : Query.Fields(0).AsInteger());
    return Found;
  }

  // Tables Name and Name + "I" (indexed on V) of K INTEGER and V of Type,
  // each holding Values with K from 1.
  void MakeTables(const std::string& Name, const std::string& Type, const std::vector<std::string>& Values) {
    for (const std::string& Table : {Name, Name + "I"}) {
      Run("CREATE TABLE " + Table + " (K INTEGER, V " + Type + ", W INTEGER)");
      std::int32_t K = 0;
      for (const std::string& V : Values)
        Run("INSERT INTO " + Table + " (K, V, W) VALUES (" + std::to_string(++K) + ", " + V + ", 0)");
    }
    Run("CREATE INDEX ByV ON " + Name + "I (V)");
  }
};

struct IntegerType {
  const char* Name;
  const char* MinusOneOrMax;  // -1 for a signed type, its largest value for an unsigned one
};

const IntegerType Signed[] = {{"SHORTINT", "-1"}, {"SMALLINT", "-1"}, {"INTEGER", "-1"}, {"LARGEINT", "-1"}};
const IntegerType Unsigned[] = {{"BYTE", "255"}, {"WORD", "65535"}, {"CARDINAL", "4294967295"}};

// Row 1 holds -1 and the unsigned type's largest value (the same bits in
// one width), rows 2 and 3 hold 0 and 1 on both sides.
TEST_F(SqlCompareAcrossTypes, IntegersOfTwoSignsCompareAndJoinByTheirNumbers) {
  std::int32_t n = 0;
  for (const IntegerType& S : Signed)
    for (const IntegerType& U : Unsigned) {
      SCOPED_TRACE(std::string(S.Name) + " against " + U.Name);
      const std::string A = "A" + std::to_string(++n), B = "B" + std::to_string(n);
      Run("CREATE TABLE " + A + " (K INTEGER, S " + S.Name + ", U " + U.Name + ")");
      Run("INSERT INTO " + A + " (K, S, U) VALUES (1, -1, " + U.MinusOneOrMax + ")");
      Run("INSERT INTO " + A + " (K, S, U) VALUES (2, 0, 0)");
      Run("INSERT INTO " + A + " (K, S, U) VALUES (3, 1, 1)");
      struct Case {
        const char* Condition;
        Keys Want;
      };
      const Case Cases[] = {
          {"S = U", {2, 3}}, {"U = S", {2, 3}},       {"S < U", {1}},    {"U > S", {1}},
          {"U < S", {}},     {"S > U", {}},           {"S <> U", {1}},   {"S <= U", {1, 2, 3}},
          {"S + 0 = U + 0", {2, 3}},
      };
      for (const Case& C : Cases) EXPECT_EQ(Select("SELECT K FROM " + A + " WHERE " + C.Condition), C.Want) << C.Condition;
      MakeTables(A + "S", S.Name, {"-1", "0", "1", "44"});
      MakeTables(A + "U", U.Name, {U.MinusOneOrMax, "0", "1", "45"});
      // Each side as the outer one, the inner one indexed and not: K of the
      // signed side times 10 plus K of the unsigned side.
      for (const char* Inner : {"", "I"})
        for (const bool SignedOuter : {true, false}) {
          const std::string Outer = SignedOuter ? A + "S" : A + "U";
          const std::string Other = (SignedOuter ? A + "U" : A + "S") + Inner;
          SCOPED_TRACE(Outer + " with " + Other);
          const Keys Pairs = {22, 33};
          const std::string Product = SignedOuter ? "O.K * 10 + N.K" : "N.K * 10 + O.K";
          EXPECT_EQ(Select("SELECT " + Product + " FROM " + Outer + " O INNER JOIN " + Other + " N ON (O.V = N.V)"),
                    Pairs);
          EXPECT_EQ(Select("SELECT " + Product + " FROM " + Outer + " O INNER JOIN " + Other + " N ON (N.V = O.V)"),
                    Pairs);
          // The rows without a partner: -1 and 44 on the signed side, the
          // largest value and 45 on the other, whose product is NULL (-1).
          const Keys Left = {-1, -1, 22, 33};
          EXPECT_EQ(Select("SELECT " + Product + " FROM " + Outer + " O LEFT JOIN " + Other + " N ON (O.V = N.V)"),
                    Left);
          EXPECT_EQ(Select("SELECT O.K FROM " + Outer + " O WHERE EXISTS (SELECT 1 FROM " + Other +
                           " N WHERE N.V = O.V)"),
                    (Keys{2, 3}));
          EXPECT_EQ(Select("SELECT O.K FROM " + Outer + " O WHERE O.V IN (SELECT N.V FROM " + Other + " N)"),
                    (Keys{2, 3}));
          EXPECT_EQ(Select("SELECT O.K FROM " + Outer + " O WHERE NOT EXISTS (SELECT 1 FROM " + Other +
                           " N WHERE N.V = O.V)"),
                    (Keys{1, 4}));
        }
    }
}

// A LARGEINT against a float is compared as two doubles: near 2^63 the
// largest values are 2^63 as doubles, and lie on its side of every bound.
TEST_F(SqlCompareAcrossTypes, ALargeintAgainstAFloatIsComparedAsTwoDoubles) {
  const std::int64_t Top = std::numeric_limits<std::int64_t>::max(), Bottom = std::numeric_limits<std::int64_t>::min();
  const std::vector<std::int64_t> Values = {Top, Top - 1, Top - 1024, Top - 1025, 0, Bottom + 1, Bottom};
  std::vector<std::string> Texts;
  for (const std::int64_t V : Values) Texts.push_back(std::to_string(V));
  Texts.push_back("NULL");
  MakeTables("L", "LARGEINT", Texts);
  const double TwoTo63 = 9223372036854775808.0;
  struct Bound {
    const char* Sql;  // the bound written into the text
    double Value;
  };
  const Bound Bounds[] = {{"9223372036854775808", TwoTo63},
                          {"-9223372036854775808", -TwoTo63},
                          {"9223372036854774784.0", 9223372036854774784.0},
                          {":p", TwoTo63}};
  for (const Bound& B : Bounds)
    for (const char* Op : {"<", "=", ">=", "<=", ">", "<>"}) {
      const std::string Condition = std::string("V ") + Op + " " + B.Sql;
      SCOPED_TRACE(Condition);
      Keys Want;
      for (std::size_t k = 0; k < Values.size(); ++k) {
        const double V = static_cast<double>(Values[k]);
        const std::string O = Op;
        if (O == "<" ? V < B.Value : O == "=" ? V == B.Value : O == ">=" ? V >= B.Value : O == "<=" ? V <= B.Value
            : O == ">" ? V > B.Value : V != B.Value)
          Want.insert(static_cast<std::int32_t>(k + 1));
      }
      const std::optional<double> P = std::string(B.Sql) == ":p" ? std::optional<double>(B.Value) : std::nullopt;
      EXPECT_EQ(Select("SELECT K FROM L WHERE " + Condition, P), Want);
      EXPECT_EQ(Select("SELECT K FROM LI WHERE " + Condition, P), Want);
    }
  // Changes by such a condition change the rows it meets, with an index as without.
  for (const std::string Table : {"L", "LI"}) {
    SCOPED_TRACE(Table);
    EXPECT_EQ(Run("UPDATE " + Table + " SET W = W + 1 WHERE V < 9223372036854775808"), 5);
    EXPECT_EQ(Run("UPDATE " + Table + " SET W = W + 1 WHERE V = 9223372036854775808"), 2);
    EXPECT_EQ(Run("UPDATE " + Table + " SET W = W + 1 WHERE V > 9223372036854775808"), 0);
    EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE W = 1"), (Keys{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Run("DELETE FROM " + Table + " WHERE V >= 9223372036854775808"), 2);
    EXPECT_EQ(Run("DELETE FROM " + Table + " WHERE V <= -9223372036854775808"), 2);
    EXPECT_EQ(Select("SELECT K FROM " + Table), (Keys{3, 4, 5, 8}));
  }
}

// A correlated subquery meets no inner row for an outer row whose value is
// NULL; a value past the inner column's range meets the rows its number does.
TEST_F(SqlCompareAcrossTypes, ANullOuterValueMeetsNoInnerRow) {
  MakeTables("X", "BYTE", {"0", "44", "255", "NULL"});
  Run("CREATE TABLE M (MK INTEGER, MV INTEGER)");
  Run("INSERT INTO M (MK, MV) VALUES (1, NULL)");
  Run("INSERT INTO M (MK, MV) VALUES (2, 44)");
  Run("INSERT INTO M (MK, MV) VALUES (3, 300)");
  struct Case {
    const char* Op;
    Keys Exists;  // the outer rows some inner row meets
    Keys Counts;  // MK * 10 + the inner rows met
  };
  const Case Cases[] = {
      {"=", {2}, {10, 21, 30}},
      {"<", {2, 3}, {10, 21, 33}},
      {">", {2}, {10, 21, 30}},
      {"<=", {2, 3}, {10, 22, 33}},
  };
  for (const char* Inner : {"X", "XI"})
    for (const Case& C : Cases) {
      const std::string Meets = std::string("X.V ") + C.Op + " M.MV";
      SCOPED_TRACE(std::string(Inner) + ": " + Meets);
      const std::string From = std::string(" FROM ") + Inner + " X WHERE " + Meets + ")";
      EXPECT_EQ(Select("SELECT M.MK FROM M WHERE EXISTS (SELECT 1" + From), C.Exists);
      EXPECT_EQ(Select("SELECT M.MK * 10 + (SELECT COUNT(*)" + From + " FROM M"), C.Counts);
      // Only an inner value equal to the outer one holds it.
      const bool Holds = std::string(C.Op).find('=') != std::string::npos;
      EXPECT_EQ(Select("SELECT M.MK FROM M WHERE M.MV IN (SELECT X.V" + From), Holds ? Keys{2} : Keys{});
    }
}

// A text against a column of numbers is compared as two texts, a NULL lying
// before every text and '' being NULL: an index on the column gives the
// rows the comparison of each row gives, and nothing raises.
TEST_F(SqlCompareAcrossTypes, ATextAgainstAnIntegerColumnIsComparedAsText) {
  for (const char* Type : {"BYTE", "INTEGER", "LARGEINT", "FLOAT"}) {
    SCOPED_TRACE(Type);
    const std::string T = std::string("T") + Type;
    MakeTables(T, Type, {"0", "1", "44", "254", "255", "NULL"});
    // The answers of the table without an index, as the parts of the
    // comparison give them: "44" lies after "254", "255" and "1.5".
    struct Case {
      std::string Condition;
      Keys Want;
    };
    const Case Cases[] = {
        {"V < '50'", {1, 2, 3, 4, 5, 6}}, {"V >= '254'", {3, 4, 5}},   {"V = '1.5'", {}},
        {"V < 'zzz'", {1, 2, 3, 4, 5, 6}}, {"V > '1.5'", {3, 4, 5}},   {"V = '44'", {3}},
        {"V <= '1'", {1, 2, 6}},           {"V > ''", {1, 2, 3, 4, 5}}, {"V = ''", {6}},
    };
    for (const Case& C : Cases) {
      SCOPED_TRACE(C.Condition);
      const Keys Plain = Select("SELECT K FROM " + T + " WHERE " + C.Condition);
      EXPECT_EQ(Plain, C.Want);
      EXPECT_EQ(Select("SELECT K FROM " + T + "I WHERE " + C.Condition), Plain);
    }
  }
}

// A NaN is ordered against no value: it meets no comparison but "<>", with
// an index on the column as without, in an integer and a float column.
TEST_F(SqlCompareAcrossTypes, ANaNMeetsNoComparisonButUnequal) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  for (const char* Type : {"BYTE", "LARGEINT", "FLOAT"}) {
    SCOPED_TRACE(Type);
    const std::string T = std::string("N") + Type;
    MakeTables(T, Type, {"0", "1", "44", "NULL"});
    for (const char* Suffix : {"", "I"})
      for (const char* Op : {"=", "<", "<=", ">", ">=", "<>"}) {
        SCOPED_TRACE(std::string(Suffix) + " " + Op);
        const Keys Want = std::string(Op) == "<>" ? Keys{1, 2, 3} : Keys{};
        EXPECT_EQ(Select("SELECT K FROM " + T + Suffix + " WHERE V " + Op + " :p", NaN), Want);
        EXPECT_EQ(Select("SELECT K FROM " + T + Suffix + " WHERE :p " + Op + " V", NaN), Want);
      }
    // The table component's searches on the index.
    TQXLTable Indexed;
    Indexed.SetDatabaseName("Db");
    Indexed.SetTableName(T + "I");
    Indexed.SetIndexName("ByV");
    Indexed.Open();
    Indexed.Last();
    const std::int32_t LastK = Indexed.FieldByName("K").AsInteger();
    EXPECT_FALSE(Indexed.FindKey({Variant(NaN)}));
    EXPECT_EQ(Indexed.FieldByName("K").AsInteger(), LastK);
    Indexed.SetKey();
    Indexed.FieldByName("V").SetAsVariant(Variant(NaN));
    EXPECT_FALSE(Indexed.GotoKey());
    EXPECT_FALSE(Indexed.Locate("V", {Variant(NaN)}, TLocateOptions{}));
    // No row lies after it: the nearest is the last.
    Indexed.First();
    Indexed.FindNearest({Variant(NaN)});
    EXPECT_EQ(Indexed.FieldByName("K").AsInteger(), LastK);
    for (const auto& [Low, High] : {std::pair{Variant(NaN), Variant(NaN)}, std::pair{Variant(0), Variant(NaN)},
                                    std::pair{Variant(NaN), Variant(44)}}) {
      Indexed.SetRange({Low}, {High});
      Indexed.First();
      EXPECT_TRUE(Indexed.Eof());
      Indexed.CancelRange();
    }
    TQXLTable Plain;
    Plain.SetDatabaseName("Db");
    Plain.SetTableName(T);
    Plain.Open();
    EXPECT_FALSE(Plain.Locate("V", {Variant(NaN)}, TLocateOptions{}));
  }
}

}  // namespace compare_across_types_test
