#include "engine/core/search/QXLSearchKey.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/values/QXLIntegerFit.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

namespace {

// The largest amount a CURRENCY holds, as the double it is stored as: the
// conversion to CURRENCY keeps four decimals of a 64-bit count.
const double CurrencyMax =
    static_cast<double>(static_cast<long double>(std::numeric_limits<std::int64_t>::max()) / 10000);

bool IsDayOrTimeOfDay(TQXLBaseFieldType Type) { return Type == bftDate || Type == bftTime; }

// The number Value holds as the rule compares it with a number (a DATE its
// day, a TIME its millisecond of the day, a DATETIME its days and fraction
// of a day, a BOOLEAN 1 or 0); false for a value that holds none (a text)
// and a NaN.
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
  if (type == bftDate) Number = Value.GetAsQXLDate();
  if (type == bftTime) Number = Value.GetAsQXLTime();
  // A BOOLEAN is brought to the number's type, as 1 or 0.
  if (type == bftLogical) Number = Value.GetAsBoolean() ? 1 : 0;
  if (type == bftDateTime) {
    // Its days and the fraction of a day, the missing date as none.
    const TQXLDateTime given = Value.GetAsQXLDateTime();
    Number = static_cast<long double>(given.Date == QXLNoDate ? 0 : given.Date) +
             static_cast<long double>(given.Time) / QXLMSecsPerDay;
  }
  return IsDayOrTimeOfDay(type) || type == bftLogical || type == bftDateTime;
}

// Where Value lies against Key, a value of the column, by the rule.
TQXLKeyFit SideOf(const TQXLVariant& Key, const TQXLVariant& Value) {
  switch (CompareValues(Key, Value, false, false)) {
    case cmprEqual: return TQXLKeyFit::Exact;
    case cmprLower: return TQXLKeyFit::Above;
    case cmprGreater: return TQXLKeyFit::Below;
    default: return TQXLKeyFit::Rows;
  }
}

// A key of a whole number, as a LARGEINT: the column's cast takes it (a
// float keeping it would not convert back when it is a 64-bit end).
void MakeWholeKey(TQXLVariant& Key, std::int64_t Number) {
  Key.Clear(bftSignedInt64);
  Key.SetAsInt64(Number);
}

// A key of float type or CURRENCY Type holding Number, which its type holds.
void MakeFloatKey(TQXLVariant& Key, TQXLBaseFieldType Type, long double Number) {
  Key.Clear(Type);
  switch (Type) {
    case bftSingle: Key.SetAsSingle(static_cast<float>(Number)); break;
    case bftDouble: Key.SetAsDouble(static_cast<double>(Number)); break;
    case bftCurrency: Key.SetAsCurrency(static_cast<double>(Number)); break;
    default: Key.SetAsExtended(Number); break;
  }
}

// The bits of a float type's significand.
int SignificandBits(TQXLBaseFieldType Type) {
  switch (Type) {
    case bftSingle: return std::numeric_limits<float>::digits;
    case bftDouble: return std::numeric_limits<double>::digits;
    default: return std::numeric_limits<long double>::digits;
  }
}

long double FloatMax(TQXLBaseFieldType Type) {
  switch (Type) {
    case bftSingle: return FLT_MAX;
    case bftDouble: return DBL_MAX;
    default: return LDBL_MAX;
  }
}

// An integer column, a DATE or a TIME: the values are whole numbers of a range.
bool WholeRangeOf(TQXLBaseFieldType Type, TQXLIntegerRange& Range) {
  if (IsIntegerType(Type)) {
    Range = IntegerRangeOf(Type);
    return true;
  }
  Range = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  return IsDayOrTimeOfDay(Type);
}

// The integer Number made a float of type Type, as the rule makes it.
long double AsFloat(std::int64_t Number, TQXLBaseFieldType Type) {
  return Type == bftSingle ? static_cast<float>(Number) : static_cast<double>(Number);
}

// Whether the rule, comparing an integer column of type Type with a float
// Value as two floats of Value's type, orders them as the numbers are
// ordered: within the whole numbers the float type holds exactly, or for a
// column whose values all lie within them (a greater integer made a float
// stays past them, so it is ordered alike against a float within), or past
// every value of the column made a float.
bool FloatOrdersAsTheIntegers(const TQXLVariant& Value, TQXLBaseFieldType Type, long double Number) {
  const TQXLBaseFieldType type = Value.DataType();
  if (!IsIntegerType(Type) || !IsFloatType(type) || type == bftExtended) return true;
  const long double exact = std::ldexp(1.0L, SignificandBits(type));
  const TQXLIntegerRange range = IntegerRangeOf(Type);
  if (static_cast<long double>(range.Max) <= exact && -static_cast<long double>(range.Min) <= exact) return true;
  if (Number > AsFloat(range.Max, type) || Number < AsFloat(range.Min, type)) return true;
  return Number < exact && Number > -exact;
}

TQXLKeyFit FitWhole(const TQXLVariant& Value, TQXLBaseFieldType Type, long double Number, TQXLVariant& Key) {
  // No common type: the comparison refuses the pair.
  const TQXLBaseFieldType type = Value.DataType();
  if ((type == bftCurrency || type == bftLogical) && IsDayOrTimeOfDay(Type)) return TQXLKeyFit::Rows;
  if (!FloatOrdersAsTheIntegers(Value, Type, Number)) return TQXLKeyFit::Rows;
  TQXLIntegerRange range{};
  WholeRangeOf(Type, range);
  // Every 64-bit integer is exact as a long double.
  if (Number > static_cast<long double>(range.Max)) {
    MakeWholeKey(Key, range.Max);
    return TQXLKeyFit::Above;
  }
  if (Number < static_cast<long double>(range.Min)) {
    MakeWholeKey(Key, range.Min);
    return TQXLKeyFit::Below;
  }
  const long double whole = std::floor(Number);
  MakeWholeKey(Key, static_cast<std::int64_t>(whole));
  return whole == Number ? TQXLKeyFit::Exact : TQXLKeyFit::Above;
}

// A float column: the key is the column's value nearest the number (the
// rule brings an integer or an amount to the column's type that way, and
// compares two floats as they are), its greatest finite value for a finite
// one past it: no value of the column lies between the two.
TQXLKeyFit FitFloat(const TQXLVariant& Value, TQXLBaseFieldType Type, long double Number, TQXLVariant& Key) {
  const long double max = FloatMax(Type);
  MakeFloatKey(Key, Type, std::isinf(Number) ? Number : std::clamp(Number, -max, max));
  return SideOf(Key, Value);
}

// A CURRENCY column, whose amounts are doubles of four decimals. A number
// past its range lies past every amount; an integer within it is an amount;
// a float is compared as that float type, which keeps amounts four decimals
// apart apart only while its steps are finer than half of that.
TQXLKeyFit FitCurrency(const TQXLVariant& Value, long double Number, TQXLVariant& Key) {
  const TQXLBaseFieldType type = Value.DataType();
  if (IsDayOrTimeOfDay(type) || type == bftDateTime || type == bftLogical) return TQXLKeyFit::Rows;
  MakeFloatKey(Key, bftCurrency, CurrencyMax);
  if (SideOf(Key, Value) == TQXLKeyFit::Above) return TQXLKeyFit::Above;
  MakeFloatKey(Key, bftCurrency, -CurrencyMax);
  if (SideOf(Key, Value) == TQXLKeyFit::Below) return TQXLKeyFit::Below;
  if (IsFloatType(type)) {
    const int bits = std::min(SignificandBits(type), std::numeric_limits<double>::digits);
    if (std::fabs(Number) >= std::ldexp(1.0L, bits - 16)) return TQXLKeyFit::Rows;
  }
  MakeFloatKey(Key, bftCurrency, std::nearbyint(Number * 10000) / 10000);
  return SideOf(Key, Value);
}

// A BOOLEAN column against a number, which the rule compares as that
// number's type, FALSE as 0 and TRUE as 1; a text is compared as two texts
// and CURRENCY or a date with a BOOLEAN not at all, each row saying so.
TQXLKeyFit FitLogical(const TQXLVariant& Value, TQXLVariant& Key) {
  const TQXLBaseFieldType type = Value.DataType();
  long double number = 0;
  if (!(IsIntegerType(type) || IsFloatType(type)) || !NumberOf(Value, number)) return TQXLKeyFit::Rows;
  Key.Clear(bftLogical);
  Key.SetAsBoolean(number >= 1);
  if (number == 0 || number == 1) return TQXLKeyFit::Exact;
  return number < 0 ? TQXLKeyFit::Below : TQXLKeyFit::Above;
}

// A DATE or a TIME column against another of DATE, TIME and TIMESTAMP:
// both are compared as date-times, a DATE at the midnight of its day, a
// TIME on the missing date, which lies before every day.
TQXLKeyFit FitDateKind(const TQXLVariant& Value, TQXLBaseFieldType Type, TQXLVariant& Key) {
  const TQXLDateTime given = Value.GetAsQXLDateTime();
  Key.Clear(Type);
  if (Type == bftDate) {
    Key.SetAsQXLDate(given.Date);
    return given.Time == 0 ? TQXLKeyFit::Exact : given.Time > 0 ? TQXLKeyFit::Above : TQXLKeyFit::Below;
  }
  if (given.Date == QXLNoDate) {
    Key.SetAsQXLTime(given.Time);
    return TQXLKeyFit::Exact;
  }
  // A day after the missing date lies after every time.
  Key.SetAsQXLTime(std::numeric_limits<std::int32_t>::max());
  return TQXLKeyFit::Above;
}

// The fit of Value in a column of Type and the key it makes, in Key; Key
// is left alone for Exact values of the column's own type and for Rows.
TQXLKeyFit Fit(const TQXLVariant& Value, TQXLBaseFieldType Type, TQXLVariant& Key) {
  if (Value.IsNull()) return TQXLKeyFit::Exact;
  const TQXLBaseFieldType type = Value.DataType();
  if (IsNaNValue(Value) && (IsNumberType(Type) || IsDateKind(Type) || Type == bftLogical)) {
    MakeWholeKey(Key, 0);
    return TQXLKeyFit::None;
  }
  if (type == Type) return TQXLKeyFit::Exact;
  // A date against a text is compared as two dates, which a text's order
  // does not keep.
  if (IsStringBaseFieldType(Type)) return IsDateKind(type) ? TQXLKeyFit::Rows : TQXLKeyFit::Exact;
  if (Type == bftLogical) return FitLogical(Value, Key);
  if (IsDateKind(type) && IsDateKind(Type))
    return Type == bftDateTime ? TQXLKeyFit::Exact : FitDateKind(Value, Type, Key);
  if (!IsNumberType(Type) && !IsDateKind(Type)) return TQXLKeyFit::Exact;
  long double number = 0;
  if (!NumberOf(Value, number)) {
    // A text against a number is compared as two texts; against a DATE or a
    // TIME it is read as one, as the rule reads it.
    return Value.IsStringDataType() && IsNumberType(Type) ? TQXLKeyFit::Rows : TQXLKeyFit::Exact;
  }
  if (Type == bftDateTime) return TQXLKeyFit::Rows;
  if (Type == bftCurrency) return FitCurrency(Value, number, Key);
  if (IsFloatType(Type)) return FitFloat(Value, Type, number, Key);
  return FitWhole(Value, Type, number, Key);
}

}  // namespace

TQXLKeyFit FitSearchValue(TQXLVariant& Value, TQXLBaseFieldType Type) {
  TQXLVariant key;
  const TQXLKeyFit fit = Fit(Value, Type, key);
  if (fit != TQXLKeyFit::Rows && key.DataType() != bftUnknown) Value.Assign(key, true);
  return fit;
}

bool KeyAnswersComparison(const TQXLVariant& Value, TQXLBaseFieldType Type) {
  TQXLVariant key;
  return Fit(Value, Type, key) != TQXLKeyFit::Rows;
}

TQXLKeyFit FitInIndexOrder(TQXLKeyFit Fit, bool Descending) {
  if (!Descending || (Fit != TQXLKeyFit::Above && Fit != TQXLKeyFit::Below)) return Fit;
  return Fit == TQXLKeyFit::Above ? TQXLKeyFit::Below : TQXLKeyFit::Above;
}

TQXLSearchCondition FittedCondition(TQXLSearchCondition Condition, TQXLKeyFit Fit) {
  if (Fit == TQXLKeyFit::Exact || Fit == TQXLKeyFit::Rows) return Condition;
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
