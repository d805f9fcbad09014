/*
 * Refuses a value stored into an integer field when its whole number lies outside the field type's
 * range. Ranges come from the limits of the matching C++ integer type, widened to int64.
 * RefuseValueOutsideInteger first converts the value with WholeNumberOf and lets NULLs,
 * non-integer field types and unconvertible values pass, then hands the number to
 * RefuseNumberOutsideInteger.
 */
#include "engine/core/values/QXLIntegerFit.h"

#include <limits>

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

namespace {

template <typename T>
constexpr TQXLIntegerRange RangeOf() {
  return {static_cast<std::int64_t>(std::numeric_limits<T>::min()),
          static_cast<std::int64_t>(std::numeric_limits<T>::max())};
}

}  // namespace

TQXLIntegerRange IntegerRangeOf(TQXLBaseFieldType Type) {
  switch (Type) {
    case bftSignedInt8: return RangeOf<std::int8_t>();
    case bftSignedInt16: return RangeOf<std::int16_t>();
    case bftSignedInt32: return RangeOf<std::int32_t>();
    case bftUnsignedInt8: return RangeOf<std::uint8_t>();
    case bftUnsignedInt16: return RangeOf<std::uint16_t>();
    case bftUnsignedInt32: return RangeOf<std::uint32_t>();
    // Every other type, bftSignedInt64 included, gets the full int64 range, so
    // RefuseNumberOutsideInteger never raises for it.
    default: return RangeOf<std::int64_t>();
  }
}

void RefuseNumberOutsideInteger(std::int64_t Number, TQXLBaseFieldType Type, const std::string& FieldName) {
  const TQXLIntegerRange range = IntegerRangeOf(Type);
  if (Number >= range.Min && Number <= range.Max) return;
  // Example: 300 for bftUnsignedInt8 meets the range 0..255 and raises IntegerFitCode.
  throw EQXLException(IntegerFitCode, "Value %d does not fit field '%s'", {Number, FieldName});
}

void RefuseValueOutsideInteger(const TQXLVariant& Value, TQXLBaseFieldType Type, const std::string& FieldName) {
  if (!IsIntegerType(Type) || Value.IsNull()) return;
  std::int64_t number = 0;
  if (WholeNumberOf(Value, number)) RefuseNumberOutsideInteger(number, Type, FieldName);
}

}  // namespace qxl
