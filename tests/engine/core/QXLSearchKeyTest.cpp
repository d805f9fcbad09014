// The key a search value makes in a column of numbers: a value the column
// holds is left to the column's cast; one past either end becomes that end,
// a float between two whole numbers the lower one in an integer column, and
// a number between two values of a float or CURRENCY column the nearer one,
// with the side the value lies on; the search's condition turned by that
// side meets the same keys as the value's. A value no key orders as the
// comparison does (a text against a number) is left to each row.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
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
      {"1.5 in a DATE", Float(1.5), bftDate, TQXLKeyFit::Above, 1},
      {"2^40 in a TIME", Integer(1099511627776), bftTime, TQXLKeyFit::Above, INT32_MAX},
  };
  for (const FitCase& C : Cases) {
    TQXLVariant Value;
    Value.Assign(C.Value, true);
    EXPECT_EQ(FitSearchValue(Value, C.Column), C.Fit) << C.What;
    Value.Cast(C.Column);
    EXPECT_EQ(Value.GetAsInt64(), C.Key) << C.What;
  }
}

// A float column's key is its value nearest the number: the rule compares
// two floats as they are, and an integer with a float column in the
// column's type. A CURRENCY's is its amount nearest the number, or its
// largest or smallest amount for a number past them.
TEST(SearchKey, AFloatOrCurrencyColumnsKeyIsItsValueNearestTheNumber) {
  const auto Single = [](float V) {
    TQXLVariant Value;
    Value.SetAsSingle(V);
    return Value;
  };
  const auto Extended = [](long double V) {
    TQXLVariant Value;
    Value.SetAsExtended(V);
    return Value;
  };
  const long double CurrencyMax = static_cast<double>(9223372036854775807.0L / 10000);
  const long double Infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* What;
    TQXLVariant Value;
    TQXLBaseFieldType Column;
    TQXLKeyFit Fit;
    long double Key;
  };
  const Case Cases[] = {
      {"0.1 in a SINGLE", Float(0.1), bftSingle, TQXLKeyFit::Below, 0.1f},
      {"0.7 in a SINGLE", Float(0.7), bftSingle, TQXLKeyFit::Above, 0.7f},
      {"0.5 in a SINGLE", Float(0.5), bftSingle, TQXLKeyFit::Exact, 0.5f},
      {"1e300 in a SINGLE", Float(1e300), bftSingle, TQXLKeyFit::Above, FLT_MAX},
      {"-1e300 in a SINGLE", Float(-1e300), bftSingle, TQXLKeyFit::Below, -FLT_MAX},
      {"infinity in a SINGLE", Float(Infinity), bftSingle, TQXLKeyFit::Exact, Infinity},
      {"16777217 in a SINGLE", Integer(16777217), bftSingle, TQXLKeyFit::Exact, 16777216.0f},
      {"an extended 0.1 in a FLOAT", Extended(0.1L), bftDouble, TQXLKeyFit::Below, 0.1},
      {"an extended 1e4000 in a FLOAT", Extended(1e4000L), bftDouble, TQXLKeyFit::Above, DBL_MAX},
      {"a single 0.1 in a FLOAT", Single(0.1f), bftDouble, TQXLKeyFit::Exact, 0.1f},
      {"0.1 in an EXTENDED", Float(0.1), bftExtended, TQXLKeyFit::Exact, 0.1},
      {"1e19 in a CURRENCY", Float(1e19), bftCurrency, TQXLKeyFit::Above, CurrencyMax},
      {"-1e19 in a CURRENCY", Float(-1e19), bftCurrency, TQXLKeyFit::Below, -CurrencyMax},
      {"2^63 - 1 in a CURRENCY", Integer(INT64_MAX), bftCurrency, TQXLKeyFit::Above, CurrencyMax},
      {"5 in a CURRENCY", Integer(5), bftCurrency, TQXLKeyFit::Exact, 5},
      {"0.12344 in a CURRENCY", Float(0.12344), bftCurrency, TQXLKeyFit::Above, 0.1234},
      {"4.99999 in a CURRENCY", Float(4.99999), bftCurrency, TQXLKeyFit::Below, 5},
      {"a single 0.5 in a CURRENCY", Single(0.5f), bftCurrency, TQXLKeyFit::Exact, 0.5},
  };
  for (const Case& C : Cases) {
    TQXLVariant Value;
    Value.Assign(C.Value, true);
    EXPECT_EQ(FitSearchValue(Value, C.Column), C.Fit) << C.What;
    EXPECT_EQ(Value.DataType(), C.Column) << C.What;
    EXPECT_EQ(Value.GetAsExtended(), C.Key) << C.What;
  }
}

// Where the rule compares the two in a way no key of the column gives (a
// text against a number, as two texts; a float against a CURRENCY where
// amounts four decimals apart are one float; a CURRENCY against a DATE,
// which it refuses; any number against a DATETIME), the value is left as
// it is, for the comparison of each row.
TEST(SearchKey, AValueNoKeyOrdersIsLeftToEachRow) {
  const auto Single = [](float V) {
    TQXLVariant Value;
    Value.SetAsSingle(V);
    return Value;
  };
  const auto Currency = [](double V) {
    TQXLVariant Value;
    Value.SetAsCurrency(V);
    return Value;
  };
  struct Case {
    const char* What;
    TQXLVariant Value;
    TQXLBaseFieldType Column;
  };
  const Case Cases[] = {
      {"'300' in a BYTE", Text("300"), bftUnsignedInt8},
      {"'44' in a BYTE", Text("44"), bftUnsignedInt8},
      {"'abc' in a LARGEINT", Text("abc"), bftSignedInt64},
      {"'0.5' in a SINGLE", Text("0.5"), bftSingle},
      {"'1e19' in a CURRENCY", Text("1e19"), bftCurrency},
      {"5e11 in a CURRENCY", Float(5e11), bftCurrency},
      {"a single 300.5 in a CURRENCY", Single(300.5f), bftCurrency},
      {"a CURRENCY 1 in a DATE", Currency(1), bftDate},
      {"1.5 in a DATETIME", Float(1.5), bftDateTime},
  };
  for (const Case& C : Cases) {
    TQXLVariant Value;
    Value.Assign(C.Value, true);
    EXPECT_FALSE(KeyAnswersComparison(Value, C.Column)) << C.What;
    EXPECT_EQ(FitSearchValue(Value, C.Column), TQXLKeyFit::Rows) << C.What;
    EXPECT_EQ(Value.DataType(), C.Value.DataType()) << C.What;
  }
}

TEST(SearchKey, ValuesOfOtherKindsAndColumnsAreLeftAlone) {
  TQXLVariant Word = Text("abc");
  EXPECT_EQ(FitSearchValue(Word, bftVarchar), TQXLKeyFit::Exact);
  EXPECT_EQ(Word.GetAsAnsiString(), "abc");
  TQXLVariant Null(bftSignedInt32);
  EXPECT_EQ(FitSearchValue(Null, bftUnsignedInt8), TQXLKeyFit::Exact);
  EXPECT_TRUE(Null.IsNull());
  TQXLVariant Big = Integer(300);
  EXPECT_EQ(FitSearchValue(Big, bftDouble), TQXLKeyFit::Exact);
  EXPECT_EQ(Big.GetAsInt64(), 300);
  TQXLVariant Day = Integer(44);
  EXPECT_EQ(FitSearchValue(Day, bftDate), TQXLKeyFit::Exact);
  EXPECT_EQ(Day.GetAsInt64(), 44);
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

// A NaN lies on no side of any value: whatever the column of numbers and
// the condition, it meets no key, and the key written is one the column's
// cast takes without raising.
TEST(SearchKey, ANaNMeetsNoKey) {
  for (const TQXLBaseFieldType Column :
       {bftUnsignedInt8, bftSignedInt64, bftUnsignedInt32, bftDouble, bftSingle, bftCurrency, bftDate}) {
    SCOPED_TRACE(static_cast<int>(Column));
    TQXLVariant Value = Float(std::nan(""));
    ASSERT_EQ(FitSearchValue(Value, Column), TQXLKeyFit::None);
    EXPECT_NO_THROW(Value.Cast(Column));
    for (const bool Descending : {false, true})
      for (const TQXLSearchCondition C : {scEqual, scGreater, scGreaterEqual, scLower, scLowerEqual})
        EXPECT_EQ(FittedCondition(C, FitInIndexOrder(TQXLKeyFit::None, Descending)), scNone);
  }
}

// Whether an index's key, written from the value and fitted, meets the rows
// the comparison of each row meets: not for a text against a column of
// numbers (compared as two texts), nor for a float against an integer column
// whose values the float type does not all hold exactly, past the float's
// exact whole numbers (compared as two floats).
TEST(SearchKey, AKeyAnswersTheComparisonsWhoseOrderItKeeps) {
  const auto Single = [](float V) {
    TQXLVariant Value;
    Value.SetAsSingle(V);
    return Value;
  };
  struct Case {
    const char* What;
    TQXLVariant Value;
    TQXLBaseFieldType Column;
    bool Answers;
  };
  const Case Cases[] = {
      {"'50' against a BYTE", Text("50"), bftUnsignedInt8, false},
      {"'1.5' against an INTEGER", Text("1.5"), bftSignedInt32, false},
      {"'50' against a DOUBLE", Text("50"), bftDouble, false},
      {"'50' against a text", Text("50"), bftVarchar, true},
      {"300 against a BYTE", Integer(300), bftUnsignedInt8, true},
      {"2^63 against a LARGEINT", Float(9223372036854775808.0), bftSignedInt64, false},
      {"-2^63 against a LARGEINT", Float(-9223372036854775808.0), bftSignedInt64, false},
      {"2^53 against a LARGEINT", Float(9007199254740992.0), bftSignedInt64, false},
      {"2^53 - 1 against a LARGEINT", Float(9007199254740991.0), bftSignedInt64, true},
      {"2^63 against a CARDINAL", Float(9223372036854775808.0), bftUnsignedInt32, true},
      {"a single past 2^24 against an INTEGER", Single(16777218.0f), bftSignedInt32, false},
      {"a single past 2^24 against a WORD", Single(16777218.0f), bftUnsignedInt16, true},
      {"NaN against a LARGEINT", Float(std::nan("")), bftSignedInt64, true},
      {"NULL against a BYTE", TQXLVariant(bftVarchar), bftUnsignedInt8, true},
  };
  for (const Case& C : Cases) EXPECT_EQ(KeyAnswersComparison(C.Value, C.Column), C.Answers) << C.What;
}
