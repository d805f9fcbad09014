/*
 * Tests how comparison and IS NULL nodes decide which indexes can bound a scan, and how they
 * become search conditions carrying key buffers. The fixture builds indexes over the test cursor's
 * columns: ascending, descending, case-insensitive, two-column, and temporary ones for two
 * sessions. CanUseIndex is asked for one key column at a time, given the condition built so far.
 * AddAsIndexScanCondition makes the first conditions, and ExtendIndexScanCondition appends
 * equalities on later columns to one of them. Keys are read back from a condition's buffer through
 * the cursor's field layout, where a set null bit means NULL.
 */
#include <gtest/gtest.h>

// The SQL layer's expression object is declared beside the node classes,
// which name the core's expression interface only.
namespace qxl {
class TQXLExpression;
}

#include "engine/core/schema/QXLIndexDef.h"
#include "engine/sql/nodes/QXLExprNodes.h"
#include "tests/engine/sql/nodes/NodeTestSupport.h"

using namespace qxl;

namespace qxl::nodetest {
namespace {

// Only a temporary index of this session is usable here. A non-temporary index is usable from any
// session.
constexpr std::int32_t Session = 7;

class ExprNodeIndexScanTest : public ::testing::Test {
protected:
  // The order of the calls fixes the order in which Usable lists names. BY_NAME_CASE spells its
  // column "Name" and still serves NAME.
  ExprNodeIndexScanTest() {
    Add("BY_NAME_NOCASE", {{"NAME", false, true}});
    Add("BY_ID", {{"ID", false, false}});
    Add("BY_ID_DESC", {{"ID", true, false}});
    Add("BY_ID_SMALL", {{"ID", false, false}, {"SMALL", false, false}});
    // A temporary index whose session is left unset is not usable from Session.
    Add("OTHER_SESSION", {{"ID", false, false}}).Temporary = true;
    TQXLIndexDef& mine = Add("MY_SESSION", {{"ID", false, false}});
    mine.Temporary = true;
    mine.SessionID = Session;
    Add("BY_NAME_CASE", {{"Name", false, false}});
  }

  struct Column {
    const char* Name;
    bool Descending, CaseInsensitive;
  };
  TQXLIndexDef& Add(const char* Name, std::vector<Column> Columns) {
    TQXLIndexDef* def = Indexes.AddCreated();
    def->Name = Name;
    // Each id is 100 plus the count after adding, so every index gets its own id, which its
    // conditions must carry.
    def->ObjectID = 100 + Indexes.Count();
    def->SetColumnCount(static_cast<std::int32_t>(Columns.size()));
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      TQXLIndexColumn& c = def->GetIndexColumn(static_cast<std::int32_t>(i));
      c.FieldName = Columns[i].Name;
      c.Descending = Columns[i].Descending;
      c.CaseInsensitive = Columns[i].CaseInsensitive;
    }
    return *def;
  }
  TQXLIndexDef* Index(const char* Name) { return Indexes.GetIndexDefByName(Name); }
  TNodePtr Col(const char* Name) { return std::make_unique<TQXLExprNodeField>(&Cursor, Name, ""); }
  TNodePtr Upper(const char* Name) {
    return std::make_unique<TQXLExprNodeStringFunction>(doUPPER, Col(Name), true, false);
  }
  // The indexes, in list order, that the node can bound.
  std::vector<std::string> Usable(TQXLExprNode& Node) {
    std::vector<std::string> names;
    // Each index is asked about as the first key column, with no condition yet.
    for (std::int32_t i = 0; i < Indexes.Count(); ++i)
      if (Node.CanUseIndex(0, scNone, Indexes.GetIndexDef(i), Session)) names.push_back(Indexes.GetIndexDef(i)->Name);
    return names;
  }
  // Key field FieldName of a key buffer, as text.
  std::string Key(const std::uint8_t* Buffer, const char* FieldName) {
    const std::int32_t no = Cursor.No(FieldName);
    // When the field's null bit is set, no data is read.
    if (GetBitInBuffer(no, Buffer)) return "NULL";
    const TQXLFieldDef& f = *Cursor.FieldDefs()->GetDef(no);
    TQXLVariant v;
    // The key is read at the field's memory offset and size, the same layout a record uses.
    v.SetData(Buffer + f.MemoryOffset, f.MemoryDataSize, f.BaseFieldType, true);
    return Text(&v);
  }

  NodeTestCursor Cursor;
  TQXLIndexDefs Indexes;
  // The tests only compare this address with what the conditions record as their parent
  // expression.
  TQXLBaseExpression* const Expression = reinterpret_cast<TQXLBaseExpression*>(static_cast<std::uintptr_t>(0x1000));
};

// Only comparisons of one column with a constant qualify, and only as =, <, <= , > or >=. A
// case-insensitive comparison needs a case-insensitive index, and a case-sensitive one needs a
// case-sensitive index. A prefix match, a BLOB column, or the 20-character literal is refused.
// UPPER(NAME) qualifies for the case-insensitive index only against upper-case text.
TEST_F(ExprNodeIndexScanTest, WhichIndexesAComparisonCanBound) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* What;
    std::function<TNodePtr()> Make;
    Names Usable;
  };
  // cmp returns makers, so each case builds a fresh tree.
  auto cmp = [](TQXLDataOperator Op, std::function<TNodePtr()> L, std::function<TNodePtr()> R, bool CaseInsensitive,
                bool PartialKey = false) {
    return [=] {
      return std::make_unique<TQXLExprNodeComparison>(Op, L(), R(), true, CaseInsensitive, PartialKey);
    };
  };
  auto col = [this](const char* N) { return [this, N] { return Col(N); }; };
  auto upper = [this](const char* N) { return [this, N] { return Upper(N); }; };
  auto i = [](std::int32_t v) { return [v] { return Int(v); }; };
  auto s = [](const char* v) { return [v] { return Str(v); }; };
  const Names byId{"BY_ID", "BY_ID_DESC", "BY_ID_SMALL", "MY_SESSION"};
  const Case cases[] = {
      {"ID = 5", cmp(doEQ, col("ID"), i(5), false), byId},
      {"5 < ID", cmp(doLT, i(5), col("ID"), false), byId},
      {"ID >= 5", cmp(doGE, col("ID"), i(5), false), byId},
      {"ID <> 5", cmp(doNE, col("ID"), i(5), false), {}},
      {"ID = SMALL", cmp(doEQ, col("ID"), col("SMALL"), false), {}},
      {"NAME = 'x' ignoring case", cmp(doEQ, col("NAME"), s("x"), true), {"BY_NAME_NOCASE"}},
      {"NAME = 'x'", cmp(doEQ, col("NAME"), s("x"), false), {"BY_NAME_CASE"}},
      {"NAME = 'x' as a prefix", cmp(doEQ, col("NAME"), s("x"), false, true), {}},
      {"UPPER(NAME) = 'SMITH'", cmp(doEQ, upper("NAME"), s("SMITH"), false), {"BY_NAME_NOCASE"}},
      {"UPPER(NAME) = 'Smith'", cmp(doEQ, upper("NAME"), s("Smith"), false), {}},
      {"NAME = a text as long as the column", cmp(doEQ, col("NAME"), s("12345678901234567890"), false), {}},
      {"MEMO = 'x'", cmp(doEQ, col("MEMO"), s("x"), false), {}},
  };
  for (const Case& c : cases) {
    TNodePtr node = c.Make();
    EXPECT_EQ(Usable(*node), c.Usable) << c.What;
  }
  // UPPER makes the comparison ignore case once an index takes it.
  auto upperNode = cmp(doEQ, upper("NAME"), s("SMITH"), false)();
  ASSERT_TRUE(upperNode->CanUseIndex(0, scNone, Index("BY_NAME_NOCASE"), Session));
  EXPECT_TRUE(upperNode->CaseInsensitive());
}

// A comparison with the constant first is flipped (5 < ID seeks > 5), and a descending index flips
// the direction again. IS NULL seeks the NULL key, and IS NOT NULL seeks past it.
TEST_F(ExprNodeIndexScanTest, NewConditionsCarryTheKeyAndTheirOrigin) {
  struct Case {
    const char* What;
    std::function<TNodePtr()> Make;
    const char* Index;
    TQXLSearchCondition Condition;
    const char* Key;
  } cases[] = {
      {"ID = 5", [this] { return std::make_unique<TQXLExprNodeComparison>(doEQ, Col("ID"), Int(5), true, false, false); },
       "BY_ID", scEqual, "5"},
      {"5 < ID", [this] { return std::make_unique<TQXLExprNodeComparison>(doLT, Int(5), Col("ID"), true, false, false); },
       "BY_ID", scGreater, "5"},
      {"5 < ID descending",
       [this] { return std::make_unique<TQXLExprNodeComparison>(doLT, Int(5), Col("ID"), true, false, false); },
       "BY_ID_DESC", scLower, "5"},
      {"ID <= 5 descending",
       [this] { return std::make_unique<TQXLExprNodeComparison>(doLE, Col("ID"), Int(5), true, false, false); },
       "BY_ID_DESC", scGreaterEqual, "5"},
      {"ID IS NULL", [this] { return std::make_unique<TQXLExprNodeBoolean>(doISNULL, Col("ID"), true, false); },
       "BY_ID", scEqual, "NULL"},
      {"ID IS NOT NULL", [this] { return std::make_unique<TQXLExprNodeBoolean>(doISNOTNULL, Col("ID"), true, false); },
       "BY_ID", scGreater, "NULL"},
      {"ID IS NOT NULL descending",
       [this] { return std::make_unique<TQXLExprNodeBoolean>(doISNOTNULL, Col("ID"), true, false); }, "BY_ID_DESC",
       scLower, "NULL"},
  };
  for (const Case& c : cases) {
    TNodePtr node = c.Make();
    TQXLIndexDef* index = Index(c.Index);
    ASSERT_TRUE(node->CanUseIndex(0, scNone, index, Session)) << c.What;
    TQXLScanSearchConditionArray conditions;
    node->AddAsIndexScanCondition(&conditions, index, Expression);
    // An upper bound in the column's order comes with a bound past the NULL
    // keys, which settles no node of its own.
    const bool upper = c.Make()->Operator() == doLE;
    // In this table only ID <= 5 on BY_ID_DESC adds a second condition, which is < NULL.
    ASSERT_EQ(conditions.Count(), upper ? 2 : 1) << c.What;
    if (upper) {
      const TQXLScanSearchCondition& bound = *conditions.Item(1);
      EXPECT_EQ(bound.Condition, index == Index("BY_ID_DESC") ? scLower : scGreater) << c.What;
      EXPECT_EQ(bound.KeyFieldCount, 1);
      EXPECT_TRUE(bound.ParentExpressionNodes.empty());
      EXPECT_EQ(Key(bound.KeyRecordBuffer, "ID"), "NULL") << c.What;
    }
    // The made condition records the index id and is marked as built from an expression. It keeps
    // no expression of its own, takes the whole key without a partial compare, and lists the
    // parent expression and the node it settles.
    const TQXLScanSearchCondition& made = *conditions.Item(0);
    EXPECT_EQ(made.Condition, c.Condition) << c.What;
    EXPECT_EQ(made.IndexID, index->ObjectID);
    EXPECT_EQ(made.KeyFieldCount, 1);
    EXPECT_TRUE(made.CreatedFromExpression);
    EXPECT_FALSE(made.PartialCompare);
    EXPECT_EQ(made.Expression, nullptr);
    EXPECT_EQ(made.ParentExpressions, std::vector<TQXLBaseExpression*>{Expression});
    EXPECT_EQ(made.ParentExpressionNodes, std::vector<TQXLExprNode*>{node.get()});
    EXPECT_EQ(Key(made.KeyRecordBuffer, "ID"), c.Key) << c.What;
  }
}

// ID = 1 starts a condition on BY_ID_SMALL. SMALL may extend it only as column 1 after an
// equality, either by = or by IS NULL. The extension adds SMALL's key to the same buffer and its
// node to the list.
TEST_F(ExprNodeIndexScanTest, EqualitiesLengthenAConditionOverLaterColumns) {
  TQXLExprNodeComparison first(doEQ, Col("ID"), Int(1), true, false, false);
  TQXLExprNodeComparison second(doEQ, Col("SMALL"), Int(2), true, false, false);
  TQXLExprNodeComparison greater(doGT, Col("SMALL"), Int(2), true, false, false);
  TQXLExprNodeBoolean isNull(doISNULL, Col("SMALL"), true, false);
  TQXLExprNodeBoolean notNull(doISNOTNULL, Col("SMALL"), true, false);
  TQXLIndexDef* index = Index("BY_ID_SMALL");
  TQXLScanSearchConditionArray conditions;
  first.AddAsIndexScanCondition(&conditions, index, Expression);
  TQXLScanSearchCondition& made = *conditions.Item(0);

  EXPECT_FALSE(second.CanUseIndex(0, scNone, index, Session));  // not the first column
  // A range on column 1, or a range before it, stops the key from being lengthened.
  EXPECT_TRUE(second.CanUseIndex(1, scEqual, index, -1));
  EXPECT_FALSE(second.CanUseIndex(1, scGreater, index, -1));
  EXPECT_FALSE(greater.CanUseIndex(1, scEqual, index, -1));
  EXPECT_TRUE(isNull.CanUseIndex(1, scEqual, index, -1));
  EXPECT_FALSE(notNull.CanUseIndex(1, scEqual, index, -1));
  EXPECT_FALSE(second.CanUseIndex(2, scEqual, index, -1));  // the index has two columns

  second.ExtendIndexScanCondition(&made, index, Expression);
  EXPECT_EQ(made.KeyFieldCount, 2);
  EXPECT_EQ(Key(made.KeyRecordBuffer, "ID"), "1");
  EXPECT_EQ(Key(made.KeyRecordBuffer, "SMALL"), "2");
  EXPECT_EQ(made.ParentExpressionNodes, (std::vector<TQXLExprNode*>{&first, &second}));
}

// A value the INTEGER column ID cannot hold is never cut to its width: the
// key is the column's nearest value and the condition is turned to meet the
// same keys; an equality becomes a range that holds no key.
TEST_F(ExprNodeIndexScanTest, AValueTheColumnCannotHoldMakesAFittedCondition) {
  struct Case {
    const char* What;
    std::function<TNodePtr()> Make;
    const char* Index;
    const char* Conditions;  // each made condition and its key, in order
  };
  auto cmp = [this](TQXLDataOperator Op, std::function<TNodePtr()> Value) {
    return [=, this] { return std::make_unique<TQXLExprNodeComparison>(Op, Col("ID"), Value(), true, false, false); };
  };
  // These are one past Int32's maximum and one below its minimum.
  const auto above = [] { return Int64(2147483648); };
  const auto below = [] { return Int64(-2147483649LL); };
  const auto half = [] { return Dbl(1.5); };
  // Each bound is moved to the nearest value the column holds, and its strictness is changed so
  // that the same keys match: ID >= 1.5 becomes > 1, and ID < 1.5 becomes <= 1. An upper bound
  // again brings the bound past NULL, and an equality becomes the empty range > k, < k.
  const Case cases[] = {
      {"ID = 2147483648", cmp(doEQ, above), "BY_ID", "> 2147483647, < 2147483647"},
      {"ID > 2147483648", cmp(doGT, above), "BY_ID", "> 2147483647"},
      {"ID >= 2147483648", cmp(doGE, above), "BY_ID", "> 2147483647"},
      {"ID < 2147483648", cmp(doLT, above), "BY_ID", "<= 2147483647, > NULL"},
      {"ID >= -2147483649", cmp(doGE, below), "BY_ID", ">= -2147483648"},
      {"ID <= -2147483649", cmp(doLE, below), "BY_ID", "< -2147483648, > NULL"},
      {"ID = 1.5", cmp(doEQ, half), "BY_ID", "> 1, < 1"},
      {"ID >= 1.5", cmp(doGE, half), "BY_ID", "> 1"},
      {"ID < 1.5", cmp(doLT, half), "BY_ID", "<= 1, > NULL"},
      {"ID = 3.0", cmp(doEQ, [] { return Dbl(3.0); }), "BY_ID", "= 3"},
      // A descending index holds the keys the other way round.
      {"ID > 2147483648 descending", cmp(doGT, above), "BY_ID_DESC", "< 2147483647"},
      {"ID < 2147483648 descending", cmp(doLT, above), "BY_ID_DESC", ">= 2147483647, < NULL"},
      {"ID >= 1.5 descending", cmp(doGE, half), "BY_ID_DESC", "< 1"},
  };
  // Any other condition shows as "none", which matches no expected string.
  const auto text = [](TQXLSearchCondition C) {
    switch (C) {
      case scEqual: return "= ";
      case scLower: return "< ";
      case scGreater: return "> ";
      case scLowerEqual: return "<= ";
      case scGreaterEqual: return ">= ";
      default: return "none ";
    }
  };
  for (const Case& c : cases) {
    TNodePtr node = c.Make();
    TQXLIndexDef* index = Index(c.Index);
    ASSERT_TRUE(node->CanUseIndex(0, scNone, index, Session)) << c.What;
    TQXLScanSearchConditionArray conditions;
    node->AddAsIndexScanCondition(&conditions, index, Expression);
    std::string made;
    for (std::int32_t i = 0; i < conditions.Count(); ++i) {
      const TQXLScanSearchCondition& condition = *conditions.Item(i);
      // Every condition made here has a one-column key.
      EXPECT_EQ(condition.KeyFieldCount, 1) << c.What;
      made += (i > 0 ? ", " : "") + std::string(text(condition.Condition)) + Key(condition.KeyRecordBuffer, "ID");
    }
    EXPECT_EQ(made, c.Conditions) << c.What;
  }
  // A later column is not lengthened by a value it cannot hold: that
  // comparison stays in the expression.
  TQXLExprNodeComparison past(doEQ, Col("SMALL"), Int(40000), true, false, false);
  TQXLExprNodeComparison fraction(doEQ, Col("SMALL"), Dbl(2.5), true, false, false);
  TQXLExprNodeComparison whole(doEQ, Col("SMALL"), Dbl(2.0), true, false, false);
  EXPECT_FALSE(past.CanUseIndex(1, scEqual, Index("BY_ID_SMALL"), -1));
  EXPECT_FALSE(fraction.CanUseIndex(1, scEqual, Index("BY_ID_SMALL"), -1));
  // 2.0 is a whole number that SMALL can hold, so it may lengthen the condition. Neither 40000 nor
  // 2.5 can.
  EXPECT_TRUE(whole.CanUseIndex(1, scEqual, Index("BY_ID_SMALL"), -1));
}

// Each refusal leaves the array empty. A comparison without a column, an index without columns and
// an unbound column each raise their own code, with separate codes for comparisons and IS NULL.
TEST_F(ExprNodeIndexScanTest, ConditionsWithoutAColumnOrIndexAreRefused) {
  TQXLScanSearchConditionArray conditions;
  TQXLExprNodeComparison constants(doEQ, Int(1), Int(1), true, false, false);
  EXPECT_EQ(CodeOf([&] { constants.AddAsIndexScanCondition(&conditions, Index("BY_ID"), Expression); }), 20055);
  TQXLExprNodeComparison good(doEQ, Col("ID"), Int(1), true, false, false);
  // A default-constructed index definition has no columns.
  TQXLIndexDef empty;
  EXPECT_EQ(CodeOf([&] { good.AddAsIndexScanCondition(&conditions, &empty, Expression); }), 20057);
  TQXLExprNodeBoolean unbound(doISNULL, std::make_unique<TQXLExprNodeField>(nullptr, "ID", ""), true, false);
  EXPECT_FALSE(unbound.CanUseIndex(0, scNone, Index("BY_ID"), Session));
  EXPECT_EQ(CodeOf([&] { unbound.AddAsIndexScanCondition(&conditions, Index("BY_ID"), Expression); }), 20254);
  TQXLExprNodeBoolean isNull(doISNULL, Col("ID"), true, false);
  EXPECT_EQ(CodeOf([&] { isNull.AddAsIndexScanCondition(&conditions, &empty, Expression); }), 20255);
  EXPECT_EQ(conditions.Count(), 0);
  TQXLExprNodeBoolean like(doLIKE, Col("NAME"), Str("a%"), true, false);
  // LIKE cannot bound a scan, not even on the case-insensitive name index.
  EXPECT_FALSE(like.CanUseIndex(0, scNone, Index("BY_NAME_NOCASE"), Session));
}

}  // namespace
}  // namespace qxl::nodetest
