#pragma once
// The check of the defaults that field definitions declare, where they are
// declared: a default its field cannot hold would otherwise be stored cut
// to the field's width (256 for a BYTE as 0) into every row that takes it,
// or would refuse every insert into the table, even one giving the field a
// value.
//
// Threads: no state; any thread.

namespace qxl {

class TQXLAdvFieldDef;
class TQXLAdvFieldDefs;

// The same for the one field Def.
void RefuseDefaultOutsideField(const TQXLAdvFieldDef& Def);

// Raises 30526 (RefuseDefaultTakenOutsideField) for the first field of Defs
// whose default no row could take as an insert converts it, given as a
// number, a text, or the constant expression a default may be kept as (a
// quoted text): for an integer field "Value %d does not fit field '%s'" (the
// default as a whole number, and the field) for a number past its range, and
// "Value %s does not fit field '%s'" with the default as given for one that
// no row could take at all (a text that spells no whole number, a float past
// 64 bits); for any other field "Value %s does not fit field '%s'" for a
// default that is no value of its type or is longer than its column. An
// expression that cannot be worked out here passes: its own conversion
// judges it when a row takes it.
void RefuseDefaultsOutsideFields(const TQXLAdvFieldDefs& Defs);

}  // namespace qxl
