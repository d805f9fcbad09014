/*
 * Holds ConditionTruth, a three-valued truth computed from a condition tree, to the value the
 * tree's own GetDataValue yields on the same record. The checks cover column-to-constant
 * comparisons across integer, date, time and text columns with extreme values and NULLs under
 * every operator and flag, column-to-column comparisons, and AND, OR and NOT built from leaves
 * that are true, false or unknown on three records. A table of fixed truths and a set of errors,
 * which both paths must raise alike, complete the checks. Comparison and Boolean nodes take their
 * operands by unique_ptr, so Makers and Leaves build fresh operand nodes for every tree.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/nodes/QXLConditionTruth.h"
#include "engine/sql/nodes/QXLExprNodeBoolean.h"
#include "engine/sql/nodes/QXLExprNodeComparison.h"
#include "tests/engine/sql/nodes/NodeTestSupport.h"

using namespace qxl;

namespace qxl::nodetest {
namespace {

// The truth the tree's own evaluation gives: the reference every case is held to.
TQXLTruth TreeTruth(TQXLExprNode& Root) {
  // The tree is the reference: a NULL result counts as Unknown and anything else as its Boolean
  // value.
  const TQXLVariant* v = Root.GetDataValue();
  if (v->IsNull()) return TQXLTruth::Unknown;
  return v->GetAsBoolean() ? TQXLTruth::True : TQXLTruth::False;
}

// Prints truths as words, so a mismatch names both values in the failure message.
const char* Name(TQXLTruth t) { return t == TQXLTruth::True ? "True" : t == TQXLTruth::False ? "False" : "Unknown"; }

using Maker = std::function<TNodePtr()>;

// Clearing to the type first gives a typed NULL, which Set then fills; this covers kinds the
// support header has no helper for.
TNodePtr Typed(TQXLBaseFieldType Type, const std::function<void(TQXLVariant&)>& Set) {
  auto n = Const();
  n->Value().Clear(Type);
  Set(n->Value());
  return n;
}
// Each Maker returns a factory rather than a node, because every comparison consumes its operands.
Maker I32(std::int32_t v) {
  return [v] { return Int(v); };
}
Maker I64(std::int64_t v) {
  return [v] { return Int64(v); };
}
Maker I16(std::int16_t v) {
  return [v] { return Typed(bftSignedInt16, [v](TQXLVariant& x) { x.SetAsSmallint(v); }); };
}
Maker Day(int y, int m, int d) {
  return [=] { return Date(y, m, d); };
}
// The time is given as a millisecond count.
Maker Time(std::int32_t ms) {
  return [ms] { return Typed(bftTime, [ms](TQXLVariant& x) { x.SetAsQXLTime(ms); }); };
}
// A NULL of a chosen type, so a column can also meet a NULL of another type, such as a varchar
// NULL against ID.
Maker NullOf(TQXLBaseFieldType Type) {
  return [Type] { return Null(Type); };
}
Maker Text8(const char* v) {
  return [v] { return Str(v); };
}

// A column's stored values (nullopt-like: the setter stores NULL) and the
// constants it is compared with.
struct ColumnCase {
  const char* Column;
  // Setters that each store one value, or NULL, into the column of the shared cursor record.
  std::vector<std::function<void(NodeTestCursor&)>> Values;
  // Factories for the constants every stored value is compared with.
  std::vector<Maker> Constants;
};

// The variant carries Type, and cursor.Set stores it into the column's own storage.
std::function<void(NodeTestCursor&)> Store(const char* Column, TQXLBaseFieldType Type,
                                           std::function<void(TQXLVariant&)> Set) {
  return [=](NodeTestCursor& c) {
    TQXLVariant v(Type);
    Set(v);
    c.Set(Column, v);
  };
}
std::function<void(NodeTestCursor&)> StoreNull(const char* Column) {
  return [=](NodeTestCursor& c) { c.SetNull(Column); };
}

// Values include each type's extremes and a NULL. Constants add neighbours such as INT32_MIN + 1
// and other widths, such as Int64 and Int16 against the Int32 ID column, so mixed-width
// comparisons are covered.
std::vector<ColumnCase> Columns() {
  auto i32 = [](std::int32_t v) { return Store("ID", bftSignedInt32, [v](TQXLVariant& x) { x.SetAsInteger(v); }); };
  auto i64 = [](std::int64_t v) { return Store("BIG", bftSignedInt64, [v](TQXLVariant& x) { x.SetAsInt64(v); }); };
  auto i16 = [](std::int16_t v) { return Store("SMALL", bftSignedInt16, [v](TQXLVariant& x) { x.SetAsSmallint(v); }); };
  auto day = [](int y, int m, int d) {
    return Store("DAY", bftDate, [=](TQXLVariant& x) { x.SetAsTDate(platform::EncodeDate(y, m, d)); });
  };
  auto at = [](std::int32_t ms) { return Store("AT", bftTime, [ms](TQXLVariant& x) { x.SetAsQXLTime(ms); }); };
  auto text = [](const char* v) { return [v](NodeTestCursor& c) { c.SetText("NAME", v); }; };
  auto wide = [](const char* v) { return [v](NodeTestCursor& c) { c.SetText("WNAME", v); }; };
  return {
      {"ID",
       {i32(7), i32(-7), i32(0), i32(INT32_MIN), i32(INT32_MAX), StoreNull("ID")},
       {I32(7), I32(-7), I32(0), I32(INT32_MIN), I32(INT32_MAX), I32(INT32_MIN + 1), I64(7), I64(INT64_MAX), I16(7),
        NullOf(bftSignedInt32), NullOf(bftVarchar)}},
      {"BIG",
       {i64(5000000000LL), i64(-1), i64(INT64_MIN), i64(INT64_MAX), StoreNull("BIG")},
       {I64(5000000000LL), I64(-1), I64(INT64_MIN), I64(INT64_MAX), I32(-1), NullOf(bftSignedInt64)}},
      {"SMALL",
       {i16(3), i16(-32768), i16(32767), StoreNull("SMALL")},
       {I16(3), I16(-32768), I16(32767), I32(3), NullOf(bftSignedInt16)}},
      {"DAY",
       {day(2020, 1, 31), day(1899, 12, 30), day(1, 1, 1), day(9999, 12, 31), StoreNull("DAY")},
       {Day(2020, 1, 31), Day(2020, 2, 1), Day(1899, 12, 30), Day(1, 1, 1), Day(9999, 12, 31), NullOf(bftDate)}},
      {"AT",
       {at(0), at(86399999), at(43200000), StoreNull("AT")},
       {Time(0), Time(43200000), Time(86399999), NullOf(bftTime)}},
      // Text is compared by the collation on the general path; the trailing
      // blank and the case must count as they do there.
      {"NAME",
       {text("Smith"), text("smith"), text("Smith "), text(""), StoreNull("NAME")},
       {Text8("Smith"), Text8("SMITH"), Text8("Smith "), Text8(""), Text8("Smi"), Text8("sMI"), Text8("Smithy"),
        NullOf(bftVarchar)}},
      // Wide text against 8-bit constants: the comparison converts on either path.
      {"WNAME",
       {wide("Smith"), wide("smith"), wide(""), StoreNull("WNAME")},
       {Text8("Smith"), Text8("SMITH"), Text8("Smi"), Text8(""), NullOf(bftVarchar)}},
  };
}

constexpr TQXLDataOperator Operators[] = {doEQ, doNE, doLT, doGT, doLE, doGE};

TEST(ConditionTruthTest, ComparisonsOfAColumnAgreeWithTheTreeForEveryTypeValueAndNullLogic) {
  NodeTestCursor cursor;
  int compared = 0;
  for (const ColumnCase& column : Columns())
    for (std::size_t v = 0; v < column.Values.size(); ++v) {
      // The setter rewrites the one record that every field node built below reads.
      column.Values[v](cursor);
      for (std::size_t k = 0; k < column.Constants.size(); ++k)
        for (const TQXLDataOperator op : Operators)
          for (const bool threeValued : {true, false})
            for (const bool columnFirst : {true, false})
              for (const bool caseInsensitive : {true, false})
                // A partial key compares text as far as the right operand's length (LIKE 'Smi%').
                for (const bool partialKey : {false, true}) {
                  // An empty table name leaves the column unqualified.
                  TNodePtr field = std::make_unique<TQXLExprNodeField>(&cursor, column.Column, "");
                  TNodePtr constant = column.Constants[k]();
                  // columnFirst swaps the operands, so each comparison is checked with the column
                  // on either side.
                  TQXLExprNodeComparison node(op, columnFirst ? std::move(field) : std::move(constant),
                                              columnFirst ? std::move(constant) : std::move(field), threeValued,
                                              caseInsensitive, partialKey);
                  const TQXLTruth fast = ConditionTruth(node);
                  const TQXLTruth tree = TreeTruth(node);
                  // ASSERT stops at the first mismatch, and the message names every loop choice
                  // that produced it.
                  ASSERT_EQ(Name(fast), std::string(Name(tree)))
                      << column.Column << " value #" << v << " constant #" << k << " op " << op << " 3VL "
                      << threeValued << " column first " << columnFirst << " ci " << caseInsensitive << " partial "
                      << partialKey;
                  ++compared;
                }
    }
  // 222 value and constant pairs times 96 operator and flag choices give 21,312 cases, so this
  // floor only catches loops that stop running.
  EXPECT_GT(compared, 6000);
}

TEST(ConditionTruthTest, TwoColumnsOfOneTypeCompareAsTheTreeDoes) {
  NodeTestCursor cursor;
  auto col = [&](const char* Name) { return std::make_unique<TQXLExprNodeField>(&cursor, Name, ""); };
  // SMALL is given only values it holds: a store refuses any other.
  for (const auto& [a, b] :
       std::vector<std::pair<int, int>>{{3, 3}, {2, 3}, {3, 2}, {-1, 0}, {0, INT16_MIN}, {INT32_MIN, INT16_MIN}})
    for (const bool nullLeft : {false, true})
      for (const TQXLDataOperator op : Operators)
        for (const bool threeValued : {true, false}) {
          cursor.SetInt("ID", a);
          // The value is written first and then replaced by NULL, so both NULL and non-NULL left
          // sides are met.
          if (nullLeft) cursor.SetNull("ID");
          TQXLVariant other(bftSignedInt32);
          other.SetAsInteger(b);
          cursor.Set("SMALL", other);  // a 16-bit column: the general path converts
          TQXLExprNodeComparison mixed(op, col("ID"), col("SMALL"), threeValued, true, false);
          EXPECT_EQ(Name(ConditionTruth(mixed)), std::string(Name(TreeTruth(mixed))));
          // The same column on both sides, including when it is NULL.
          TQXLExprNodeComparison same(op, col("ID"), col("ID"), threeValued, true, false);
          EXPECT_EQ(Name(ConditionTruth(same)), std::string(Name(TreeTruth(same))));
        }
}

// Leaves whose truth is each of the three values for a record, read raw or
// through the tree.
struct Leaf {
  const char* Name;
  std::function<TNodePtr(NodeTestCursor&)> Make;
};

// Nine leaves: comparisons, NULL tests, Boolean constants and a two-valued column-to-column
// comparison, whose truth changes across the three records.
std::vector<Leaf> Leaves() {
  auto col = [](NodeTestCursor& c, const char* Name) { return std::make_unique<TQXLExprNodeField>(&c, Name, ""); };
  return {
      {"ID = 7",
       [=](NodeTestCursor& c) {
         return std::make_unique<TQXLExprNodeComparison>(doEQ, col(c, "ID"), Int(7), true, true, false);
       }},
      {"ID < 0",
       [=](NodeTestCursor& c) {
         return std::make_unique<TQXLExprNodeComparison>(doLT, col(c, "ID"), Int(0), true, true, false);
       }},
      {"ID IS NULL",
       [=](NodeTestCursor& c) { return std::make_unique<TQXLExprNodeBoolean>(doISNULL, col(c, "ID"), true, false); }},
      {"DAY IS NOT NULL",
       [=](NodeTestCursor& c) {
         return std::make_unique<TQXLExprNodeBoolean>(doISNOTNULL, col(c, "DAY"), true, false);
       }},
      {"MEMO IS NULL",
       [=](NodeTestCursor& c) { return std::make_unique<TQXLExprNodeBoolean>(doISNULL, col(c, "MEMO"), true, false); }},
      {"NULL", [](NodeTestCursor&) { return Null(bftLogical); }},
      {"TRUE", [](NodeTestCursor&) { return Bool(true); }},
      {"FALSE", [](NodeTestCursor&) { return Bool(false); }},
      {"ID = SMALL",
       [=](NodeTestCursor& c) {
         return std::make_unique<TQXLExprNodeComparison>(doEQ, col(c, "ID"), col(c, "SMALL"), false, true, false);
       }},
  };
}

TEST(ConditionTruthTest, AndOrNotCombineThreeValuedTruthAsTheTreeDoes) {
  NodeTestCursor cursor;
  const auto day = [&] {
    Store("DAY", bftDate, [](TQXLVariant& x) { x.SetAsTDate(platform::EncodeDate(2001, 2, 3)); })(cursor);
  };
  // Record 0 has ID and SMALL equal with DAY and MEMO NULL. Record 1 has a negative ID, a date and
  // MEMO "x". Record 2 has every value NULL except MEMO, which holds an empty BLOB with its NULL
  // bit cleared.
  const std::vector<std::function<void()>> records = {
      [&] {
        cursor.SetInt("ID", 7);
        cursor.SetInt("SMALL", 7);
        cursor.SetNull("DAY");
        cursor.SetNull("MEMO");
      },
      [&] {
        cursor.SetInt("ID", -2);
        cursor.SetInt("SMALL", 3);
        day();
        cursor.SetBlob("MEMO", "x");
      },
      [&] {
        cursor.SetNull("ID");
        cursor.SetNull("SMALL");
        cursor.SetNull("DAY");
        cursor.SetBlob("MEMO", "");
      },
  };
  const std::vector<Leaf> leaves = Leaves();
  int compared = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    records[r]();
    for (const Leaf& a : leaves) {
      // The NOT checks are not counted in the total below.
      TQXLExprNodeBoolean negated(doNOT, a.Make(cursor), true, false);
      EXPECT_EQ(Name(ConditionTruth(negated)), std::string(Name(TreeTruth(negated))))
          << "NOT " << a.Name << " record " << r;
      for (const Leaf& b : leaves)
        for (const Leaf& c : leaves)
          for (const TQXLDataOperator op : {doAND, doOR}) {
            TQXLExprNodeBoolean two(op, a.Make(cursor), b.Make(cursor), true, false);
            TQXLExprNodeBoolean three(op, a.Make(cursor), b.Make(cursor), c.Make(cursor), true, false);
            // (NOT a) combined with (b op c) under the other operator, so both operators appear
            // nested in each other.
            TQXLExprNodeBoolean nested(
                op == doAND ? doOR : doAND, std::make_unique<TQXLExprNodeBoolean>(doNOT, a.Make(cursor), true, false),
                std::make_unique<TQXLExprNodeBoolean>(op, b.Make(cursor), c.Make(cursor), true, false), true, false);
            for (TQXLExprNode* node : {static_cast<TQXLExprNode*>(&two), static_cast<TQXLExprNode*>(&three),
                                       static_cast<TQXLExprNode*>(&nested)}) {
              ASSERT_EQ(Name(ConditionTruth(*node)), std::string(Name(TreeTruth(*node))))
                  << a.Name << " / " << b.Name << " / " << c.Name << (op == doAND ? " AND" : " OR") << " record " << r;
              ++compared;
            }
          }
    }
  }
  // 3 records, times 9 × 9 × 9 leaf triples, times 2 operators, times 3 shapes, gives 13,122
  // cases.
  EXPECT_EQ(compared, 3 * 9 * 9 * 9 * 2 * 3);
}

TEST(ConditionTruthTest, KnownTruthsOfTheCommonShapes) {
  NodeTestCursor cursor;
  cursor.SetInt("ID", 7);
  cursor.SetNull("DAY");
  auto col = [&](const char* Name) { return std::make_unique<TQXLExprNodeField>(&cursor, Name, ""); };
  auto cmp = [&](TQXLDataOperator Op, const char* Column, TNodePtr Value, bool ThreeValued) {
    return std::make_unique<TQXLExprNodeComparison>(Op, col(Column), std::move(Value), ThreeValued, true, false);
  };
  struct Case {
    const char* Text;
    TNodePtr Node;
    TQXLTruth Expected;
  };
  std::vector<Case> cases;
  cases.push_back({"ID = 7", cmp(doEQ, "ID", Int(7), true), TQXLTruth::True});
  cases.push_back({"ID <> 7", cmp(doNE, "ID", Int(7), true), TQXLTruth::False});
  cases.push_back({"ID >= 8", cmp(doGE, "ID", Int(8), true), TQXLTruth::False});
  // With DAY NULL, a three-valued = or <> yields False here, not Unknown.
  cases.push_back({"DAY = day (NULL, 3VL)", cmp(doEQ, "DAY", Date(2020, 1, 1), true), TQXLTruth::False});
  cases.push_back({"DAY <> day (NULL, 3VL)", cmp(doNE, "DAY", Date(2020, 1, 1), true), TQXLTruth::False});
  // Two-valued logic orders NULL below every date, so NULL < date is True, and NULL = NULL (the
  // next case) is True as well.
  cases.push_back({"DAY < day (NULL lowest, 2VL)", cmp(doLT, "DAY", Date(2020, 1, 1), false), TQXLTruth::True});
  cases.push_back({"DAY = NULL (2VL)", cmp(doEQ, "DAY", Null(bftDate), false), TQXLTruth::True});
  cases.push_back({"DAY IS NULL AND ID = 7",
                   std::make_unique<TQXLExprNodeBoolean>(
                       doAND, std::make_unique<TQXLExprNodeBoolean>(doISNULL, col("DAY"), true, false),
                       cmp(doEQ, "ID", Int(7), true), true, false),
                   TQXLTruth::True});
  // NULL OR False stays Unknown, while NULL AND False below is False.
  cases.push_back(
      {"NULL OR ID = 8",
       std::make_unique<TQXLExprNodeBoolean>(doOR, Null(bftLogical), cmp(doEQ, "ID", Int(8), true), true, false),
       TQXLTruth::Unknown});
  cases.push_back(
      {"NULL AND ID = 8",
       std::make_unique<TQXLExprNodeBoolean>(doAND, Null(bftLogical), cmp(doEQ, "ID", Int(8), true), true, false),
       TQXLTruth::False});
  // Every case is held against both paths, so the table pins the tree's answer as well as
  // ConditionTruth's.
  for (Case& c : cases) {
    EXPECT_EQ(Name(ConditionTruth(*c.Node)), std::string(Name(c.Expected))) << c.Text;
    EXPECT_EQ(Name(TreeTruth(*c.Node)), std::string(Name(c.Expected))) << c.Text;
  }
}

TEST(ConditionTruthTest, ErrorsAndUnknownOperatorsAreTheTreesOwn) {
  NodeTestCursor cursor;
  cursor.SetInt("ID", 7);
  auto col = [&](const char* Name) { return std::make_unique<TQXLExprNodeField>(&cursor, Name, ""); };
  // A comparison node built with an operator that compares nothing.
  TQXLExprNodeComparison wrong(doADD, col("ID"), Int(7), true, true, false);
  // Whatever code the tree raises for an operator that compares nothing, ConditionTruth must raise
  // the same.
  EXPECT_EQ(CodeOf([&] { ConditionTruth(wrong); }), CodeOf([&] { wrong.GetDataValue(); }));
  EXPECT_NE(CodeOf([&] { ConditionTruth(wrong); }), 0);
  // Incompatible types raise on both paths; a NULL side decides first.
  TQXLExprNodeComparison incompatible(doEQ, col("ID"), Str("x"), true, true, false);
  EXPECT_EQ(CodeOf([&] { ConditionTruth(incompatible); }), CodeOf([&] { incompatible.GetDataValue(); }));
  // Once ID is NULL, neither path reaches the type check, so neither raises and their truths must
  // agree.
  cursor.SetNull("ID");
  EXPECT_EQ(CodeOf([&] { ConditionTruth(incompatible); }), 0);
  EXPECT_EQ(Name(ConditionTruth(incompatible)), std::string(Name(TreeTruth(incompatible))));
  // NOT without its operand.
  TQXLExprNodeBoolean bare(doNOT, nullptr, true, false);
  // A NOT with no operand must give the same code on both paths.
  EXPECT_EQ(CodeOf([&] { ConditionTruth(bare); }), CodeOf([&] { bare.GetDataValue(); }));
}

}  // namespace
}  // namespace qxl::nodetest
