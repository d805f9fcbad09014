/*
 * Checks which index scan conditions the search engine derives from a parsed filter, and how it
 * lends the nodes of a chosen condition out of the expression and takes them back. SetUp fills the
 * standard cursor and defines five indexes with object IDs 1 to 5, one of them on two columns, one
 * case-insensitive and one descending. Conditions hands one expression to a condition array,
 * matches it against those indexes, and prints each derived condition as index ID, bound and
 * key-field count. The lending test also evaluates the filter before and after the round trip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/search/QXLScanSearchCondition.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "tests/engine/sql/expr/ExpressionTestCursor.h"

using namespace qxl;

namespace qxl::exprtest {
namespace {

// Any other condition kind prints as ?, so an unexpected kind shows up in the compared string.
const char* ConditionText(TQXLSearchCondition C) {
  switch (C) {
    case scEqual: return "=";
    case scLower: return "<";
    case scGreater: return ">";
    case scLowerEqual: return "<=";
    case scGreaterEqual: return ">=";
    default: return "?";
  }
}

class ExpressionIndexScan : public ::testing::Test {
protected:
  TExpressionTestCursor Cursor;
  // The ObjectID of each definition is the IndexID that a derived condition reports.
  TQXLIndexDefs Indexes;

  void SetUp() override {
    Cursor.Standard();
    Add("BY_ID", 1, {"ID"}, {"ASC"}, {"CASE"});
    Add("BY_NAME", 2, {"NAME"}, {"ASC"}, {"CASE"});
    // A case-insensitive index on NAME; the table maps "UPPER(NAME) = 'SMITH'" to it but not to an
    // all-lowercase comparison.
    Add("BY_NAME_NOCASE", 3, {"NAME"}, {"ASC"}, {"NO_CASE"});
    Add("BY_ID_QTY", 4, {"ID", "QTY"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    // A descending index, so a lower bound on PRICE is expected as a < condition.
    Add("BY_PRICE_DOWN", 5, {"PRICE"}, {"DESC"}, {"CASE"});
  }
  void Add(const char* Name, std::int32_t ID, std::vector<std::string> Columns, std::vector<std::string> Order,
           std::vector<std::string> Case) {
    TQXLIndexDef* D = Indexes.AddCreated();
    D->Name = Name;
    D->ObjectID = ID;
    // Columns, orders and case options are given by position in the three vectors.
    D->AssignByNames(Columns, Order, Case);
  }
  // The conditions the search engine draws from the filter: index, bound and
  // key count, in order.
  std::string Conditions(qxl::TQXLExpression& E) {
    TQXLScanSearchConditionArray Array;
    Array.AddExpression(&E);
    Array.CreateIndexScanConditionsFromExpressions(&Indexes, 0);
    std::string S;
    for (std::int32_t i = 0; i < Array.Count(); ++i) {
      const TQXLScanSearchCondition* C = Array.Item(i);
      // Conditions the array did not draw from the expression are skipped; each printed entry
      // reads like "4=2": index 4, equality, two key fields.
      if (!C->CreatedFromExpression) continue;
      S += (S.empty() ? "" : " ") + std::to_string(C->IndexID) + ConditionText(C->Condition) +
           std::to_string(C->KeyFieldCount);
    }
    return S;
  }
};

// A condition on both key columns of BY_ID_QTY counts two key fields whatever the order of the
// conjuncts, and "5 < ID" is turned into ID > 5. OR, NOT, <>, IN and a negated constant yield no
// condition at all.
TEST_F(ExpressionIndexScan, ComparisonsOnIndexedColumnsBecomeScanConditions) {
  struct Case {
    const char* Filter;
    const char* Conditions;
  } Cases[] = {
      {"ID = 5", "1=1 4=1"},
      {"ID = 5 AND QTY = 2", "1=1 4=2"},
      {"QTY = 2 AND ID = 5", "1=1 4=2"},
      {"ID > 1 AND QTY = 2", "1>1 4>1"},
      {"5 < ID", "1>1 4>1"},
      // An upper bound is closed before the NULL keys, which lie first.
      {"ID <= 9", "1<=1 1>1 4<=1 4>1"},
      {"ID <> 5", ""},
      {"ID = 5 OR QTY = 2", ""},
      {"NOT ID = 5", ""},
      {"ID IN (1, 2)", ""},
      {"ID = -5", ""},
      {"ID IS NULL", "1=1 4=1"},
      {"ID IS NOT NULL AND FLAG", "1>1 4>1"},
      {"NAME = 'Smith'", "2=1"},
      {"UPPER(NAME) = 'SMITH'", "3=1"},
      {"UPPER(NAME) = 'Smith'", ""},
      {"PRICE > 1", "5<1"},
      {"FLAG AND (ID = 5 AND PRICE <= 2)", "1=1 4=1 5>=1 5<1"},
  };
  for (const Case& C : Cases) {
    qxl::TQXLExpression E;
    E.ParseForFilter(&Cursor, C.Filter, false, false);
    EXPECT_EQ(Conditions(E), C.Conditions) << C.Filter;
  }
}

TEST_F(ExpressionIndexScan, NodesOfTheChosenConditionAreLentOutAndGivenBack) {
  struct Case {
    const char* Filter;
    std::int32_t ChildrenWhileLent;  // -1: the root itself is lent
  } Cases[] = {{"ID = 5 AND FLAG", 1}, {"ID = 7", -1}, {"FLAG AND NAME = 'x' AND ID > 3", 2}};
  for (const Case& C : Cases) {
    qxl::TQXLExpression E;
    E.ParseForFilter(&Cursor, C.Filter, false, false);
    // The comma operator binds the record first and then evaluates, so Before is the filter's
    // result before any node is lent.
    const bool Before = (E.AssignCursorBuffer(Cursor.CurrentRecord(), false), E.GetResult());
    TQXLScanSearchConditionArray Array;
    Array.AddExpression(&E);
    Array.CreateIndexScanConditionsFromExpressions(&Indexes, 0);
    std::int32_t Chosen = -1;
    for (std::int32_t i = 0; i < Array.Count() && Chosen < 0; ++i)
      if (Array.Item(i)->IndexID == 1) Chosen = i;
    ASSERT_GE(Chosen, 0) << C.Filter;
    // Lends out the nodes of the condition chosen for index 1; when the whole filter is that
    // condition, the expression is left empty.
    Array.ExtractChosenConditionsFromExpressions(Chosen, -1);
    if (C.ChildrenWhileLent < 0) {
      EXPECT_TRUE(E.IsEmpty()) << C.Filter;
    } else {
      ASSERT_NE(E.Root(), nullptr);
      EXPECT_EQ(E.Root()->ChildCount(), C.ChildrenWhileLent) << C.Filter;
    }
    // Giving a node back twice, or one never lent, changes nothing.
    Array.ReturnExtractedConditionsToExpressions(Chosen, -1);
    Array.ReturnExtractedConditionsToExpressions(Chosen, -1);
    // After the nodes are given back, adding a null node must leave the tree in place, and the
    // filter must give the same result as before it was lent.
    E.AddNode(nullptr);
    EXPECT_FALSE(E.IsEmpty());
    EXPECT_EQ(E.GetResult(), Before) << C.Filter;
  }
}

}  // namespace
}  // namespace qxl::exprtest
