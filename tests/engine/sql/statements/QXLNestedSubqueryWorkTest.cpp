// The work of a query whose subqueries nest: each subquery's text is parsed
// a bounded number of times, so a text nested twice as deep costs twice the
// parsing, not its square or more; and what nested, correlated, IN, EXISTS,
// quantified and scalar subqueries answer (or raise) is what it was. Work is
// counted on the text's lexer, never timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/lexer/QXLLexer.h"
#include "engine/sql/nodes/QXLSubqueryCommand.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/SqlFileFixture.h"

using namespace qxl;

namespace {

using TRows = std::vector<std::string>;

// Outer, then Depth times Open, then Innermost, then a ")" for each Open.
std::string Nested(std::int32_t Depth, const std::string& Outer, const std::string& Open,
                   const std::string& Innermost) {
  std::string Text = Outer;
  for (std::int32_t i = 0; i < Depth; ++i) Text += Open;
  return Text + Innermost + std::string(static_cast<std::size_t>(Depth), ')');
}

// Every row's values, "|" between columns, sorted.
TRows SortedRows(TQXLDataSet& Result) {
  TRows Rows = testsupport::RowTexts(Result);
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

class NestedSubqueryWork : public testsupport::SqlFileFixture {
protected:
  void SetUp() override {
    MakeAndOpen();
    Run("CREATE TABLE T (Id INTEGER, Grp INTEGER)");
    Run("CREATE TABLE E (Id INTEGER)");
    for (const char* Row : {"(1, 10)", "(2, 10)", "(3, 20)"})
      Run(std::string("INSERT INTO T (Id, Grp) VALUES ") + Row);
  }

  // The rows of Text opened through the query component, or the error's
  // code and text.
  TRows Rows(const std::string& Text) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Text);
    try {
      Query.Open();
      return SortedRows(Query);
    } catch (const EQXLException& Ex) {
      return {std::to_string(Ex.NativeError) + ": " + Ex.what()};
    }
  }

  struct TWork {
    TRows Rows;
    std::int64_t SubqueryParses = 0;
    std::int64_t ProductionCalls = 0;
  };
  // Text parsed and run as a query expression on a lexer of its own, whose
  // count of the work done for the text is then read.
  TWork Work(const std::string& Text) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    TQXLLexer Lexer(Text, nullptr, false);
    Lexer.GetNextCommand();
    TWork W;
    std::unique_ptr<TQXLSubqueryCommand> Command = Query.CreateSubqueryCommand(Lexer);
    bool ReadOnly = false;
    Command->ExecSQL(&Query, true, false, ReadOnly, nullptr, nullptr);
    W.Rows = SortedRows(*Command->GetResultDataset());
    W.SubqueryParses = Lexer.ParseWork().SubqueryParses;
    W.ProductionCalls = Lexer.ParseWork().ProductionCalls;
    return W;
  }
};

// T: (1, 10), (2, 10), (3, 20); E is empty.
struct TChain {
  const char* Outer;
  const char* Open;
  const char* Innermost;
  // Texts parsed beyond one per "Open": the whole text and an innermost
  // subquery.
  std::int64_t ExtraTexts;
  TRows Expected;
};
const TChain Chains[] = {
    {"SELECT Id FROM T WHERE Id IN ", "(SELECT Id FROM T WHERE Id IN ", "(1)", 1, {"1"}},
    {"SELECT Id FROM T WHERE Id = ", "(SELECT Id FROM T WHERE Id = ", "(SELECT MAX(Id) FROM T)", 2, {"3"}},
    {"SELECT Id FROM T WHERE EXISTS ", "(SELECT Id FROM T WHERE EXISTS ", "(SELECT Id FROM T)", 2, {"1", "2", "3"}},
    {"SELECT Id FROM T WHERE EXISTS ", "(SELECT Id FROM T WHERE EXISTS ", "(SELECT Id FROM E)", 2, {}},
    {"SELECT Id FROM T WHERE Id >= ALL ", "(SELECT Id FROM T WHERE Id >= ALL ", "(SELECT Id FROM T)", 2, {"3"}},
};

// Each level's text is parsed once however deep it lies, and every level
// adds the same parsing work: deeper by two levels costs the same more at 8,
// 10 and 12; 100 levels are parsed once each too.
TEST_F(NestedSubqueryWork, EachUncorrelatedLevelIsParsedOnceAndAddsTheSameWork) {
  for (const TChain& C : Chains) {
    std::vector<std::int64_t> Productions;
    for (std::int32_t Depth : {8, 10, 12, 100}) {
      const std::string Text = Nested(Depth, C.Outer, C.Open, C.Innermost);
      const TWork W = Work(Text);
      EXPECT_EQ(W.Rows, C.Expected) << Text;
      EXPECT_EQ(W.SubqueryParses, Depth + C.ExtraTexts) << Text;
      Productions.push_back(W.ProductionCalls);
    }
    EXPECT_GT(Productions[1], Productions[0]) << C.Open;
    EXPECT_EQ(Productions[2] - Productions[1], Productions[1] - Productions[0]) << C.Open;
  }
}

// A correlated subquery plans and runs again for each outer row, and each
// plan parses its text again; the uncorrelated chain inside it is parsed
// once per such parse, so the chain's depth adds work linearly.
TEST_F(NestedSubqueryWork, AChainInsideACorrelatedSubqueryAddsWorkLinearly) {
  std::vector<std::int64_t> Parses;
  for (std::int32_t Depth : {8, 10, 12}) {
    const std::string Text = Nested(Depth,
                                    "SELECT Id FROM T a WHERE EXISTS (SELECT Id FROM T b WHERE b.Grp = a.Grp AND "
                                    "b.Id <> a.Id AND b.Id IN ",
                                    "(SELECT Id FROM T WHERE Id IN ", "(SELECT Id FROM T)") +
                             ")";
    const TWork W = Work(Text);
    EXPECT_EQ(W.Rows, (TRows{"1", "2"})) << Text;
    Parses.push_back(W.SubqueryParses);
  }
  EXPECT_GT(Parses[1], Parses[0]);
  EXPECT_EQ(Parses[2] - Parses[1], Parses[1] - Parses[0]);
  // The correlated text and the chain's 13 texts inside it are parsed at
  // most once alone, once for each of the two operators it may be tested
  // by, and once for each of the three outer rows.
  EXPECT_LE(Parses[2], 1 + 6 * 14);
}

TEST_F(NestedSubqueryWork, AnswersAndErrorsOfNestedAndCorrelatedSubqueries) {
  struct TCase {
    std::string Sql;
    TRows Expected;
  } Cases[] = {
      {Nested(8, "SELECT Id FROM T WHERE Id IN ", "(SELECT Id FROM T WHERE Id IN ", "(2, 3)"), {"2", "3"}},
      {Nested(8, "SELECT Id FROM T WHERE Id NOT IN ", "(SELECT Id FROM T WHERE Id IN ", "(2, 3)"), {"1"}},
      {Nested(8, "SELECT Id FROM T WHERE Id = ", "(SELECT Id FROM T WHERE Id = ", "(SELECT MIN(Id) FROM T)"), {"1"}},
      {Nested(8, "SELECT Id FROM T WHERE NOT EXISTS ", "(SELECT Id FROM T WHERE EXISTS ", "(SELECT Id FROM E)"),
       {"1", "2", "3"}},
      {Nested(8, "SELECT Id FROM T WHERE Id < ANY ", "(SELECT Id FROM T WHERE Id >= ALL ", "(SELECT Id FROM T)"),
       {"1", "2"}},
      // Correlated, alone and nested in each other.
      {"SELECT Id FROM T a WHERE EXISTS (SELECT Id FROM T b WHERE b.Grp = a.Grp AND b.Id <> a.Id)", {"1", "2"}},
      {"SELECT Id FROM T a WHERE NOT EXISTS (SELECT Id FROM T b WHERE b.Grp = a.Grp AND b.Id <> a.Id)", {"3"}},
      {"SELECT Id FROM T a WHERE a.Id IN (SELECT b.Id FROM T b WHERE b.Grp = a.Grp AND b.Id > 1)", {"2", "3"}},
      {"SELECT Id, (SELECT MAX(b.Id) FROM T b WHERE b.Grp = a.Grp) AS M FROM T a", {"1|2", "2|2", "3|3"}},
      {"SELECT Id FROM T a WHERE EXISTS (SELECT Id FROM T b WHERE b.Grp = a.Grp AND "
       "EXISTS (SELECT Id FROM T c WHERE c.Grp = b.Grp AND c.Id > b.Id))",
       {"1", "2"}},
      {"SELECT Id FROM T a WHERE Id = (SELECT MAX(b.Id) FROM T b WHERE b.Grp = a.Grp AND "
       "b.Id IN (SELECT Id FROM T WHERE Id IN (SELECT Id FROM T WHERE Id < 3)))",
       {"2"}},
      // The shape errors, raised from deep inside.
      {Nested(8, "SELECT Id FROM T WHERE Id = ", "(SELECT Id FROM T WHERE Id = ", "(SELECT Id FROM T)"),
       {"20247: Subquery must have only one row - Native error: 20247"}},
      {Nested(8, "SELECT Id FROM T WHERE Id = ", "(SELECT Id FROM T WHERE Id = ", "(SELECT Id FROM E)"),
       {"20249: Subquery must have one row, but it contains 0 rows - Native error: 20249"}},
      {Nested(8, "SELECT Id FROM T WHERE Id IN ", "(SELECT Id FROM T WHERE Id IN ", "(SELECT Id, Grp FROM T)"),
       {"20246: Subquery must have only one result field, but subquery's FieldCount=2 - Native error: 20246"}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Rows(C.Sql), C.Expected) << C.Sql;
}

}  // namespace
