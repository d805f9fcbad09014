// The key a search value makes in an integer column: a value the column
// holds is left to the column's cast; one past either end becomes that end
// and a float between two whole numbers the lower one, with the side the
// value lies on; the search's condition turned by that side meets the same
// keys as the value's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/search/QXLSearchKey.h"
#include "engine/core/values/QXLVariant.h"

using namespace qxl;

namespace {

struct FitCase {
  const char* What;
  TQXLVariant Value;
  TQXLBaseFieldType Column;
  TQXLKeyFit Fit;
  std::int64_t Key;  // the value the key holds afterwards, as a whole number
};

TQXLVariant Integer(std::int64_t V) {
  TQXLVariant Value;
  Value.SetAsInt64(V);
  return Value;
}

TQXLVariant Float(double V) {
  TQXLVariant Value;
  Value.SetAsDouble(V);
  return Value;
}

TQXLVariant Text(const char* V) {
  TQXLVariant Value;
  Value.SetAsAnsiString(V);
  return Value;
}

}  // namespace

TEST(SearchKey, AValueIsFittedToTheColumnsNearestValue) {
  const FitCase Cases[] = {
      {"300 in a BYTE", Integer(300), bftUnsignedInt8, TQXLKeyFit::Above, 255},
      {"256 in a BYTE", Integer(256), bftUnsignedInt8, TQXLKeyFit::Above, 255},
      {"-1 in a BYTE", Integer(-1), bftUnsignedInt8, TQXLKeyFit::Below, 0},
      {"255 in a BYTE", Integer(255), bftUnsignedInt8, TQXLKeyFit::Exact, 255},
      {"-129 in a SHORTINT", Integer(-129), bftSignedInt8, TQXLKeyFit::Below, -128},
      {"4294967297 in a CARDINAL", Integer(4294967297), bftUnsignedInt32, TQXLKeyFit::Above, 4294967295},
      {"4294967297 in an INTEGER", Integer(4294967297), bftSignedInt32, TQXLKeyFit::Above, 2147483647},
      {"255.5 in a BYTE", Float(255.5), bftUnsignedInt8, TQXLKeyFit::Above, 255},
      {"-0.5 in a BYTE", Float(-0.5), bftUnsignedInt8, TQXLKeyFit::Below, 0},
      {"1.5 in a SMALLINT", Float(1.5), bftSignedInt16, TQXLKeyFit::Above, 1},
      {"-1.5 in a SMALLINT", Float(-1.5), bftSignedInt16, TQXLKeyFit::Above, -2},
      {"3.0 in a BYTE", Float(3.0), bftUnsignedInt8, TQXLKeyFit::Exact, 3},
      {"1e30 in a LARGEINT", Float(1e30), bftSignedInt64, TQXLKeyFit::Above, INT64_MAX},
      {"'300' in a BYTE", Text("300"), bftUnsignedInt8, TQXLKeyFit::Above, 255},
      {"'44' in a BYTE", Text("44"), bftUnsignedInt8, TQXLKeyFit::Exact, 44},
  };
  for (const FitCase& C : Cases) {
    TQXLVariant Value;
    Value.Assign(C.Value, true);
    EXPECT_EQ(FitSearchValue(Value, C.Column), C.Fit) << C.What;
    Value.Cast(C.Column);
    EXPECT_EQ(Value.GetAsInt64(), C.Key) << C.What;
  }
}

TEST(SearchKey, ValuesOfOtherKindsAndColumnsAreLeftAlone) {
  TQXLVariant Word = Text("abc");
  EXPECT_EQ(FitSearchValue(Word, bftUnsignedInt8), TQXLKeyFit::Exact);
  EXPECT_EQ(Word.GetAsAnsiString(), "abc");
  TQXLVariant Null(bftSignedInt32);
  EXPECT_EQ(FitSearchValue(Null, bftUnsignedInt8), TQXLKeyFit::Exact);
  EXPECT_TRUE(Null.IsNull());
  TQXLVariant Big = Integer(300);
  EXPECT_EQ(FitSearchValue(Big, bftDouble), TQXLKeyFit::Exact);
  EXPECT_EQ(Big.GetAsInt64(), 300);
}

TEST(SearchKey, ConditionsAreTurnedToMeetTheSameKeys) {
  struct Case {
    TQXLSearchCondition Condition;
    TQXLSearchCondition Above, Below;
  };
  const Case Cases[] = {
      {scEqual, scNone, scNone},
      {scGreater, scGreater, scGreaterEqual},
      {scGreaterEqual, scGreater, scGreaterEqual},
      {scLower, scLowerEqual, scLower},
      {scLowerEqual, scLowerEqual, scLower},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Condition));
    EXPECT_EQ(FittedCondition(C.Condition, TQXLKeyFit::Exact), C.Condition);
    EXPECT_EQ(FittedCondition(C.Condition, TQXLKeyFit::Above), C.Above);
    EXPECT_EQ(FittedCondition(C.Condition, TQXLKeyFit::Below), C.Below);
  }
  // A descending column holds the values the other way round.
  EXPECT_EQ(FitInIndexOrder(TQXLKeyFit::Above, true), TQXLKeyFit::Below);
  EXPECT_EQ(FitInIndexOrder(TQXLKeyFit::Below, true), TQXLKeyFit::Above);
  EXPECT_EQ(FitInIndexOrder(TQXLKeyFit::Above, false), TQXLKeyFit::Above);
  EXPECT_EQ(FitInIndexOrder(TQXLKeyFit::Exact, true), TQXLKeyFit::Exact);
}
