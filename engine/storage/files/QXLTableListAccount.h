#pragma once
// The accounting at the end of a repair's salvage of the table list, done
// from the file's pages and not from the list: every table whose files start
// in the file (a page in use of a metadata, most-updated or locks file that no
// other page of its kind links to) is either one the salvage gives back or a
// line of the log. The tables the list no longer names come back from their
// definitions (TQXLTableListDefinitions); the start pages no table given
// back takes are named. So an empty log means that every table of the file
// came back.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListDefinitions.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;

struct TQXLTableAccount {
  // Tables found by their pages alone, given back from their definitions.
  std::vector<TQXLDefinedTable> Found;
  // The start pages and unreadable pages no table given back accounts for.
  TQXLRepairTexts Lines;
};

// What the file's pages hold beyond the tables Taken. Reads every header,
// and the left-over tables' metadata and most-updated files. NamedOnly: the
// entries whose names and table IDs were read whole, not their files
// (TablesFromDefinitions).
TQXLTableAccount AccountForTables(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                  const std::vector<TQXLTableListItem>& Taken,
                                  const std::vector<TQXLTableListItem>& NamedOnly = {});

}  // namespace qxl
