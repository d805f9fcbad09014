#pragma once
// The rule for a default that a new row takes: whatever stored it (a
// declaration, an earlier version's file, a rebuild that carried it across),
// the row gets the value as its field holds it, or nothing. A field that
// cannot hold its default refuses the row that would take it, as it refuses
// the same value given.
//
// Threads: no state; any thread.
#include <cstdint>
#include <string>

#include "engine/core/values/QXLTypes.h"

namespace qxl {

class TQXLVariant;

// Raises 30526 for a field of Type and declared Size (a text's or bytes'
// length; 0 where the type has none) that a row taking Value, the default
// as worked out for a new row (an expression's result, else the stored
// value), could not be given by the conversion an insert makes of the same
// value. For an integer field: "Value %d does not fit field '%s'" (the
// default as a whole number, and FieldName) for a number past what Type
// holds (a float by its whole part); "Value %s does not fit field '%s'" with
// the default as given for one no row could take at all, a text that spells
// no whole number ('abc', '300 ', '1e3', '255.5') or a float past 64 bits.
// For any other field, "Value %s does not fit field '%s'" with the default
// as given where it does not convert to Type ('abc' for a FLOAT, a DATE or a
// CURRENCY, 1e300 for a SINGLE) or converts to more than the field holds (a
// text longer than its column). NULL and a BLOB field's default pass.
void RefuseDefaultTakenOutsideField(const TQXLVariant& Value, TQXLBaseFieldType Type, std::int32_t Size,
                                    const std::string& FieldName);

}  // namespace qxl
