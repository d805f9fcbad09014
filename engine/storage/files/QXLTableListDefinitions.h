#pragma once
// The tables a repair gives back from their definitions: every table whose
// metadata file starts on a page no readable entry names and whose content
// decodes comes back, its rows found from that definition by the table's
// repairing open.
//
// Its name is the one an entry gives whose name and table ID were read whole
// but not its files (an encrypted list's page garbled from within its
// files on), where its records carry that ID: a name read whole is the
// table's name now, which its definition may not keep (it keeps the name the
// table was made under). Else the one its definition keeps (its constraints
// name their table) where no table taken from an entry has it and no other
// such table keeps it too; otherwise "Unlisted_Table_<metadata page>".
//
// Its counters come from a left-over most-updated file only where that file
// is certainly its own. A most-updated file carries no table ID, so this is
// told by its content: its counter block has one counter a field of the
// definition, every counter of a field that does not count up by itself is
// 0, its record count is the rows the table's record page index lists, and
// that file fits no other table left over nor that table another file.
// Otherwise the table comes back without one (its most-updated start page
// -1) and its repairing open makes its counters anew from its rows, each
// raised to the largest that a most-updated file left over of its shape
// holds for it (QXLLeftOverCounters), which may be its own. A locks
// file holds only the locks of sessions, which a repair of a file held alone
// never takes, so any left over serves; without one left, none (-1).
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone (or under the tables byte, a rebuild's check).
#include <cstdint>
#include <set>
#include <vector>

#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

// The start pages of each kind no table taken names.
struct TQXLLeftOverFiles {
  std::set<std::int32_t> Metadata;
  std::set<std::int32_t> MostUpdated;
  std::set<std::int32_t> Locks;
};

struct TQXLDefinedTable {
  TQXLTableListItem Item;
  // Named as its definition keeps it, not by its metadata page.
  bool NamedByDefinition = false;
  // The name is that of the table whose restructure made its definition.
  bool NamedByRestructure = false;
  // Its definition was made under a restructure's name: it may be the
  // restructure's copy, finished or not.
  bool MadeByRestructure = false;
  // Named as an entry read whole as far as its table ID names it.
  bool NamedByEntry = false;
  // Its record page index cannot be read, or lists no record page in use:
  // no ID its record pages carry is certainly its own, and its rows cannot
  // be found.
  bool RowsUnknown = false;
};

// The tables Files' metadata files hold beyond Taken, in the order of their
// start pages; the files they take leave Files. A metadata file whose
// definition cannot be read, or whose records carry the ID of a table taken
// or of another table left over, stays in Files. NamedOnly: the entries
// whose names and table IDs were read whole, not their files.
std::vector<TQXLDefinedTable> TablesFromDefinitions(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                                    const std::vector<TQXLTableListItem>& Taken,
                                                    TQXLLeftOverFiles& Files,
                                                    const std::vector<TQXLTableListItem>& NamedOnly = {});

}  // namespace qxl
