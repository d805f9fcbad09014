#pragma once
// The key a search value makes in a column of numbers. Cast to the column's
// type, a value the column cannot hold would keep only its low bits (300
// searched in a BYTE finds 44), its whole part (1.5 finds 1), be rounded (a
// FLOAT 0.1 searched in a SINGLE finds the SINGLE nearest it) or be refused
// (1e19 in a CURRENCY). Instead the key is the column's value nearest to it,
// and the fit tells on which side of the key the value lies, so that the
// search's condition over the value becomes one over the key that meets
// exactly the records the comparison of each record meets (the rule of
// engine/core/values/QXLValueOrder.h): an equality meets none, "V > 300"
// meets what "V > 255" does, "V < 300" what "V <= 255" does. Where no key
// can give exactly those records (a text against a number, compared as two
// texts; a value the rule compares in a type that merges several of the
// column's values) the fit says so, and each record is compared. Every path
// that writes a search value into a key (a condition's index bound, a key
// search, a range, a join's seek) asks here.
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
  Rows,   // no key orders the value as the rule does: each row is compared
};

// For a column of type Type: a value past either end becomes that end, one
// between two of the column's values the lower (an integer column, a DATE or
// a TIME, a BOOLEAN against a number) or the nearer one (a float column, a
// CURRENCY), with the side the value lies on; a value the rule compares with
// the column's in the column's type is that value of the column's type.
// Another date kind against a DATE or a TIME column is placed as the rule
// compares the two, as date-times (a TIMESTAMP at noon of a day lies after
// that DATE; a TIME before every DATE; a DATE or a TIMESTAMP after every
// TIME). A value the column holds, NULL, a value of another kind against a
// column that is not of numbers (a text against a text, a DATE) are left as
// they are, Exact: the column's cast takes them as before. A NaN against a
// column of numbers, dates or BOOLEAN becomes a key the column's cast takes,
// None. A value no key answers (KeyAnswersComparison) is left as it is, Rows.
TQXLKeyFit FitSearchValue(TQXLVariant& Value, TQXLBaseFieldType Type);

// Whether an index over a column of type Type, its key written from Value
// and fitted, meets the rows a comparison of the column with Value meets.
// Not so for a text against a column of numbers, which are compared as two
// texts; nor where the rule compares the two in a type in which several of
// the column's values are one: a float past the whole numbers its type holds
// exactly (2^53 for a double) against an integer column holding more, and a
// float against a CURRENCY where amounts four decimals apart are one float
// (beyond 256 for a SINGLE, 2^37 for a FLOAT) and within CURRENCY's range;
// nor for a CURRENCY or a BOOLEAN against a DATE or a TIME column, a text
// against a BOOLEAN, a date kind against a text, or any number against a
// DATETIME. Those are left to the comparison of each row.
bool KeyAnswersComparison(const TQXLVariant& Value, TQXLBaseFieldType Type);

// Fit, a side in the column's order of values, as a side in the order of an
// index column: the other side for a descending one.
TQXLKeyFit FitInIndexOrder(TQXLKeyFit Fit, bool Descending);

// The condition over the key that meets the keys Condition meets over the
// value, Fit in the index's order; scNone when none can (an equality with a
// value no key holds, any condition with a value of fit None). Not for a
// fit of Rows, whose key bounds nothing.
TQXLSearchCondition FittedCondition(TQXLSearchCondition Condition, TQXLKeyFit Fit);

}  // namespace qxl
