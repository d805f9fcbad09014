#pragma once
// The check of the defaults a restructure declares: a field whose default
// and type stay as the table stores them declares nothing, so a stored
// default its column cannot hold (an earlier version let such defaults
// through) does not stop a change of the table's other columns.
//
// Threads: no state; any thread.

namespace qxl {

class TQXLTable;

// RefuseDefaultsOutsideFields (QXLDefaultFit.h) for the fields of the
// (inactive) Table's RestructureFieldDefs that are new to the table as it
// is stored (a field known by its object ID, else by its name) or whose
// default, type or size differs from the stored one. The stored definitions are
// read by opening the table apart.
void RefuseDeclaredDefaultsOutsideFields(TQXLTable& Table);

}  // namespace qxl
