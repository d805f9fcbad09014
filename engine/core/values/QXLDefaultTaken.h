#pragma once
// The rule for a default that a new row takes: whatever stored it (a
// declaration, an earlier version's file, a rebuild that carried it across),
// the row gets the value as its field holds it, or nothing. A field that
// cannot hold its default refuses the row that would take it, as it refuses
// the same value given.
//
// Threads: no state; any thread.
#include <string>

#include "engine/core/values/QXLTypes.h"

namespace qxl {

class TQXLVariant;

// Raises 30526 "Value %d does not fit field '%s'" (the default as a whole
// number, and FieldName) where Value, the default as worked out for a new
// row (an expression's result, else the stored value), lies outside what
// Type holds. Anything else passes, to the conversion that writes it.
void RefuseDefaultTakenOutsideField(const TQXLVariant& Value, TQXLBaseFieldType Type, const std::string& FieldName);

}  // namespace qxl
