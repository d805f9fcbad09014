#pragma once
// The step of the table list's salvage that decides whether an entry gives
// back its table: the entry's table ID against the ID the records of the
// files it names carry (TableRecordOwner). An entry whose files carry
// another ID names another table's files (a list put back as it was before
// a drop, whose start pages a later create took): that table comes back
// under a name that says whose pages they are, with its own ID, and a line
// names both the entry's name and, where an entry of the list has that ID,
// the other table's.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone or under the tables byte.
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

// Changes Items in place, and adds a line to Lines for each item changed.
// Listed holds the entries read from the list (taken or not), whose IDs name
// the table a set of pages belongs to.
void CheckItemsAgainstPages(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                            const std::vector<TQXLTableListItem>& Listed, std::vector<TQXLTableListItem>& Items,
                            TQXLRepairTexts& Lines);

}  // namespace qxl
