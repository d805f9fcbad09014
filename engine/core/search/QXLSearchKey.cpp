#include "engine/core/search/QXLSearchKey.h"

#include <cmath>

#include "engine/core/values/QXLIntegerFit.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

namespace {

// Value as a number the fit can judge: false for a value that is none.
bool NumberOf(const TQXLVariant& Value, long double& Number) {
  const TQXLBaseFieldType type = Value.DataType();
  if (IsIntegerType(type)) {
    Number = static_cast<long double>(Value.GetAsInt64());
    return true;
  }
  if (IsFloatType(type) || type == bftCurrency) {
    Number = Value.GetAsExtended();
    return !std::isnan(Number);
  }
  if (!Value.IsStringDataType()) return false;
  // A text is the whole number it spells, as a stored value's is.
  std::int64_t whole = 0;
  if (!WholeNumberOf(Value, whole)) return false;
  Number = static_cast<long double>(whole);
  return true;
}

// Value becomes the whole number Key, of its own type: a float keeping it
// would not convert back when it is a 64-bit end.
void MakeKey(TQXLVariant& Value, std::int64_t Key) {
  Value.Clear(bftSignedInt64);
  Value.SetAsInt64(Key);
}

}  // namespace

TQXLKeyFit FitSearchValue(TQXLVariant& Value, TQXLBaseFieldType Type) {
  if (IsNaNValue(Value) && IsNumberType(Type)) {
    MakeKey(Value, 0);
    return TQXLKeyFit::None;
  }
  if (!IsIntegerType(Type) || Value.IsNull()) return TQXLKeyFit::Exact;
  long double number = 0;
  if (!NumberOf(Value, number)) return TQXLKeyFit::Exact;
  const TQXLIntegerRange range = IntegerRangeOf(Type);
  // Every 64-bit integer is exact as a long double.
  if (number > static_cast<long double>(range.Max)) {
    MakeKey(Value, range.Max);
    return TQXLKeyFit::Above;
  }
  if (number < static_cast<long double>(range.Min)) {
    MakeKey(Value, range.Min);
    return TQXLKeyFit::Below;
  }
  const long double whole = std::floor(number);
  if (whole == number) return TQXLKeyFit::Exact;
  MakeKey(Value, static_cast<std::int64_t>(whole));
  return TQXLKeyFit::Above;
}

bool KeyAnswersComparison(const TQXLVariant& Value, TQXLBaseFieldType Type) {
  if (Value.IsNull() || !IsNumberType(Type)) return true;
  const TQXLBaseFieldType type = Value.DataType();
  if (Value.IsStringDataType()) return false;
  if (!IsIntegerType(Type) || !IsFloatType(type) || type == bftExtended) return true;
  // Within the whole numbers the float type holds exactly, an integer and a
  // float order as their numbers do; a greater integer made a float stays
  // past them, so it is ordered alike against a float within.
  const long double exact = std::ldexp(1.0L, type == bftSingle ? 24 : 53);
  const TQXLIntegerRange range = IntegerRangeOf(Type);
  if (static_cast<long double>(range.Max) <= exact && -static_cast<long double>(range.Min) <= exact) return true;
  const long double number = Value.GetAsExtended();
  return std::isnan(number) || (number < exact && number > -exact);
}

TQXLKeyFit FitInIndexOrder(TQXLKeyFit Fit, bool Descending) {
  if (!Descending || Fit == TQXLKeyFit::Exact || Fit == TQXLKeyFit::None) return Fit;
  return Fit == TQXLKeyFit::Above ? TQXLKeyFit::Below : TQXLKeyFit::Above;
}

TQXLSearchCondition FittedCondition(TQXLSearchCondition Condition, TQXLKeyFit Fit) {
  if (Fit == TQXLKeyFit::Exact) return Condition;
  if (Fit == TQXLKeyFit::None) return scNone;
  const bool above = Fit == TQXLKeyFit::Above;
  switch (Condition) {
    case scEqual: return scNone;
    // The key itself lies before a value above it: only what follows the
    // key comes after the value; everything up to the key comes before it.
    case scGreater:
    case scGreaterEqual: return above ? scGreater : scGreaterEqual;
    case scLower:
    case scLowerEqual: return above ? scLowerEqual : scLower;
    default: return Condition;
  }
}

}  // namespace qxl
