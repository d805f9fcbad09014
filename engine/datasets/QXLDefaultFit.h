#pragma once
// The check of the defaults that field definitions declare, where they are
// declared: a default its integer field cannot hold would otherwise be
// stored cut to the field's width (256 for a BYTE as 0) into every row that
// takes it, and no later post would see it.
//
// Threads: no state; any thread.

namespace qxl {

class TQXLAdvFieldDefs;

// Raises 30526 "Value %d does not fit field '%s'" (the default as a whole
// number, and the field) for the first integer field of Defs whose default
// its type cannot hold, given as a number (a float by its whole part), a
// text, or the constant expression a default may be kept as (a quoted text);
// "Value %s does not fit field '%s'" with the default as given for one that
// no row could take at all: a text that spells no whole number ('abc',
// '300 ', '1e3', '255.5') and a float past 64 bits. An expression that
// cannot be worked out here passes: its own conversion judges it when a row
// takes it.
void RefuseDefaultsOutsideFields(const TQXLAdvFieldDefs& Defs);

}  // namespace qxl
