// Correlated IN, NOT IN, = ANY and <> ALL, and the scalar lookup, of the
// common form (an equality of the subquery's column with the outer row's)
// on INTEGER, FLOAT and VARCHAR keys, without an index and with one on each
// inner column. Each query is compared row for row with the same query
// whose equality is wrapped in an OR, a form never searched by key, so run
// for each outer row as before. The key groups hold NULL and NaN values,
// some are empty, and NULL and NaN keys meet nothing. The keyed form parses
// its text a bounded number of times per statement, whatever the rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/nodes/QXLExprNodeSubquery.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/support/SweepSpread.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace correlated_in_test {

const double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t OuterRows = 60;
// Parses of a statement whose subquery is planned once: the statement's
// own questions (type, correlation) and the keyed plan, never one a row.
constexpr std::uint64_t PlannedOnce = 8;

// One row's numbers: Key (a NULL key when KeyNull, a NaN FLOAT key when
// KeyNaN) and Value (NULL when ValueNull, a NaN FLOAT value when ValueNaN).
struct TRow {
  std::int64_t Key;
  bool KeyNull, KeyNaN;
  std::int64_t Value;
  bool ValueNull, ValueNaN;
};
// O's keys run over 0..11, P's over 0..8 only, so that some groups are
// empty; both tables hold NULL and NaN keys and values.
TRow ORow(std::int64_t K) { return {K % 12, K % 13 == 0, K % 11 == 0, K % 7, K % 5 == 0, K % 9 == 0}; }
TRow PRow(std::int64_t K) { return {K % 9, K % 10 == 0, K % 8 == 0, K % 6, K % 7 == 0, K % 11 == 0}; }

std::string Text(std::int64_t Number) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "t%03lld", static_cast<long long>(Number));
  return Buffer;
}

class SqlCorrelatedIn : public ::testing::Test {
protected:
  SqlCorrelatedIn() {
    RegisterSQLExpressions();
    const std::string Columns = "K INTEGER, I INTEGER, F FLOAT, V VARCHAR(10), X INTEGER, Y FLOAT, S VARCHAR(10)";
    Run("CREATE TABLE MEMORY O (" + Columns + ", M INTEGER)");
    Run("CREATE TABLE MEMORY P (" + Columns + ")");
    Fill("O", ORow, OuterRows);
    Fill("P", PRow, 45);
  }

  void Run(const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    Query.ExecSQL();
  }

  // Each row's columns as text, NULL as "-"; or the error's code.
  static std::vector<std::string> Rows(const std::string& Sql) {
    std::vector<std::string> Found;
    try {
      TQXLQuery Query;
      Query.SetDatabaseName("MEMORY");
      Query.SQL().Add(Sql);
      Query.Open();
      for (Query.First(); !Query.Eof(); Query.Next()) {
        std::string Row;
        for (std::int32_t i = 0; i < Query.FieldCount(); ++i)
          Row += (Query.Fields(i).IsNull() ? std::string("-") : Query.Fields(i).AsString()) + "|";
        Found.push_back(Row);
      }
    } catch (const EQXLException& E) {
      Found.push_back("error " + std::to_string(E.NativeError));
    }
    return Found;
  }

  // Rows of Sql, counting how many times subquery texts were parsed again.
  static std::vector<std::string> Counted(const std::string& Sql, std::uint64_t& Parses) {
    const std::uint64_t Before = TQXLExprNodeSubquery::ParsesAgain();
    std::vector<std::string> Found = Rows(Sql);
    Parses = TQXLExprNodeSubquery::ParsesAgain() - Before;
    return Found;
  }

  void IndexInnerColumns() {
    for (const std::string Column : {"K", "I", "F", "V", "X", "Y", "S"})
      Run("CREATE INDEX By" + Column + " ON MEMORY P (" + Column + ")");
  }

private:
  static void Fill(const std::string& Name, TRow (*Row)(std::int64_t), std::int64_t Count) {
    TQXLTable T;
    T.SetDatabaseName("MEMORY");
    T.SetTableName(Name);
    T.Open();
    for (std::int64_t K = 1; K <= Count; ++K) {
      const TRow R = Row(K);
      T.Append();
      T.FieldByName("K").SetAsInteger(K);
      if (!R.KeyNull) {
        T.FieldByName("I").SetAsInteger(R.Key);
        T.FieldByName("F").SetAsFloat(R.KeyNaN ? NaN : static_cast<double>(R.Key) / 4);
        T.FieldByName("V").SetAsString(Text(R.Key));
      }
      if (!R.ValueNull) {
        T.FieldByName("X").SetAsInteger(R.Value);
        T.FieldByName("Y").SetAsFloat(R.ValueNaN ? NaN : static_cast<double>(R.Value));
        T.FieldByName("S").SetAsString(Text(R.Value));
      }
      T.Post();
    }
  }

  TQXLEngineScope Engine;
};

struct TForm {
  const char* Key;    // the key column of both tables
  const char* Outer;  // the outer value
  const char* Inner;  // the subquery's column
};
// Each key type; the values of one type, of two numbers (INTEGER against
// FLOAT: the order covers the rule, with NaN rows) and of a text against a
// number (compared as texts: searched row by row); the key column itself.
const TForm Forms[] = {{"I", "X", "X"}, {"F", "Y", "Y"}, {"V", "S", "S"}, {"I", "X", "Y"},
                       {"F", "Y", "X"}, {"V", "S", "X"}, {"I", "I", "I"}, {"F", "Y", "F"}};

// The subquery of Form, keyed or with its equality wrapped, with an extra
// condition on its own rows or none.
std::string Subquery(const TForm& Form, bool Keyed, const char* Extra) {
  const std::string Equality = std::string("P.") + Form.Key + " = O." + Form.Key;
  return std::string("(SELECT P.") + Form.Inner + " FROM MEMORY P WHERE " +
         (Keyed ? Equality : "(" + Equality + " OR 1 = 0)") + Extra + ")";
}

// Each predicate as a WHERE, and its negation (which tells FALSE from
// UNKNOWN), in a SELECT and an UPDATE: the same rows keyed as wrapped, the
// keyed form planned once.
TEST_F(SqlCorrelatedIn, InAnyAndAllOfAnOuterKeyAnswerAsTheRunPerRow) {
  const char* Predicates[] = {"O.%s IN %s", "O.%s NOT IN %s", "O.%s = ANY %s", "O.%s <> ALL %s"};
  const char* Extras[] = {"", " AND P.K <> 4"};
  // Under the sanitizers each form meets each predicate once in each index
  // variant, the extra condition and the negation taken in turn.
  const auto Taken = [](std::size_t FormNo, std::size_t PredicateNo, std::size_t ExtraNo, bool Negated) {
    return !testsupport::SweepSpread() || ExtraNo * 2 + (Negated ? 1 : 0) == (FormNo + PredicateNo) % 4;
  };
  for (const bool Indexed : {false, true}) {
    if (Indexed) IndexInnerColumns();
    for (std::size_t f = 0; f < std::size(Forms); ++f)
      for (std::size_t p = 0; p < std::size(Predicates); ++p)
        for (std::size_t e = 0; e < std::size(Extras); ++e)
          for (const bool Negated : {false, true}) {
            if (!Taken(f, p, e, Negated)) continue;
            const TForm& Form = Forms[f];
            const char* Predicate = Predicates[p];
            const char* Extra = Extras[e];
            auto Where = [&](bool Keyed) {
              char Buffer[256];
              std::snprintf(Buffer, sizeof Buffer, Predicate, Form.Outer, Subquery(Form, Keyed, Extra).c_str());
              return std::string(" WHERE ") + (Negated ? "NOT (" : "(") + Buffer + ")";
            };
            const std::string Sql = "SELECT K FROM MEMORY O" + Where(true);
            SCOPED_TRACE(std::string(Indexed ? "indexed: " : "no index: ") + Sql);
            std::uint64_t KeyedParses = 0, WrappedParses = 0;
            const std::vector<std::string> Keyed = Counted(Sql, KeyedParses);
            const std::vector<std::string> Wrapped = Counted("SELECT K FROM MEMORY O" + Where(false), WrappedParses);
            ASSERT_GE(WrappedParses, static_cast<std::uint64_t>(OuterRows)) << "the wrapped form is run per row";
            EXPECT_EQ(Keyed, Wrapped);
            EXPECT_LE(KeyedParses, PlannedOnce);
            Run("UPDATE MEMORY O SET M = NULL");
            Run("UPDATE MEMORY O SET M = 1" + Where(true));
            EXPECT_EQ(Rows("SELECT K FROM MEMORY O WHERE M = 1"), Wrapped);
          }
  }
}

// The scalar lookup as a value and as a predicate's operand: NULL for an
// empty group (as a value), the group's one value, 20249 for an empty group
// and 20247 for one of two rows where one row is required. A value of a
// group of several rows is the first its run reads, in its plan's order:
// that run gives it, so such a statement is not planned once.
TEST_F(SqlCorrelatedIn, ScalarLookupOfAnOuterKeyAnswersAsTheRunPerRow) {
  struct TCase {
    const char* Sql;  // %s: the subquery
    const char* Key;  // the key column; K is unique in P, some O.K are not there
    const char* Extra;
    bool Once;  // planned once
  } Cases[] = {
      {"SELECT K, %s FROM MEMORY O", "K", "", true},                           // one row or none
      {"SELECT K, %s FROM MEMORY O", "K", " AND P.X IS NOT NULL", true},       // NULL values out
      {"SELECT K, %s FROM MEMORY O", "I", "", false},                          // groups of many
      {"SELECT K, %s FROM MEMORY O", "I", " AND P.K = 3", true},               // one group of one row
      {"SELECT K FROM MEMORY O WHERE O.X = %s", "K", "", true},                // an empty group: 20249
      {"SELECT K FROM MEMORY O WHERE O.X = %s", "I", "", true},                // two rows: 20247
      {"SELECT K FROM MEMORY O WHERE O.K <= 45 AND O.X = %s", "K", "", true},  // every group of one row
  };
  for (const bool Indexed : {false, true}) {
    if (Indexed) IndexInnerColumns();
    for (const auto& C : Cases)
      for (const char* Inner : {"X", "Y", "S"}) {
        const TForm Form{C.Key, Inner, Inner};
        auto Sql = [&](bool Keyed) {
          char Buffer[320];
          std::snprintf(Buffer, sizeof Buffer, C.Sql, Subquery(Form, Keyed, C.Extra).c_str());
          return std::string(Buffer);
        };
        SCOPED_TRACE(std::string(Indexed ? "indexed: " : "no index: ") + Sql(true));
        std::uint64_t KeyedParses = 0, WrappedParses = 0;
        const std::vector<std::string> Keyed = Counted(Sql(true), KeyedParses);
        const std::vector<std::string> Wrapped = Counted(Sql(false), WrappedParses);
        ASSERT_GE(WrappedParses, 2u) << "the wrapped form is run per row";
        EXPECT_EQ(Keyed, Wrapped);
        if (C.Once) {
          EXPECT_LE(KeyedParses, PlannedOnce);
        }
      }
  }
}

// DELETE by a correlated NOT IN removes the rows the SELECT gives, only.
TEST_F(SqlCorrelatedIn, DeleteByACorrelatedNotInRemovesItsRowsOnly) {
  IndexInnerColumns();
  const std::string Where = " WHERE O.Y NOT IN (SELECT P.Y FROM MEMORY P WHERE P.F = O.F)";
  const std::vector<std::string> All = Rows("SELECT K FROM MEMORY O");
  const std::vector<std::string> Gone = Rows("SELECT K FROM MEMORY O" + Where);
  ASSERT_FALSE(Gone.empty());
  ASSERT_LT(Gone.size(), All.size());
  const std::uint64_t Before = TQXLExprNodeSubquery::ParsesAgain();
  Run("DELETE FROM MEMORY O" + Where);
  EXPECT_LE(TQXLExprNodeSubquery::ParsesAgain() - Before, PlannedOnce);
  std::vector<std::string> Kept;
  const std::set<std::string> GoneSet(Gone.begin(), Gone.end());
  for (const std::string& Row : All)
    if (!GoneSet.count(Row)) Kept.push_back(Row);
  EXPECT_EQ(Rows("SELECT K FROM MEMORY O"), Kept);
}

}  // namespace correlated_in_test
