#pragma once
// What a repair takes from a table list that cannot be read whole.
//
// The list's pages are read straight from the file (no page cache, no check
// of a page's header before its data is taken), so that a page whose header
// was lost still gives the items its data holds. A chain cut at one page
// leaves the list's later pages in the file, in use and of the list's kind:
// they are found by a walk over every page's header and put back in their
// places, each at the place where its items fall on the list's item
// boundaries. An item is taken when its three start pages are inside the
// file, in use and of their files' kinds; one whose name cannot be read comes
// back under a name that says so. Everything the list held that is not given
// back is named in the lines the salvage returns: a table by its name where
// the name can be read, else the entry by its number or the list's page.
// A page released, or one that cannot be read, breaks the chain as a lost
// header does. Where a page of the list links elsewhere than to the page
// placed after it, the two may be of two versions of the list: that is a
// line, and an entry across them is not taken. At the end every table the
// file's pages hold is accounted for (TQXLTableListAccount), so that no line
// means every table of the file was given back.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;

struct TQXLSalvagedTableList {
  std::vector<TQXLTableListItem> Items;
  // What was left out or given back under another name, a line each.
  std::vector<std::string> Lost;
};

// The items the list whose start page is StartPageNo still holds, in list
// order, and what it held that could not be given back. A whole list gives
// its items and no line. A read error of a page is read around and named.
TQXLSalvagedTableList SalvageTableList(TQXLDiskPageManager& PageManager, std::int32_t StartPageNo);

}  // namespace qxl
