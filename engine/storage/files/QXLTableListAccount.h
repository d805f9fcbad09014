#pragma once
// The accounting at the end of a repair's salvage of the table list, done
// from the file's pages and not from the list: every table whose files start
// in the file (a page in use of a metadata, most-updated or locks file that no
// other page of its kind links to) is either one the salvage gives back or a
// line of the log. Where the list was damaged, a table it no longer names
// but whose three files can be told apart from every other's (one start page
// of each kind left over, and one table ID its records carry or none) comes
// back under a name that says so. So an empty log means that every table of
// the file came back.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <string>
#include <vector>

#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

struct TQXLTableAccount {
  // Tables found by their pages alone, named "Unlisted_Table_<metadata page>".
  std::vector<TQXLTableListItem> Found;
  // The start pages and unreadable pages no table given back accounts for.
  std::vector<std::string> Lines;
};

// What the file's pages hold beyond the tables Taken, with the table left
// over found only when FindLeftOver. Reads every header.
TQXLTableAccount AccountForTables(TQXLStoredHeaders& Headers, const std::vector<TQXLTableListItem>& Taken,
                                  bool FindLeftOver);

}  // namespace qxl
