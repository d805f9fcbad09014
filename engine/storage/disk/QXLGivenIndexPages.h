#pragma once
// The index pages of a table whose definition the program gave, held against
// that definition. The roots of the table's indexes went with its own
// definition and an index page names no table, but every entry of a record
// index's leaf names a row by its record page, and each record page carries
// its table's ID: a leaf whose entries all name rows of the table's record
// pages is the table's. Each such leaf must hold, entry by entry, the key
// its row gives under one index of the definition given; one that does not
// was written under another definition. Leaves of the page indexes (keyed by
// page number) and nodes name no row and are passed by; a leaf that does
// not read whole, or names a row of another table, tells nothing.
//
// Thread rule: none of its own; called by the table's repairing open, on a
// file the repair holds alone.
#include <cstdint>
#include <set>
#include <string>

namespace qxl {

class TQXLDiskPageManager;
class TQXLTableData;

struct TQXLGivenIndexPagesCheck {
  // What did not hold; empty where every leaf of the table agreed.
  std::string Fault;
  // The leaves found to be the table's and held against the definition.
  std::int32_t LeavesChecked = 0;
  // The fields (by number) of the indexes whose keys a leaf held: their
  // places in the record are checked, where no other field's are.
  std::set<std::int32_t> FieldsCovered;
};

// Table is open with the definition given (its field and index managers
// hold it) and reads its rows from its record pages, whose ID is TableID.
TQXLGivenIndexPagesCheck CheckGivenIndexPages(TQXLDiskPageManager& PageManager, TQXLTableData& Table,
                                              std::int32_t TableID, std::int32_t SessionID);

}  // namespace qxl
