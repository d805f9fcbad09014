// The comparison rule as a condition asks it: a NaN is unordered against
// every value, a NULL side is said as such; which pairs of types meet the
// rule through their own orders, or are found by them; the whole number a
// text spells.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/core/values/QXLVariant.h"

using namespace qxl;

namespace value_order_test {

// Tests the comparison rule: CompareValues with a NaN or NULL on one side, which type pairs
// OrdersAgree and OrdersCoverRule accept, and WholeNumberOf reading a whole number from text. Made
// builds a variant from a setter lambda, so sample values can be stored as setters and rebuilt
// fresh for every comparison. The cover test checks its own table against sample columns: for each
// pair that OrdersCoverRule accepts, each value of one column is compared along the whole other
// column, and the result's rank must never fall. No state is shared between tests.
TQXLVariant Made(const std::function<void(TQXLVariant&)>& Set) {
  TQXLVariant V;
  Set(V);
  return V;
}

TEST(QXLValueOrder, ANaNIsUnorderedAgainstEveryValueAndANullSideIsSaid) {
  // The NaN is checked in both float widths, mixed widths, against itself and against text, so no
  // pairing of types escapes the unordered answer.
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const TQXLVariant DoubleNaN = Made([&](TQXLVariant& V) { V.SetAsDouble(NaN); });
  const TQXLVariant SingleNaN = Made([&](TQXLVariant& V) { V.SetAsSingle(static_cast<float>(NaN)); });
  const TQXLVariant One = Made([](TQXLVariant& V) { V.SetAsInteger(1); });
  const TQXLVariant Text = Made([](TQXLVariant& V) { V.SetAsAnsiString("abc"); });
  // Clear with a type gives a NULL typed as DOUBLE; set against the NaN, the NULL side wins and is
  // reported as left null rather than unordered.
  const TQXLVariant Null = Made([](TQXLVariant& V) { V.Clear(bftDouble); });
  EXPECT_EQ(CompareValues(DoubleNaN, One, false, false), cmprUnordered);
  EXPECT_EQ(CompareValues(One, SingleNaN, false, false), cmprUnordered);
  EXPECT_EQ(CompareValues(DoubleNaN, SingleNaN, false, false), cmprUnordered);
  EXPECT_EQ(CompareValues(DoubleNaN, DoubleNaN, false, false), cmprUnordered);
  EXPECT_EQ(CompareValues(Text, DoubleNaN, false, false), cmprUnordered);
  EXPECT_EQ(CompareValues(Null, DoubleNaN, false, false), cmprLeftNull);
  EXPECT_EQ(CompareValues(One, Null, false, false), cmprRightNull);
  // Past CURRENCY's range: by their values, nothing refused.
  const TQXLVariant Amount = Made([](TQXLVariant& V) { V.SetAsCurrency(44); });
  const TQXLVariant Top = Made([](TQXLVariant& V) { V.SetAsInt64(std::numeric_limits<std::int64_t>::max()); });
  // Both argument orders are asked, so a result that depended on which side was cast into the
  // other's type would show here.
  EXPECT_EQ(CompareValues(Amount, Top, false, false), cmprLower);
  EXPECT_EQ(CompareValues(Top, Amount, false, false), cmprGreater);
}

// DOUBLE with DOUBLE is expected not to agree, which fits a NaN, shown above, being unordered even
// against itself.
TEST(QXLValueOrder, OrdersAgreeOnlyWhereEqualValuesAreEqualInBothTypes) {
  struct Case {
    TQXLBaseFieldType A, B;
    bool Agree;
  };
  const Case Cases[] = {
      {bftSignedInt8, bftUnsignedInt32, true},  {bftSignedInt64, bftCurrency, true},
      {bftVarchar, bftChar, true},              {bftDate, bftDate, true},
      {bftCurrency, bftCurrency, true},         {bftDouble, bftDouble, false},
      {bftSignedInt64, bftDouble, false},       {bftSingle, bftDouble, false},
      {bftVarchar, bftSignedInt16, false},      {bftCurrency, bftDouble, false},
      {bftDate, bftSignedInt32, false},
  };
  // Each pair is asked both ways round, so the answer must not depend on argument order.
  for (const Case& C : Cases) {
    EXPECT_EQ(OrdersAgree(C.A, C.B), C.Agree) << int(C.A) << " with " << int(C.B);
    EXPECT_EQ(OrdersAgree(C.B, C.A), C.Agree) << int(C.B) << " with " << int(C.A);
  }
}

// Which pairs a merge or a seek may meet through their orders, and for each
// sample of every pair taken, that the comparison is monotone in each
// side's own order: against one value, each column's values run lower, then
// equal, then greater, so the equal ones lie together.
TEST(QXLValueOrder, OrdersCoverTheRuleOnlyWhereTheComparisonFollowsEachOrder) {
  struct Case {
    TQXLBaseFieldType A, B;
    bool Cover;
  };
  const Case Cases[] = {
      {bftDate, bftDateTime, true},        {bftDate, bftTime, true},
      {bftTime, bftDateTime, true},        {bftLogical, bftSignedInt32, true},
      {bftLogical, bftUnsignedInt8, true}, {bftLogical, bftSignedInt64, true},
      {bftLogical, bftSingle, true},       {bftLogical, bftDouble, true},
      {bftLogical, bftExtended, true},     {bftSignedInt64, bftDouble, true},
      {bftLogical, bftLogical, true},      {bftLogical, bftCurrency, false},
      {bftDate, bftSignedInt32, false},    {bftDateTime, bftDouble, false},
      {bftTime, bftSignedInt32, false},    {bftLogical, bftDate, false},
      {bftLogical, bftVarchar, false},     {bftDate, bftVarchar, false},
      {bftVarchar, bftSignedInt16, false}, {bftDateTime, bftCurrency, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(OrdersCoverRule(C.A, C.B), C.Cover) << int(C.A) << " with " << int(C.B);
    EXPECT_EQ(OrdersCoverRule(C.B, C.A), C.Cover) << int(C.B) << " with " << int(C.A);
  }

  // Each type's samples in its own ascending order.
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  using Of = std::function<void(TQXLVariant&)>;
  // Each inner list is one type's values in its own ascending order; later checks index them as 0
  // DATE, 1 TIME, 2 TIMESTAMP, 3 BOOLEAN, 4 INTEGER and 7 DOUBLE. QXLNoDate is placed first, below
  // -3, and the NaN samples come last in SINGLE and DOUBLE.
  const std::vector<std::vector<Of>> Samples = {
      {Of([](TQXLVariant& V) { V.SetAsQXLDate(QXLNoDate); }), Of([](TQXLVariant& V) { V.SetAsQXLDate(-3); }),
       Of([](TQXLVariant& V) { V.SetAsQXLDate(0); }), Of([](TQXLVariant& V) { V.SetAsQXLDate(1); }),
       Of([](TQXLVariant& V) { V.SetAsQXLDate(44); })},
      {Of([](TQXLVariant& V) { V.SetAsQXLTime(0); }), Of([](TQXLVariant& V) { V.SetAsQXLTime(1); }),
       Of([](TQXLVariant& V) { V.SetAsQXLTime(44); }), Of([](TQXLVariant& V) { V.SetAsQXLTime(QXLMSecsPerDay - 1); })},
      {Of([](TQXLVariant& V) {
         // A timestamp with no date sorts ahead of every dated one, and among such timestamps the
         // time part decides, 0 before 44.
         V.SetAsQXLDateTime({QXLNoDate, 0});
       }),
       Of([](TQXLVariant& V) {
         V.SetAsQXLDateTime({QXLNoDate, 44});
       }),
       Of([](TQXLVariant& V) {
         V.SetAsQXLDateTime({-3, 0});
       }),
       Of([](TQXLVariant& V) {
         V.SetAsQXLDateTime({0, 0});
       }),
       Of([](TQXLVariant& V) {
         V.SetAsQXLDateTime({1, 0});
       }),
       Of([](TQXLVariant& V) {
         // Day 1 plus half a day lies between day 1 at midnight and day 44, and is reused below
         // against DATE 1.
         V.SetAsQXLDateTime({1, QXLMSecsPerDay / 2});
       }),
       Of([](TQXLVariant& V) {
         V.SetAsQXLDateTime({44, 0});
       })},
      {Of([](TQXLVariant& V) { V.SetAsBoolean(false); }), Of([](TQXLVariant& V) { V.SetAsBoolean(true); })},
      {Of([](TQXLVariant& V) { V.SetAsInteger(-1); }), Of([](TQXLVariant& V) { V.SetAsInteger(0); }),
       Of([](TQXLVariant& V) { V.SetAsInteger(1); }), Of([](TQXLVariant& V) { V.SetAsInteger(44); })},
      {Of([](TQXLVariant& V) { V.SetAsByte(0); }), Of([](TQXLVariant& V) { V.SetAsByte(1); }),
       Of([](TQXLVariant& V) { V.SetAsByte(255); })},
      {Of([](TQXLVariant& V) { V.SetAsSingle(-0.5F); }), Of([](TQXLVariant& V) { V.SetAsSingle(0); }),
       Of([](TQXLVariant& V) { V.SetAsSingle(1); }),
       Of([](TQXLVariant& V) { V.SetAsSingle(static_cast<float>(NaN)); })},
      {Of([](TQXLVariant& V) { V.SetAsDouble(-0.5); }), Of([](TQXLVariant& V) { V.SetAsDouble(-0.0); }),
       Of([](TQXLVariant& V) { V.SetAsDouble(0.0); }), Of([](TQXLVariant& V) { V.SetAsDouble(0.5); }),
       Of([](TQXLVariant& V) { V.SetAsDouble(1.0); }), Of([](TQXLVariant& V) { V.SetAsDouble(NaN); })},
      {Of([](TQXLVariant& V) { V.SetAsExtended(0.0L); }), Of([](TQXLVariant& V) { V.SetAsExtended(1.0L); })},
      {Of([](TQXLVariant& V) { V.SetAsCurrency(0); }), Of([](TQXLVariant& V) { V.SetAsCurrency(1); })},
  };
  // A merge meets the orders as CompareData compares: Lower, then Equal,
  // then Greater, along either column against one value of the other.
  const auto Rank = [](TQXLCompareResult R) { return R == cmprLower ? 0 : R == cmprEqual ? 1 : 2; };
  // Rank maps Lower to 0, Equal to 1 and anything else, Unordered included, to 2. With ColumnLeft
  // false the value is the left side, so 2 minus its rank reads it as column against value.
  // Example: DATE -3, 0, 1 against DATE 0 ranks 0, 1, 2; any drop, such as Greater then Lower,
  // returns false.
  const auto Monotone = [&](const std::vector<Of>& Column, const TQXLVariant& Value, bool ColumnLeft) {
    int Last = 0;
    for (const Of& Set : Column) {
      const TQXLVariant Row = Made(Set);
      const int Now =
          ColumnLeft ? Rank(Row.Compare(Value, true, false, false)) : 2 - Rank(Value.Compare(Row, true, false, false));
      if (Now < Last) return false;
      Last = Now;
    }
    return true;
  };
  for (const auto& A : Samples)
    for (const auto& B : Samples) {
      // A column's type is read from its first sample, and pairs the rule does not cover are
      // skipped, so only accepted pairs must be monotone.
      const TQXLBaseFieldType AType = Made(A[0]).DataType(), BType = Made(B[0]).DataType();
      if (!OrdersCoverRule(AType, BType)) continue;
      for (const Of& Set : B) {
        const TQXLVariant Value = Made(Set);
        SCOPED_TRACE(std::to_string(int(AType)) + " against " + std::to_string(int(BType)));
        // The column is walked with the value on the right and then on the left, so both argument
        // orders keep the equal values together.
        EXPECT_TRUE(Monotone(A, Value, true));
        EXPECT_TRUE(Monotone(A, Value, false));
      }
    }
  // What the rule finds equal across the date kinds and a BOOLEAN: a DATE
  // and a TIMESTAMP at its midnight only, a TIME never a day, TRUE as 1.
  EXPECT_EQ(CompareValues(Made(Samples[0][4]), Made(Samples[2][6]), false, false), cmprEqual);
  // TIMESTAMP {1, noon} against DATE 1 is greater, so a date matches no later time of its own day.
  EXPECT_EQ(CompareValues(Made(Samples[2][5]), Made(Samples[0][3]), false, false), cmprGreater);
  // TIME 0 against DATE 0 is lower even where both hold zero, so a time never equals a day.
  EXPECT_EQ(CompareValues(Made(Samples[1][0]), Made(Samples[0][2]), false, false), cmprLower);
  // TRUE against INTEGER 1 is equal; TRUE against the DOUBLE NaN below is unordered, as every NaN
  // comparison is.
  EXPECT_EQ(CompareValues(Made(Samples[3][1]), Made(Samples[4][2]), false, false), cmprEqual);
  EXPECT_EQ(CompareValues(Made(Samples[3][1]), Made(Samples[7][5]), false, false), cmprUnordered);
}

// Only a plain decimal whole number within int64 is read: the text of the int64 minimum is
// accepted, while one past the maximum, a fraction and an exponent form are all refused.
TEST(QXLValueOrder, ATextIsTheWholeNumberItSpells) {
  const auto Whole = [](const std::string& Text, std::int64_t& Number) {
    TQXLVariant V;
    V.SetAsAnsiString(Text);
    return WholeNumberOf(V, Number);
  };
  // Number is reused across calls and checked only after a success, so what it holds after a
  // refusal is left unchecked.
  std::int64_t Number = 0;
  EXPECT_TRUE(Whole("255", Number));
  EXPECT_EQ(Number, 255);
  EXPECT_TRUE(Whole("-9223372036854775808", Number));
  EXPECT_EQ(Number, std::numeric_limits<std::int64_t>::min());
  for (const char* None : {"abc", "1.5", "1e3", "9223372036854775808"}) EXPECT_FALSE(Whole(None, Number)) << None;
}

}  // namespace value_order_test
