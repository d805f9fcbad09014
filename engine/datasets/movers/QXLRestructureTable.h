#pragma once
// Changing a table's structure in place while keeping its data: a table of
// the requested structure is made and the records are copied into it with
// each field found by its object id (so a renamed field keeps its values),
// and it takes the old table's name. In the database file the new table
// fills under a name of its own while the old one is held exclusively (other
// processes wait for it or are refused), takes the name in one commit and
// the old table is dropped after; a failure or a stop drops the new table.
// In the in-memory and temporary databases the old table is renamed aside
// first, and any failure puts it back under its name, as it was.
// Thread rule: one thread; the table component is the caller's.
#include <cstdint>
#include <string>

namespace qxl {

class TQXLTable;

// A structure change inside a transaction.
constexpr std::int32_t RestructureInTransactionCode = 20180;

// Table must be inactive; the requested structure is its
// RestructureFieldDefs and RestructureIndexDefs. Answers false when the new
// table could not be made or the old one not dropped (the reason in Log) or
// the copy was stopped (the table then stays as it was); raises after
// restoring for any other failure.
bool RestructureTable(TQXLTable& Table, std::string& Log);

}  // namespace qxl
