// The comparison rule as a condition asks it: a NaN is unordered against
// every value, a NULL side is said as such; which pairs of types meet the
// rule through their own orders; the whole number a text spells.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "engine/core/values/QXLValueOrder.h"
#include "engine/core/values/QXLVariant.h"

using namespace qxl;

namespace value_order_test {

TQXLVariant Made(const std::function<void(TQXLVariant&)>& Set) {
  TQXLVariant V;
  Set(V);
  return V;
}

TEST(QXLValueOrder, ANaNIsUnorderedAgainstEveryValueAndANullSideIsSaid) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const TQXLVariant DoubleNaN = Made([&](TQXLVariant& V) { V.SetAsDouble(NaN); });
  const TQXLVariant SingleNaN = Made([&](TQXLVariant& V) { V.SetAsSingle(static_cast<float>(NaN)); });
  const TQXLVariant One = Made([](TQXLVariant& V) { V.SetAsInteger(1); });
  const TQXLVariant Text = Made([](TQXLVariant& V) { V.SetAsAnsiString("abc"); });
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
  EXPECT_EQ(CompareValues(Amount, Top, false, false), cmprLower);
  EXPECT_EQ(CompareValues(Top, Amount, false, false), cmprGreater);
}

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
  for (const Case& C : Cases) {
    EXPECT_EQ(OrdersAgree(C.A, C.B), C.Agree) << int(C.A) << " with " << int(C.B);
    EXPECT_EQ(OrdersAgree(C.B, C.A), C.Agree) << int(C.B) << " with " << int(C.A);
  }
}

TEST(QXLValueOrder, ATextIsTheWholeNumberItSpells) {
  const auto Whole = [](const std::string& Text, std::int64_t& Number) {
    TQXLVariant V;
    V.SetAsAnsiString(Text);
    return WholeNumberOf(V, Number);
  };
  std::int64_t Number = 0;
  EXPECT_TRUE(Whole("255", Number));
  EXPECT_EQ(Number, 255);
  EXPECT_TRUE(Whole("-9223372036854775808", Number));
  EXPECT_EQ(Number, std::numeric_limits<std::int64_t>::min());
  for (const char* None : {"abc", "1.5", "1e3", "9223372036854775808"}) EXPECT_FALSE(Whole(None, Number)) << None;
}

}  // namespace value_order_test
