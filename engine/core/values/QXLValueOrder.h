#pragma once
// The one rule by which two values of any two of the engine's types compare
// in a condition, whatever path asks (a scan, an index, a join, a subquery,
// a key search): equal, lower, greater, or unknown.
//
// - NULL meets nothing: the result says which side is NULL.
// - A NaN meets no comparison but "<>": cmprUnordered.
// - Two values of one type compare as that type always has.
// - Two numbers of different types (the integers, SINGLE, FLOAT, EXTENDED,
//   CURRENCY) compare in the common type of the promotion table where both
//   values fit it, and by their values where one does not: an integer
//   against a float as that float type (a LARGEINT against a FLOAT as two
//   doubles, an INTEGER against a SINGLE as two singles), two floats as the
//   wider one, two integers by their numbers whatever their widths and
//   signs, an integer against CURRENCY by their values (a number past
//   CURRENCY's range lies past every amount), CURRENCY against a float as
//   that float type whichever side it is on. A date or a time against a
//   number compares its own number (the day, the millisecond of the day)
//   with that number. Nothing is cast to a type that cannot hold it, cut or
//   raised.
// - A number against a text compares as two texts (the promotion table's
//   common type).
// - Every other pair is brought to the promotion table's common type, as
//   CompareData does; a pair without one is refused with 30044.
//
// CompareData orders values by the same rule, a NaN lying after every
// number there (the order keys and sorts take); CompareValues is the rule
// a condition asks.
//
// Threads: no state; any thread.
#include <cstdint>

#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLTypes.h"

namespace qxl {

class TQXLVariant;

// The integers, the floats and CURRENCY.
bool IsNumberType(TQXLBaseFieldType Type);

// DATE, TIME and TIMESTAMP: compared with each other as date-times.
bool IsDateKind(TQXLBaseFieldType Type);

// Whether two values of these types, which differ, are ordered by the
// numbers they hold (CompareNumbers) rather than in a common type.
bool ComparedByNumbers(TQXLBaseFieldType Left, TQXLBaseFieldType Right);

// The order of two values (not NULL, each whole in its type's size) of
// types ComparedByNumbers takes, a NaN after every number.
TQXLCompareResult CompareNumbers(const void* Left, TQXLBaseFieldType LeftType, const void* Right,
                                 TQXLBaseFieldType RightType);

// Two numbers in key order: a NaN after every number and equal to a NaN,
// so that an index holding one keeps one order (a condition asks
// CompareValues, which finds a NaN unordered).
TQXLCompareResult OrderOfNumbers(long double Left, long double Right);

// Whether the value at Data, of Type, is a NaN.
bool IsNaNData(TQXLBaseFieldType Type, const void* Data);
// Whether Value is a NaN (not NULL, of a float type or CURRENCY).
bool IsNaNValue(const TQXLVariant& Value);

// Left against Right by the rule: cmprEqual, cmprLower, cmprGreater, a NULL
// side (cmprLeftNull, cmprRightNull, cmprBothNull) or cmprUnordered when
// either value is a NaN. PartialKey compares text over Right's length only.
TQXLCompareResult CompareValues(const TQXLVariant& Left, const TQXLVariant& Right, bool CaseInsensitive,
                                bool PartialKey);

// Whether two columns of types A and B, each read in its own type's
// ascending order, meet the rule one to one in that order: equal values
// are equal there and lower ones lower, so that a merge or a seek through
// the order gives exactly the rule's pairs. So for one type but a float (a
// NaN is equal to a NaN in the order and meets nothing by the rule), two
// integers, an integer and a CURRENCY, and two texts. Not so for any other
// pair: an integer or a CURRENCY against a float and two floats, where
// values that differ in their own type can be equal; a number against a
// text, compared as texts; DATE, TIME and TIMESTAMP against each other and
// against a number, and a BOOLEAN against a number, compared in a type that
// is not one side's own; and the pairs the rule refuses. Every path that
// meets two columns through an order asks here.
bool OrdersAgree(TQXLBaseFieldType A, TQXLBaseFieldType B);

// Whether a merge or a seek through the two columns' orders, comparing as
// CompareData does, finds every pair the rule finds equal, among others that
// the caller must still judge by the rule (CompareValues): the pairs
// OrdersAgree takes, any two numbers, DATE, TIME and TIMESTAMP against each
// other, and a BOOLEAN against an integer or a float. For each, the rule
// carries each side's own ascending order into the type it compares in
// without turning it, so the values it finds equal to one value lie together
// in each order:
// - Two numbers: each one's order carried into a common type (a float
//   widened, an integer or an amount rounded to the float type, a NaN after
//   every number); what the order adds are a NaN against a NaN.
// - DATE, TIME and TIMESTAMP against another of them compare as two
//   TIMESTAMPs, by the date and then the time of the day. A DATE's day d is
//   the TIMESTAMP (d, midnight), rising with d; a TIME's millisecond t is
//   (the missing date, t), rising with t (the missing date lies before every
//   day). So a TIMESTAMP at 44.25 meets no DATE, nor a DATE a TIMESTAMP but
//   at its midnight; neither side is cast to the other's type.
// - A BOOLEAN against an integer or a float compares as that number type,
//   FALSE as 0 and TRUE as 1, as a BOOLEAN's own order puts FALSE first.
//   Against CURRENCY the rule refuses it.
// Not so for a TIMESTAMP against a number (one without its date is the
// number of its time of day, after the days before the first in number but
// before them in its own order), nor a number against a text, compared as
// texts. A DATE or a TIME against a number is left row by row too.
bool OrdersCoverRule(TQXLBaseFieldType A, TQXLBaseFieldType B);

// The whole number Value converts to as a stored LARGEINT value's would (a
// text is the whole number it spells, a float its whole part); false when
// it converts to none (a text that spells none, a NaN, a float past 64 bits).
bool WholeNumberOf(const TQXLVariant& Value, std::int64_t& Number);

}  // namespace qxl
