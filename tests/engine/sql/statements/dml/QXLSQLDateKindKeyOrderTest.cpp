// Joins and subqueries whose keys are DATE, TIME and TIMESTAMP against each
// other, or a BOOLEAN against a number, met through the keys' order: every
// form gives the rule's rows with the inner side indexed and not, NULL keys
// meeting nothing. A model of the rule gives the expected rows: a date kind
// as its date and time of day (a TIME's date missing, before every day), a
// BOOLEAN as 1 or 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace date_kind_key_order_test {

using Keys = std::multiset<std::int32_t>;
using TPair = std::pair<std::int32_t, std::int32_t>;
using Pairs = std::multiset<TPair>;

// Where the rule puts a value: a date kind by its date and its millisecond
// of the day, a BOOLEAN or a number by its number (the second part 0).
using TModelKey = std::pair<double, double>;
constexpr double Missing = -std::numeric_limits<double>::infinity();

struct TValue {
  const char* Sql;  // NULL, or a literal of the column's type
  std::optional<TModelKey> Key;
};

// Each table (K, V) with K from 1 in the order given. Rows the SQL text
// cannot write (a TIMESTAMP without its date) are copied from another table.
struct TTable {
  const char* Type;
  std::vector<TValue> Values;
  const char* CopiedFrom;  // its rows' V appended, as they convert (or none)
};

const std::map<std::string, TTable>& Tables() {
  static const std::map<std::string, TTable> List = {
      {"D",
       {"DATE",
        {{"1", TModelKey{1, 0}},
         {"44", TModelKey{44, 0}},
         {"NULL", {}},
         {"255", TModelKey{255, 0}},
         {"44", TModelKey{44, 0}}},
        nullptr}},
      // Day 1 at midnight and noon, day 44 at 6:00 and midnight, day 255;
      // then TIMEs 0 and 44 ms made TIMESTAMPs, their date missing.
      {"S",
       {"TIMESTAMP",
        {{"1.0", TModelKey{1, 0}},
         {"1.5", TModelKey{1, 43200000}},
         {"NULL", {}},
         {"44.25", TModelKey{44, 21600000}},
         {"44.0", TModelKey{44, 0}},
         {"255.0", TModelKey{255, 0}}},
        "T"}},
      {"T",
       {"TIME",
        {{"0", TModelKey{Missing, 0}},
         {"1", TModelKey{Missing, 1}},
         {"44", TModelKey{Missing, 44}},
         {"NULL", {}},
         {"1000", TModelKey{Missing, 1000}}},
        nullptr}},
      {"B",
       {"BOOLEAN",
        {{"TRUE", TModelKey{1, 0}}, {"FALSE", TModelKey{0, 0}}, {"NULL", {}}, {"TRUE", TModelKey{1, 0}}},
        nullptr}},
      {"N",
       {"INTEGER",
        {{"44", TModelKey{44, 0}},
         {"-1", TModelKey{-1, 0}},
         {"1", TModelKey{1, 0}},
         {"0", TModelKey{0, 0}},
         {"NULL", {}},
         {"1", TModelKey{1, 0}}},
        nullptr}},
      {"F",
       {"FLOAT",
        {{"0.5", TModelKey{0.5, 0}},
         {"1.0", TModelKey{1, 0}},
         {"NULL", {}},
         {"0.0", TModelKey{0, 0}},
         {"2.0", TModelKey{2, 0}}},
        nullptr}},
  };
  return List;
}

// The model's key of each row of a table, K - 1 indexing it.
std::vector<std::optional<TModelKey>> ModelKeys(const TTable& Of) {
  std::vector<std::optional<TModelKey>> Rows;
  for (const TValue& V : Of.Values) Rows.push_back(V.Key);
  if (Of.CopiedFrom)
    for (const auto& Key : ModelKeys(Tables().at(Of.CopiedFrom))) Rows.push_back(Key);
  return Rows;
}

// The model's answer of each form for outer rows O and inner rows I.
struct TModel {
  Pairs Join, LeftJoin;
  Keys Met, Unmet;
};

TModel Model(const TTable& Outer, const TTable& Inner) {
  const auto O = ModelKeys(Outer), I = ModelKeys(Inner);
  TModel M;
  for (std::size_t o = 0; o < O.size(); ++o) {
    const auto OK = static_cast<std::int32_t>(o + 1);
    bool Met = false;
    for (std::size_t i = 0; i < I.size(); ++i)
      if (O[o] && I[i] && *O[o] == *I[i]) {
        M.Join.insert({OK, static_cast<std::int32_t>(i + 1)});
        Met = true;
      }
    if (Met)
      M.Met.insert(OK);
    else
      M.Unmet.insert(OK);
  }
  M.LeftJoin = M.Join;
  for (const std::int32_t K : M.Unmet) M.LeftJoin.insert({K, -1});
  return M;
}

class SqlDateKindKeyOrder : public qxl::testsupport::SqlRunFixture {
protected:
  // Table Name holding Of's rows, indexed on V when Indexed.
  void Make(const std::string& Name, const std::string& Kind, bool Indexed) {
    const TTable& Of = Tables().at(Kind);
    Run("CREATE TABLE " + Name + " (K INTEGER, V " + Of.Type + ")");
    std::int32_t K = 0;
    for (const TValue& V : Of.Values)
      Run("INSERT INTO " + Name + " (K, V) VALUES (" + std::to_string(++K) + ", " + V.Sql + ")");
    if (Of.CopiedFrom) {
      const std::string From = Name + "From";
      Make(From, Of.CopiedFrom, false);
      Run("INSERT INTO " + Name + " (K, V) SELECT K + " + std::to_string(K) + ", V FROM " + From);
    }
    if (Indexed) Run("CREATE INDEX " + Name + "ByV ON " + Name + " (V)");
  }
};

// Each pair taken through the order, each way round, the inner table
// indexed or not (the outer one too): every join form and subquery the
// model's rows.
TEST_F(SqlDateKindKeyOrder, EveryFormGivesTheRulesRowsWithTheInnerSideIndexedAndNot) {
  const std::pair<const char*, const char*> Kinds[] = {
      {"D", "S"}, {"S", "D"}, {"D", "T"}, {"T", "D"}, {"T", "S"},
      {"S", "T"}, {"B", "N"}, {"N", "B"}, {"B", "F"}, {"F", "B"},
  };
  std::int32_t n = 0;
  for (const auto& [OuterKind, InnerKind] : Kinds) {
    const TModel M = Model(Tables().at(OuterKind), Tables().at(InnerKind));
    for (int Variant = 0; Variant < 4; ++Variant) {
      const std::string Suffix = std::to_string(++n);
      const std::string O = std::string("O") + OuterKind + Suffix, I = std::string("I") + InnerKind + Suffix;
      Make(O, OuterKind, Variant & 1);
      Make(I, InnerKind, Variant & 2);
      SCOPED_TRACE(O + " against " + I + ((Variant & 1) ? ", outer indexed" : "") +
                   ((Variant & 2) ? ", inner indexed" : ""));
      const std::string From = " FROM " + O + " O";
      const struct {
        std::string Sql;
        Pairs Want;
      } Joins[] = {
          {"SELECT O.K, I.K" + From + " JOIN " + I + " I ON I.V = O.V", M.Join},
          {"SELECT O.K, I.K" + From + ", " + I + " I WHERE O.V = I.V", M.Join},
          // USING names the tables' own names.
          {"SELECT " + O + ".K, " + I + ".K FROM " + O + " JOIN " + I + " USING (V)", M.Join},
          {"SELECT O.K, I.K" + From + " LEFT JOIN " + I + " I ON O.V = I.V", M.LeftJoin},
      };
      for (const auto& J : Joins) EXPECT_EQ(Read<TPair>(J.Sql), J.Want) << J.Sql;
      const struct {
        std::string Condition;
        Keys Want;
      } Subqueries[] = {
          {"V IN (SELECT V FROM " + I + ")", M.Met},
          {"EXISTS (SELECT 1 FROM " + I + " I WHERE I.V = O.V)", M.Met},
          {"NOT EXISTS (SELECT 1 FROM " + I + " I WHERE O.V = I.V)", M.Unmet},
      };
      for (const auto& S : Subqueries) {
        const std::string Sql = "SELECT K" + From + " WHERE " + S.Condition;
        EXPECT_EQ(Read<std::int32_t>(Sql), S.Want) << Sql;
      }
    }
  }
}

}  // namespace date_kind_key_order_test
