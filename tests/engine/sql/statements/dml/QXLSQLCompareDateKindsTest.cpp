// DATE, TIME and TIMESTAMP against each other, a number against a BOOLEAN
// and a text against a date, with an index on neither, either or both
// tables: every form (EXISTS, NOT EXISTS, a COUNT subquery, IN (SELECT),
// ANY, a join) gives the rule's rows, and UPDATE and DELETE by the
// condition change those rows only. DATE against TIME and TIMESTAMP
// compares as two date-times (a TIME's date is the missing date, before
// every day), a BOOLEAN against a number as the number 1 or 0, and a text
// against a date is read as a date, refused alike where it reads as none.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local tables beside these.
namespace compare_date_kinds_test {

using Keys = std::multiset<std::int32_t>;
using Pairs = std::multiset<std::pair<std::int32_t, std::int32_t>>;

// The tables a case names, each (K, V of its type, W) with K from 1.
struct TTable {
  const char* Type;
  std::vector<std::string> Values;
};

const std::map<std::string, TTable>& Tables() {
  static const std::map<std::string, TTable> List = {
      // Days 1, 44 and 255.
      {"D", {"DATE", {"1", "44", "255", "NULL"}}},
      // Day 1 at midnight and at noon, day 44 at 6:00, day 255 at midnight.
      {"S", {"TIMESTAMP", {"1.0", "1.5", "44.25", "255.0", "NULL"}}},
      // Milliseconds of the day.
      {"T", {"TIME", {"0", "1", "44", "1000", "NULL"}}},
      {"B", {"BOOLEAN", {"TRUE", "FALSE", "NULL"}}},
      {"N", {"INTEGER", {"44", "-1", "1", "0", "NULL"}}},
      {"F", {"FLOAT", {"0.5", "1.0", "0.0", "2.0"}}},
      // Texts that read as days 1 and 44, and one that reads as no date.
      {"G", {"VARCHAR(20)", {"'0001-01-01'", "'0001-02-13'"}}},
      {"Z", {"VARCHAR(20)", {"'0001-01-01'", "'zzz'"}}},
      {"X", {"VARCHAR(20)", {"'True'", "'1'"}}},
      {"C", {"CURRENCY", {"1", "0"}}},
  };
  return List;
}

// A condition on the rows of {O} (named so, for UPDATE and DELETE), with a
// subquery over {I}; the rule's rows of {O}, or the code it raises.
struct TCase {
  const char* Outer;
  const char* Inner;
  std::string Condition;
  Keys Want;
  std::int32_t Raises = 0;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> List = {
      // A TIMESTAMP against a DATE: equal at midnight of the day only.
      {"S", "D", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {1, 4}},
      {"S", "D", "EXISTS (SELECT 1 FROM {I} I WHERE I.V > {O}.V)", {1, 2, 3}},
      {"S", "D", "NOT EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {2, 3, 5}},
      {"S", "D", "(SELECT COUNT(*) FROM {I} I WHERE I.V = {O}.V) = 1", {1, 4}},
      {"S", "D", "V IN (SELECT V FROM {I})", {1, 4}},
      // ANY asks its rows in two-valued logic, where a NULL equals a NULL.
      {"S", "D", "V = ANY (SELECT V FROM {I})", {1, 4, 5}},
      {"D", "S", "V IN (SELECT V FROM {I})", {1, 3}},
      {"D", "S", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {1, 3}},
      {"D", "S", "EXISTS (SELECT 1 FROM {I} I WHERE I.V < {O}.V)", {2, 3}},
      // A TIME lies before every DATE and TIMESTAMP.
      {"T", "D", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {}},
      {"T", "D", "EXISTS (SELECT 1 FROM {I} I WHERE I.V > {O}.V)", {1, 2, 3, 4}},
      {"T", "D", "NOT EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {1, 2, 3, 4, 5}},
      {"D", "T", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {}},
      {"D", "T", "EXISTS (SELECT 1 FROM {I} I WHERE I.V < {O}.V)", {1, 2, 3}},
      {"D", "T", "(SELECT COUNT(*) FROM {I} I WHERE I.V >= {O}.V) = 0", {1, 2, 3, 4}},
      {"D", "T", "V IN (SELECT V FROM {I})", {}},
      {"S", "T", "EXISTS (SELECT 1 FROM {I} I WHERE I.V < {O}.V)", {1, 2, 3, 4}},
      {"S", "T", "EXISTS (SELECT 1 FROM {I} I WHERE I.V >= {O}.V)", {}},
      {"T", "S", "EXISTS (SELECT 1 FROM {I} I WHERE I.V > {O}.V)", {1, 2, 3, 4}},
      // A TIME or a TIMESTAMP finds its equal among its own type's values.
      {"T", "T", "V IN (SELECT V FROM {I})", {1, 2, 3, 4}},
      {"S", "S", "V IN (SELECT V FROM {I})", {1, 2, 3, 4}},
      {"T", "T", "V = ANY (SELECT V FROM {I} WHERE V > 0)", {2, 3, 4}},
      // A number against a BOOLEAN: TRUE is 1, FALSE 0.
      {"N", "B", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {3, 4}},
      {"N", "B", "V IN (SELECT V FROM {I})", {3, 4}},
      {"N", "B", "EXISTS (SELECT 1 FROM {I} I WHERE I.V > {O}.V)", {2, 4}},
      {"B", "N", "V IN (SELECT V FROM {I})", {1, 2}},
      {"B", "N", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {1, 2}},
      {"F", "B", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {2, 3}},
      {"F", "B", "EXISTS (SELECT 1 FROM {I} I WHERE I.V < {O}.V)", {1, 2, 4}},
      {"B", "B", "V = 44", {}},
      {"B", "B", "V = 1", {1}},
      {"B", "B", "V = 0", {2}},
      {"B", "B", "V > 0.5", {1}},
      {"B", "B", "V < 0.5", {2}},
      {"B", "B", "V >= -1", {1, 2}},
      {"B", "B", "V IN (44, 0)", {2}},
      {"B", "B", "V BETWEEN 0.5 AND 44", {1}},
      // A BOOLEAN against a text as two texts, against CURRENCY or a date
      // not at all.
      {"X", "B", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {1}},
      {"C", "B", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {}, 30044},
      {"B", "C", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {}, 30044},
      {"D", "B", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {}, 30044},
      {"B", "D", "V IN (SELECT V FROM {I})", {}, 30044},
      // A text against a DATE reads as a date, or is refused on every path.
      {"G", "D", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {1, 2}},
      {"G", "D", "V IN (SELECT V FROM {I})", {1, 2}},
      {"D", "G", "V IN (SELECT V FROM {I})", {1, 2}},
      {"Z", "D", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {}, 30051},
      {"Z", "D", "V IN (SELECT V FROM {I})", {}, 30051},
      {"D", "Z", "EXISTS (SELECT 1 FROM {I} I WHERE I.V = {O}.V)", {}, 30051},
      {"D", "D", "V = 'zzz'", {}, 30051},
      {"D", "D", "V = '0001-02-13'", {2}},
  };
  return List;
}

std::string Replaced(std::string Text, const std::string& Name, const std::string& By) {
  for (std::size_t at = Text.find(Name); at != std::string::npos; at = Text.find(Name, at + By.size()))
    Text.replace(at, Name.size(), By);
  return Text;
}

class SqlCompareDateKinds : public qxl::testsupport::SqlRunFixture {
protected:
  // A change run as a query component runs it (a subquery needs its host).
  std::int64_t Change(const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Sql);
    Query.ExecSQL();
    return Query.RowsAffected();
  }

  Pairs ReadPairs(const std::string& Sql) { return Read<std::pair<std::int32_t, std::int32_t>>(Sql); }

  // Table Name holding Of's values, indexed on V when Indexed.
  void Make(const std::string& Name, const TTable& Of, bool Indexed) {
    Run("CREATE TABLE " + Name + " (K INTEGER, V " + Of.Type + ", W INTEGER)");
    std::int32_t K = 0;
    for (const std::string& V : Of.Values)
      Run("INSERT INTO " + Name + " (K, V, W) VALUES (" + std::to_string(++K) + ", " + V + ", 0)");
    if (Indexed) Run("CREATE INDEX " + Name + "ByV ON " + Name + " (V)");
  }

  // The joins of the cases' tables pair the rows the rule pairs, whichever
  // side is indexed.
  void CheckJoins() {
    struct TJoin {
      const char* Left;
      const char* Right;
      const char* Op;  // the right row's V against the left's
      Pairs Want;
    };
    const TJoin Joins[] = {
        {"S", "D", "=", {{1, 1}, {4, 3}}},
        {"D", "S", "=", {{1, 1}, {3, 4}}},
        {"S", "D", ">=", {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}, {4, 3}}},
        {"T", "D", "=", {}},
        {"D", "T", "=", {}},
        {"S", "T", "=", {}},
        {"D", "T", ">=", {}},
        {"N", "B", "=", {{3, 1}, {4, 2}}},
        {"N", "B", ">", {{2, 1}, {2, 2}, {4, 1}}},
        {"B", "N", "=", {{1, 3}, {2, 4}}},
        {"F", "B", "=", {{2, 1}, {3, 2}}},
        {"G", "D", "=", {{1, 1}, {2, 2}}},
    };
    std::int32_t n = 0;
    for (const TJoin& J : Joins)
      for (int Variant = 0; Variant < 4; ++Variant) {
        const std::string Suffix = std::to_string(++n);
        const std::string L = std::string("L") + J.Left + Suffix, R = std::string("R") + J.Right + Suffix;
        Make(L, Tables().at(J.Left), Variant & 1);
        Make(R, Tables().at(J.Right), Variant & 2);
        const std::string On = std::string(" I.V ") + J.Op + " O.V";
        SCOPED_TRACE(L + " with " + R + On);
        EXPECT_EQ(ReadPairs("SELECT O.K, I.K FROM " + L + " O JOIN " + R + " I ON" + On), J.Want);
        EXPECT_EQ(ReadPairs("SELECT O.K, I.K FROM " + L + " O, " + R + " I WHERE" + On), J.Want);
        // Every left row, a partner or none.
        Pairs Left = J.Want;
        std::set<std::int32_t> Met;
        for (const auto& [K, Unused] : J.Want) Met.insert(K);
        for (std::int32_t K = 1; K <= static_cast<std::int32_t>(Tables().at(J.Left).Values.size()); ++K)
          if (!Met.count(K)) Left.insert({K, -1});
        EXPECT_EQ(ReadPairs("SELECT O.K, I.K FROM " + L + " O LEFT JOIN " + R + " I ON" + On), Left);
      }
  }

  // The code Step raises; 0 when it runs.
  template <typename F>
  static std::int32_t Code(F&& Step) {
    try {
      Step();
    } catch (const EQXLException& E) {
      return E.NativeError;
    }
    return 0;
  }
};

// Each case and join with an index on neither table, the inner, the outer
// and both.
TEST_F(SqlCompareDateKinds, EveryFormAndChangeMeetsTheRulesRowsWithAnIndexAsWithout) {
  CheckJoins();
  std::int32_t n = 0;
  for (const TCase& C : Cases())
    for (int Variant = 0; Variant < 4; ++Variant) {
      const bool OuterIndexed = Variant & 1, InnerIndexed = Variant & 2;
      const std::string Suffix = std::to_string(++n);
      const std::string O = std::string("O") + C.Outer + Suffix, I = std::string("I") + C.Inner + Suffix;
      Make(O, Tables().at(C.Outer), OuterIndexed);
      Make(I, Tables().at(C.Inner), InnerIndexed);
      const std::string Condition = Replaced(Replaced(C.Condition, "{O}", O), "{I}", I);
      SCOPED_TRACE(Condition + (OuterIndexed ? ", outer indexed" : "") + (InnerIndexed ? ", inner indexed" : ""));
      Keys Got;
      EXPECT_EQ(Code([&] { Got = Read<std::int32_t>("SELECT K FROM " + O + " WHERE " + Condition); }), C.Raises);
      if (C.Raises) continue;
      EXPECT_EQ(Got, C.Want);
      std::int64_t Changed = -1;
      EXPECT_EQ(Code([&] { Changed = Change("UPDATE " + O + " SET W = 1 WHERE " + Condition); }), 0);
      EXPECT_EQ(Changed, static_cast<std::int64_t>(C.Want.size()));
      EXPECT_EQ(Read<std::int32_t>("SELECT K FROM " + O + " WHERE W = 1"), C.Want);
      EXPECT_EQ(Code([&] { Changed = Change("DELETE FROM " + O + " WHERE " + Condition); }), 0);
      EXPECT_EQ(Changed, static_cast<std::int64_t>(C.Want.size()));
      EXPECT_EQ(Read<std::int32_t>("SELECT K FROM " + O + " WHERE W = 1"), Keys{});
      EXPECT_EQ(Read<std::int32_t>("SELECT K FROM " + O + " WHERE W = 0").size(),
                Tables().at(C.Outer).Values.size() - C.Want.size());
    }
}

// The table component's searches over a DATE, a TIME and a BOOLEAN column
// find what WHERE finds: a number is the day, the millisecond, 1 or 0.
TEST_F(SqlCompareDateKinds, TheTableComponentsSearchesFindWhatWhereFinds) {
  struct TSearch {
    const char* Table;
    Variant Key;
    const char* Sql;    // the key as a literal
    std::int32_t Want;  // K of the row found; 0 for none
  };
  const TSearch Searches[] = {
      {"D", Variant(std::int32_t{44}), "44", 2}, {"D", Variant(44.0), "44.0", 2},
      {"D", Variant(44.5), "44.5", 0},           {"T", Variant(std::int32_t{44}), "44", 3},
      {"T", Variant(1000.0), "1000.0", 4},       {"T", Variant(std::int32_t{2}), "2", 0},
      {"B", Variant(std::int32_t{1}), "1", 1},   {"B", Variant(std::int32_t{0}), "0", 2},
      {"B", Variant(std::int32_t{44}), "44", 0},
  };
  for (const bool Indexed : {false, true}) {
    for (const auto& [Name, Of] : Tables())
      if (Name == "D" || Name == "T" || Name == "B") Make(Name + (Indexed ? "X" : "Y"), Of, Indexed);
    for (const TSearch& S : Searches) {
      const std::string Name = std::string(S.Table) + (Indexed ? "X" : "Y");
      SCOPED_TRACE(Name + " " + S.Sql);
      const Keys Where = Read<std::int32_t>("SELECT K FROM " + Name + " WHERE V = " + S.Sql);
      EXPECT_EQ(Where, S.Want ? Keys{S.Want} : Keys{});
      std::unique_ptr<TQXLTable> T = Opened(Name);
      EXPECT_EQ(T->Locate("V", {S.Key}, TLocateOptions{}), S.Want != 0);
      if (S.Want) {
        EXPECT_EQ(T->FieldByName("K").AsInteger(), S.Want);
      }
      if (!Indexed) continue;
      T->SetIndexName(Name + "ByV");
      EXPECT_EQ(T->FindKey({S.Key}), S.Want != 0);
      if (S.Want) {
        EXPECT_EQ(T->FieldByName("K").AsInteger(), S.Want);
      }
      // A range from the key to itself holds that row only.
      T->SetRange({S.Key}, {S.Key});
      Keys InRange;
      for (T->First(); !T->Eof(); T->Next()) InRange.insert(T->FieldByName("K").AsInteger());
      EXPECT_EQ(InRange, S.Want ? Keys{S.Want} : Keys{});
      T->CancelRange();
    }
  }
}

}  // namespace compare_date_kinds_test
