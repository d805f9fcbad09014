/*
 * Checks how a field-reference node binds to a column and reads it: by name or visible alias on a
 * test cursor, by name on an access operator's row, or through the parent query's cursor or
 * operator as an outer reference. Reads follow the record buffer the node was last given, and BLOB
 * columns are opened on that buffer and closed again within each read. Binding failures must raise
 * distinct error codes and quote the column. Further tests cover rewriting select-list aliases and
 * which nodes the index planner accepts as a column side or a constant side.
 */
#include <gtest/gtest.h>

#include "engine/sql/nodes/QXLExprNodeComparison.h"
#include "engine/sql/nodes/QXLExprNodeStringFunction.h"
#include "tests/engine/sql/nodes/NodeTestSupport.h"

using namespace qxl;

namespace qxl::nodetest {
namespace {

// Each case binds a fresh node to one column and checks three things: the value's text, the stored
// base type, and the SQL type the node reports. The lower-case "name" case shows that column
// lookup ignores case.
TEST(ExprNodeFieldTest, ReadsEveryColumnOfTheBoundRecord) {
  NodeTestCursor cursor;
  cursor.SetText("NAME", "Smith");
  TQXLVariant wide(bftWideVarchar);
  wide.SetAsWideString(u"Ünal");
  cursor.Set("WNAME", wide);
  cursor.SetInt("ID", 42);
  TQXLVariant big(bftSignedInt64);
  big.SetAsInt64(1LL << 40);
  cursor.Set("BIG", big);
  TQXLVariant price(bftDouble);
  price.SetAsDouble(2.5);
  cursor.Set("PRICE", price);
  TQXLVariant day(bftDate);
  day.SetAsTDate(platform::EncodeDate(2020, 3, 4));
  cursor.Set("DAY", day);
  TQXLVariant flag(bftLogical);
  flag.SetAsBoolean(true);
  cursor.Set("FLAG", flag);
  cursor.SetBlob("MEMO", "long text");
  // The wide memo is stored as its raw UTF-16 code units at two bytes each, so the 11 units of
  // "wide memo €" make a 22-byte BLOB.
  const std::u16string wmemo = u"wide memo €";
  cursor.SetBlob("WMEMO", std::string(reinterpret_cast<const char*>(wmemo.data()), wmemo.size() * 2));

  // For the double, date and boolean cases, the expected text is rendered from the same variant
  // that was stored, so their formatting is not pinned down here.
  struct Case {
    const char* Name;
    TQXLBaseFieldType Type;
    TQXLAdvancedFieldType SqlType;
    std::string Text;
  } cases[] = {
      {"NAME", bftVarchar, aftString, "Smith"},     {"name", bftVarchar, aftString, "Smith"},
      {"WNAME", bftWideVarchar, aftWideString, "Ünal"}, {"ID", bftSignedInt32, aftInteger, "42"},
      {"BIG", bftSignedInt64, aftLargeint, "1099511627776"}, {"PRICE", bftDouble, aftDouble, Text(&price)},
      {"DAY", bftDate, aftDate, Text(&day)},         {"FLAG", bftLogical, aftBoolean, Text(&flag)},
      {"MEMO", bftClob, aftMemo, "long text"},       {"WMEMO", bftWideClob, aftWideMemo, "wide memo €"},
      {"AT", bftUnknown, aftTime, "NULL"},           {"CODE", bftUnknown, aftGuid, "NULL"},
  };
  for (const Case& c : cases) {
    TQXLExprNodeField node(&cursor, c.Name, "");
    const TQXLVariant* v = node.GetDataValue();
    EXPECT_EQ(Text(v), c.Text) << c.Name;
    // A NULL value's base type is not checked. This is why AT and CODE can list bftUnknown while
    // the node still reports aftTime and aftGuid.
    if (!v->IsNull()) {
      EXPECT_EQ(v->DataType(), c.Type) << c.Name;
    }
    EXPECT_EQ(node.GetDataType(), c.SqlType) << c.Name;
  }
  // After all the reads, no BLOB may still be open, and the last BLOB open must have seen the
  // cursor's current record, because no other buffer was assigned.
  EXPECT_EQ(cursor.OpenBlobs, 0);
  EXPECT_EQ(cursor.BufferSeenByBlobOpen, cursor.CurrentRecord());
}

// Both nodes start on the cursor's current record. AssignCursorBuffer then points them at a copy,
// so later changes to the current record must not show through.
TEST(ExprNodeFieldTest, FollowsTheRecordBufferItIsGiven) {
  NodeTestCursor cursor;
  cursor.SetInt("ID", 1);
  cursor.SetBlob("MEMO", "first");
  TQXLExprNodeField id(&cursor, "ID", "");
  TQXLExprNodeField memo(&cursor, "MEMO", "");

  // The copy is taken while ID is 1 and the current record is then set to 2, so reading 1 proves
  // the node reads the copy.
  std::uint8_t* other = cursor.AllocateRecordBuffer();
  std::memcpy(other, cursor.CurrentRecord(), static_cast<std::size_t>(cursor.Layout().RecordBufferSize));
  cursor.SetInt("ID", 2);
  id.AssignCursorBuffer(other, false);
  memo.AssignCursorBuffer(other, false);
  EXPECT_EQ(Text(id.GetDataValue()), "1");
  // The BLOB is opened on the given buffer and closed into it; the cursor's
  // current record stays as it is.
  std::uint8_t* current = cursor.CurrentRecord();
  EXPECT_EQ(Text(memo.GetDataValue()), "first");
  EXPECT_EQ(cursor.BufferSeenByBlobOpen, other);
  EXPECT_EQ(cursor.BufferSeenByBlobClose, other);
  EXPECT_EQ(cursor.CurrentRecord(), current);

  // With the second argument true, a plain reference keeps the buffer it had. It therefore still
  // reads the copy holding 1, not the current record holding 2.
  id.AssignCursorBuffer(current, true);  // only outer references take it
  EXPECT_EQ(Text(id.GetDataValue()), "1");
  // The copy came from this cursor's AllocateRecordBuffer and is handed back to the same cursor.
  cursor.FreeRecordBuffer(other);
}

// A node built without a cursor reports FieldNo -1, and reading, typing or assigning it each raise
// their own code. A name the cursor lacks fails in the constructor, with the name quoted in the
// message.
TEST(ExprNodeFieldTest, BindingFailuresNameTheColumn) {
  NodeTestCursor cursor;
  TQXLExprNodeField unbound(nullptr, "ID", "T");
  EXPECT_EQ(unbound.FieldNo(), -1);
  EXPECT_EQ(CodeOf([&] { unbound.GetDataValue(); }), 30196);
  EXPECT_EQ(CodeOf([&] { unbound.GetDataType(); }), 30284);
  EXPECT_EQ(CodeOf([&] { unbound.AssignCursor(nullptr, nullptr, nullptr); }), 30202);
  EXPECT_EQ(CodeOf([&] { TQXLExprNodeField(&cursor, "NOPE", ""); }), 30115);
  EXPECT_NE(MessageOf([&] { TQXLExprNodeField(&cursor, "NOPE", ""); }).find("'NOPE'"), std::string::npos);
  // A record buffer gives an unbound reference nothing to read.
  unbound.AssignCursorBuffer(cursor.CurrentRecord(), false);
  EXPECT_EQ(CodeOf([&] { unbound.GetDataValue(); }), 30196);
  // A node bound to an operator reads the operator's row. A record buffer assigned afterwards does
  // not take that away, so it still reads 9.
  TestAO ao({{"T", "A", aftInteger, 4}});
  ao.Row[0].Clear(bftSignedInt32);
  ao.Row[0].SetAsInteger(9);
  TQXLExprNodeField onOperator(nullptr, "A", "");
  onOperator.AssignAO(&ao, nullptr, nullptr);
  onOperator.AssignCursorBuffer(cursor.CurrentRecord(), false);
  EXPECT_EQ(Text(onOperator.GetDataValue()), "9");
  // A qualified name that the operator lacks is quoted in the message as table and column, 'T.B'.
  TQXLExprNodeField missing(nullptr, "B", "T");
  EXPECT_EQ(CodeOf([&] { missing.AssignAO(&ao, nullptr, nullptr); }), 30197);
  EXPECT_NE(MessageOf([&] { missing.AssignAO(&ao, nullptr, nullptr); }).find("'T.B'"), std::string::npos);
}

// The visible alias KEY matches regardless of case and resolves to the number of the underlying ID
// column.
TEST(ExprNodeFieldTest, FindsAColumnByItsVisibleAlias) {
  NodeTestCursor cursor;
  cursor.SetInt("ID", 7);
  cursor.ShowAs("ID", "KEY");
  TQXLExprNodeField node(&cursor, "key", "");
  EXPECT_EQ(node.FieldNo(), cursor.No("ID"));
  EXPECT_EQ(Text(node.GetDataValue()), "7");
}

TEST(ExprNodeFieldTest, BindsToAnOperatorAndReadsItsRow) {
  TestAO ao({{"A", "X", aftInteger, 4}, {"B", "X", aftString, 10}, {"B", "Y", aftString, 30}});
  ao.Row[2].Clear(bftVarchar);
  ao.Row[2].SetAsAnsiString("why");

  // Only one column is named Y, so the test passes and binding gives field 2 with that column's
  // type and its declared size of 30.
  TQXLExprNodeField y(nullptr, "Y", "");
  EXPECT_TRUE(y.CanBeAssigned(&ao, nullptr, nullptr, false));
  EXPECT_FALSE(y.GetFromParent());
  y.AssignAO(&ao, nullptr, nullptr);
  EXPECT_EQ(y.FieldNo(), 2);
  EXPECT_EQ(y.GetDataType(), aftString);
  EXPECT_EQ(y.GetDataSize(), 30);
  EXPECT_EQ(Text(y.GetDataValue()), "why");

  // Two columns match: not bindable by the planner's test, yet bound to the first.
  TQXLExprNodeField x(nullptr, "X", "");
  EXPECT_FALSE(x.CanBeAssigned(&ao, nullptr, nullptr, false));
  x.AssignAO(&ao, nullptr, nullptr);
  EXPECT_EQ(x.FieldNo(), 0);
  // The qualifier B narrows X to a single column, so the planner's test passes.
  TQXLExprNodeField bx(nullptr, "X", "B");
  EXPECT_TRUE(bx.CanBeAssigned(&ao, nullptr, nullptr, false));

  // Found only in the parent query's operator: an outer reference.
  TestAO inner({{"C", "Z", aftInteger, 4}});
  TQXLExprNodeField outer(nullptr, "Y", "");
  // CanBeAssigned itself records that the match came from the parent, since GetFromParent is read
  // before any AssignAO.
  EXPECT_TRUE(outer.CanBeAssigned(&inner, &ao, nullptr, false));
  EXPECT_TRUE(outer.GetFromParent());
  outer.AssignAO(&inner, &ao, nullptr);
  // Binding makes the parent operator the node's operator, so the read comes from its row holding
  // "why".
  EXPECT_EQ(outer.AO(), &ao);
  EXPECT_EQ(Text(outer.GetDataValue()), "why");
  // The operator's own column wins over the enclosing query's.
  TQXLExprNodeField own(nullptr, "Z", "");
  TestAO alsoZ({{"P", "Z", aftInteger, 4}});
  EXPECT_TRUE(own.CanBeAssigned(&inner, &alsoZ, nullptr, false));
  EXPECT_FALSE(own.GetFromParent());
}

TEST(ExprNodeFieldTest, RewritesAliasesOfTheSelectList) {
  std::vector<TQXLSelectListItem> list(3);
  list[0].Pseudonym = "total";
  list[0].IsExpression = true;
  list[1].Pseudonym = "N";
  list[1].FieldName = "NAME";
  list[1].TableName = "T";
  list[2].Pseudonym = "n";
  list[2].FieldName = "NICK";
  list[2].TableName = "U";
  TQXLExprNodeField total(nullptr, "TOTAL", "");
  total.ReplacePseudonyms(list);
  EXPECT_EQ(total.FieldName(), "TOTAL");  // an expression alias stays
  // Aliases match regardless of case and the first matching item wins, so "n" meets "N" before "n"
  // and becomes NAME of table T.
  TQXLExprNodeField n(nullptr, "n", "");
  n.ReplacePseudonyms(list);
  EXPECT_EQ(n.FieldName(), "NAME");  // rewritten once, then no alias matches "NAME"
  EXPECT_EQ(n.TableName(), "T");
  // With table U given, the item from table T is passed over and the item from U rewrites N to
  // NICK.
  TQXLExprNodeField qualified(nullptr, "N", "U");
  qualified.ReplacePseudonyms(list);
  EXPECT_EQ(qualified.FieldName(), "NICK");

  TQXLSelectListItem item;
  qualified.FillItem(item);
  EXPECT_EQ(item.FieldName, "NICK");
  EXPECT_EQ(item.TableName, "U");
  // NICK is found in the list "name ; nick" despite the different case and the spacing, but not in
  // "NAME".
  EXPECT_TRUE(qualified.CanBeUsedInGroupBy("name ; nick"));
  EXPECT_FALSE(qualified.CanBeUsedInGroupBy("NAME"));
}

// CanUseNodeAsField accepts a column of a bound cursor, also when wrapped in UPPER, but rejects an
// unbound reference and a constant. CanUseNodeAsConst accepts a constant and an outer reference
// but not a column of the cursor.
TEST(ExprNodeFieldTest, IndexSidesAreColumnsOfTheScannedTableAndConstants) {
  NodeTestCursor cursor;
  TQXLExprNodeField column(&cursor, "NAME", "");
  auto upper = std::make_unique<TQXLExprNodeStringFunction>(
      doUPPER, std::make_unique<TQXLExprNodeField>(&cursor, "NAME", ""), true, false);
  TQXLExprNodeField unbound(nullptr, "NAME", "");
  TestAO parent({{"P", "Q", aftInteger, 4}});
  TQXLExprNodeField outer(nullptr, "Q", "");
  // With only a parent operator to search, CanBeAssigned marks the reference as outer, and that is
  // what lets it count as a constant side.
  ASSERT_TRUE(outer.CanBeAssigned(nullptr, &parent, nullptr, false));
  TNodePtr constant = Int(1);

  EXPECT_TRUE(TQXLExprNode::CanUseNodeAsField(&column));
  EXPECT_TRUE(TQXLExprNode::CanUseNodeAsField(upper.get()));
  EXPECT_FALSE(TQXLExprNode::CanUseNodeAsField(&unbound));
  EXPECT_FALSE(TQXLExprNode::CanUseNodeAsField(constant.get()));
  EXPECT_TRUE(TQXLExprNode::CanUseNodeAsConst(constant.get()));
  EXPECT_TRUE(TQXLExprNode::CanUseNodeAsConst(&outer));
  EXPECT_FALSE(TQXLExprNode::CanUseNodeAsConst(&column));
}

// The parent's alias OUTERID exists only in the parent cursor, so the reference becomes outer,
// binds to the parent and reads its 5.
TEST(ExprNodeFieldTest, OuterReferencesReadTheParentCursorAndMoveWithIt) {
  NodeTestCursor inner;
  NodeTestCursor parent;
  parent.SetInt("ID", 5);
  inner.SetInt("ID", 1);
  // The inner cursor knows no column "OUTERID"; the parent's visible alias does.
  parent.ShowAs("ID", "OUTERID");
  TQXLExprNodeField outer(nullptr, "OUTERID", "");
  // With no operator or cursor to search, the reference cannot be assigned.
  EXPECT_FALSE(outer.CanBeAssigned(nullptr, nullptr, nullptr, false));
  TestAO innerAO({{"T", "ID", aftInteger, 4}});
  ASSERT_TRUE(outer.CanBeAssigned(&innerAO, nullptr, &parent, false));
  EXPECT_TRUE(outer.GetFromParent());
  outer.AssignCursor(&inner, nullptr, &parent);
  EXPECT_EQ(outer.Cursor(), &parent);
  EXPECT_EQ(Text(outer.GetDataValue()), "5");

  // Moving the inner references leaves it; moving the outer ones takes it.
  std::uint8_t* row = parent.AllocateRecordBuffer();
  std::memcpy(row, parent.CurrentRecord(), static_cast<std::size_t>(parent.Layout().RecordBufferSize));
  parent.SetInt("ID", 6);
  // A buffer move flagged false is ignored by an outer reference, so it reads the parent's current
  // record, now 6. Flagged true, the move applies and it reads the copy holding 5.
  outer.AssignCursorBuffer(row, false);
  EXPECT_EQ(Text(outer.GetDataValue()), "6");
  outer.AssignCursorBuffer(row, true);
  EXPECT_EQ(Text(outer.GetDataValue()), "5");
  parent.FreeRecordBuffer(row);

  // A plain reference missing from the cursor is looked for in the parent cursor.
  TQXLExprNodeField plain(nullptr, "OUTERID", "");
  plain.AssignCursor(&inner, nullptr, &parent);
  EXPECT_EQ(plain.Cursor(), &parent);
  // Resolved through the parent by AssignCursor rather than by CanBeAssigned, the reference is not
  // flagged as coming from the parent.
  EXPECT_FALSE(plain.GetFromParent());
}

// A comparison can be assigned only when both of its field children resolve. X = Y fails because
// the operator has no column Y.
TEST(ExprNodeFieldTest, ATreeCanBeAssignedWhenEveryColumnIsFound) {
  TestAO ao({{"A", "X", aftInteger, 4}});
  auto make = [](const char* Second) {
    auto node = std::make_unique<TQXLExprNodeComparison>(
        doEQ, std::make_unique<TQXLExprNodeField>(nullptr, "X", ""),
        std::make_unique<TQXLExprNodeField>(nullptr, Second, ""), true, true, false);
    return node;
  };
  EXPECT_TRUE(make("X")->CanBeAssigned(&ao, nullptr, nullptr, false));
  EXPECT_FALSE(make("Y")->CanBeAssigned(&ao, nullptr, nullptr, false));
}

}  // namespace
}  // namespace qxl::nodetest
