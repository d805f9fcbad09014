#pragma once
// The range check of a value stored into an integer field. The conversions
// keep an integer's low bits (300 made a BYTE is 44), as the arithmetic of
// expressions needs; a field given a value it cannot hold refuses it
// instead, so that what is read back is what was written.
//
// Threads: no state; any thread.
#include <cstdint>
#include <string>

#include "engine/core/values/QXLTypes.h"

namespace qxl {

class TQXLVariant;

// A value that its integer field cannot hold (the code a table copy raises).
constexpr std::int32_t IntegerFitCode = 30526;

// The smallest and largest value integer type Type holds.
struct TQXLIntegerRange {
  std::int64_t Min;
  std::int64_t Max;
};
TQXLIntegerRange IntegerRangeOf(TQXLBaseFieldType Type);

// Raises 30526 "Value %d does not fit field '%s'" (FieldName) when Type is an
// integer type and Value, as the whole number it converts to (a float
// truncated toward zero, text parsed), lies outside Type's range. NULL, a
// value that is no whole number and one beyond 64 bits pass: the conversion
// raises its own error for them.
void RefuseValueOutsideInteger(const TQXLVariant& Value, TQXLBaseFieldType Type, const std::string& FieldName);
// As above for a whole number already taken from its value.
void RefuseNumberOutsideInteger(std::int64_t Number, TQXLBaseFieldType Type, const std::string& FieldName);

}  // namespace qxl
