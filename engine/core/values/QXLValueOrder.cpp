#include "engine/core/values/QXLValueOrder.h"

#include <cmath>

#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLVariant.h"
#include "platform/Exception.h"

namespace qxl {

namespace {

template <typename T>
TQXLCompareResult OrderOf(const T& A, const T& B) {
  if (A < B) return cmprLower;
  if (B < A) return cmprGreater;
  return cmprEqual;
}

// X as a value of float type Type holds it (rounded to the nearest one).
long double AsFloatType(long double X, TQXLBaseFieldType Type) {
  switch (Type) {
    case bftSingle: return static_cast<float>(X);
    case bftDouble: return static_cast<double>(X);
    default: return X;
  }
}

// The number a value holds: every integer, float and CURRENCY amount, and a
// date's day or a time's millisecond, is exact as a long double.
long double NumberAt(TQXLBaseFieldType Type, const void* Data) {
  if (IsIntegerType(Type)) return static_cast<long double>(LoadInteger(Type, Data));
  switch (Type) {
    case bftDate:
    case bftTime: return LoadValue<std::int32_t>(Data);
    case bftDateTime: {
      // As a date and time converts to a number.
      const auto V = LoadValue<TQXLDateTime>(Data);
      return static_cast<long double>(V.Date == QXLNoDate ? 0 : V.Date) +
             static_cast<long double>(V.Time) / QXLMSecsPerDay;
    }
    default: return LoadFloat(Type, Data);
  }
}

}  // namespace

bool IsNumberType(TQXLBaseFieldType Type) { return IsIntegerType(Type) || IsFloatType(Type) || Type == bftCurrency; }

bool IsDateKind(TQXLBaseFieldType Type) { return Type == bftDate || Type == bftTime || Type == bftDateTime; }

bool ComparedByNumbers(TQXLBaseFieldType Left, TQXLBaseFieldType Right) {
  if (Left == Right) return false;
  if (IsNumberType(Left) && IsNumberType(Right)) return true;
  // A date or a time against a number; CURRENCY has no common type with
  // them, and keeps its refusal.
  const auto DateAgainstNumber = [](TQXLBaseFieldType D, TQXLBaseFieldType N) {
    return IsDateKind(D) && (IsIntegerType(N) || IsFloatType(N));
  };
  return DateAgainstNumber(Left, Right) || DateAgainstNumber(Right, Left);
}

TQXLCompareResult CompareNumbers(const void* Left, TQXLBaseFieldType LeftType, const void* Right,
                                 TQXLBaseFieldType RightType) {
  if (IsIntegerType(LeftType) && IsIntegerType(RightType))
    return OrderOf(LoadInteger(LeftType, Left), LoadInteger(RightType, Right));
  const long double L = NumberAt(LeftType, Left), R = NumberAt(RightType, Right);
  // An integer or an amount against a float is compared in that float type,
  // as the promotion table brings it there; every float is exact in a wider
  // one, and the rest is exact as it is.
  const bool LeftFloat = IsFloatType(LeftType), RightFloat = IsFloatType(RightType);
  if (LeftFloat != RightFloat && !IsDateKind(LeftType) && !IsDateKind(RightType)) {
    const TQXLBaseFieldType Float = LeftFloat ? LeftType : RightType;
    return OrderOfNumbers(AsFloatType(L, Float), AsFloatType(R, Float));
  }
  return OrderOfNumbers(L, R);
}

TQXLCompareResult OrderOfNumbers(long double Left, long double Right) {
  const bool LeftNaN = std::isnan(Left), RightNaN = std::isnan(Right);
  if (LeftNaN || RightNaN) return LeftNaN == RightNaN ? cmprEqual : LeftNaN ? cmprGreater : cmprLower;
  return OrderOf(Left, Right);
}

bool IsNaNData(TQXLBaseFieldType Type, const void* Data) {
  return Data && (IsFloatType(Type) || Type == bftCurrency) && std::isnan(LoadFloat(Type, Data));
}

bool IsNaNValue(const TQXLVariant& Value) {
  if (Value.IsNull()) return false;
  const TQXLBaseFieldType Type = Value.DataType();
  return (IsFloatType(Type) || Type == bftCurrency) && std::isnan(Value.GetAsExtended());
}

TQXLCompareResult CompareValues(const TQXLVariant& Left, const TQXLVariant& Right, bool CaseInsensitive,
                                bool PartialKey) {
  if (!Left.IsNull() && !Right.IsNull() && (IsNaNValue(Left) || IsNaNValue(Right))) return cmprUnordered;
  return Left.Compare(Right, true, CaseInsensitive, PartialKey);
}

bool OrdersAgree(TQXLBaseFieldType A, TQXLBaseFieldType B) {
  // One type's own order is the rule's, but a float's, where a NaN is equal
  // to a NaN and meets nothing by the rule.
  if (A == B) return !IsFloatType(A);
  // Two integers by their numbers, an integer and an amount by their
  // values, two texts in their common text type.
  if (IsIntegerType(A) && IsIntegerType(B)) return true;
  if ((IsIntegerType(A) && B == bftCurrency) || (A == bftCurrency && IsIntegerType(B))) return true;
  if (IsStringBaseFieldType(A) && IsStringBaseFieldType(B)) return true;
  // Every other pair is compared row by row: a number against a float or a
  // text, a date kind against another or a number, a BOOLEAN against a
  // number (each compared in a type other than one side's own, which one
  // side's order does not give by itself), and the pairs the rule refuses.
  return false;
}

bool OrdersCoverRule(TQXLBaseFieldType A, TQXLBaseFieldType B) {
  if (OrdersAgree(A, B)) return true;
  if (IsNumberType(A) && IsNumberType(B)) return true;
  if (IsDateKind(A) && IsDateKind(B)) return true;
  // CURRENCY has no common type with a BOOLEAN.
  const auto FlagAgainstNumber = [](TQXLBaseFieldType F, TQXLBaseFieldType N) {
    return F == bftLogical && (IsIntegerType(N) || IsFloatType(N));
  };
  return FlagAgainstNumber(A, B) || FlagAgainstNumber(B, A);
}

bool WholeNumberOf(const TQXLVariant& Value, std::int64_t& Number) {
  if (Value.IsNull()) return false;
  if (IsIntegerType(Value.DataType())) {
    Number = Value.GetAsInt64();
    return true;
  }
  TQXLVariant Whole;
  Whole.Assign(Value, true);
  try {
    Whole.Cast(bftSignedInt64);
  } catch (const platform::Exception&) {
    return false;
  }
  if (Whole.IsNull()) return false;
  Number = Whole.GetAsInt64();
  return true;
}

}  // namespace qxl
