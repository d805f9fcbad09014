#pragma once
// The key a search value makes in an integer column. Cast to the column's
// type, a value the column cannot hold would keep only its low bits (300
// searched in a BYTE finds 44) or its whole part (1.5 finds 1). Instead the
// key is the column's value nearest to it, and the fit tells on which side
// of the key the value lies, so that the search's condition over the value
// becomes one over the key that meets exactly the same records: an equality
// meets none, "V > 300" meets what "V > 255" does, "V < 300" what
// "V <= 255" does. Every path that writes a search value into a key (a
// condition's index bound, a key search, a range, a join's seek) asks here.
//
// Threads: no state; any thread.
#include <cstdint>

#include "engine/core/search/QXLScanSearchCondition.h"
#include "engine/core/values/QXLTypes.h"

namespace qxl {

class TQXLVariant;

enum class TQXLKeyFit : std::uint8_t {
  Exact,  // the key is the value
  Above,  // the value lies after the key, before the column's next value
  Below,  // the value lies before the key, after the column's value before it
  None,   // the value is ordered against no value (a NaN): it meets no key
};

// For an integer column of type Type, a value past either end becomes that
// end and a float between two whole numbers the lower one, with the side the
// value lies on. A value the column holds, NULL, a value of another kind (a
// text that is no whole number, a date) and a column of another type are
// left as they are, Exact: the column's cast takes them as before. A NaN
// against a column of numbers becomes the key 0, None.
TQXLKeyFit FitSearchValue(TQXLVariant& Value, TQXLBaseFieldType Type);

// Whether an index over a column of type Type, its key written from Value
// and fitted, meets the rows a comparison of the column with Value meets.
// Not so for a text against a column of numbers, which are compared as two
// texts, nor for a float past the whole numbers its type holds exactly (2^53
// for a double) against an integer column holding more, where the two are
// compared as two floats: both are left to the comparison of each row.
bool KeyAnswersComparison(const TQXLVariant& Value, TQXLBaseFieldType Type);

// Fit, a side in the column's order of values, as a side in the order of an
// index column: the other side for a descending one.
TQXLKeyFit FitInIndexOrder(TQXLKeyFit Fit, bool Descending);

// The condition over the key that meets the keys Condition meets over the
// value, Fit in the index's order; scNone when none can (an equality with a
// value no key holds, any condition with a value of fit None).
TQXLSearchCondition FittedCondition(TQXLSearchCondition Condition, TQXLKeyFit Fit);

}  // namespace qxl
