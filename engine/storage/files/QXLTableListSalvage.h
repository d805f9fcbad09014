#pragma once
// What a repair takes from a table list, whole or not, in steps: the list's
// pages found (TQXLListPages: the chain, then the pages no link leads to put
// back where their items fall on the list's item boundaries); the entries
// decoded, an item taken when its three start pages are inside the file, in
// use and of their files' kinds, one whose name cannot be read under a name
// that says so, and one whose name and metadata file read, and whose ID its
// table's records carry, under its name and ID whatever else of its table is
// lost (its most-updated file marked lost, its locks file none); every
// item taken checked against the ID its files' records carry
// (CheckItemsAgainstPages), which decides; the items whose names do not
// vouch for their tables named by their definitions, those an encrypted
// list's garbled page still holds whole keeping theirs
// (QXLTableListDefinedNames); every table the file's pages hold accounted
// for (TQXLTableListAccount), a restructure's copy beside the table it copies
// said (QXLTableListRestructureCopies); and the lines said, those the list's
// pages alone give by QXLTableListPageLines.
// Everything the list held that is not given back, or given back under
// another name, is a line: a table by its name where the name can be read,
// else the entry by its number or the list's page. Where a page of the list
// links elsewhere than to the page placed after it, or to a page a later
// save released, the pages may be of two versions of the list: that is a
// line. A table found by its pages alone whose ID falls between those of
// two entries says that the later entry may join the name of one version to
// the files of the other. A line that the tables given back show false (a
// table left out that came back from another entry, empty entries where no
// table is missing) is not said. A table given back from an entry on a page
// of the list whose check value fails (its write was cut short, so the
// entry's name may be another version's) is a line that names it. No line
// means every table of the file came back, a renamed one perhaps under its
// earlier name.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/core/schema/QXLGivenDefinitions.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;

struct TQXLSalvagedTableList {
  std::vector<TQXLTableListItem> Items;
  // What was left out or given back under another name, a line each.
  TQXLRepairTexts Lost;
  // The tries of given definitions on the record pages of table IDs no
  // entry gives that share an ID or a definition, one item each, for the
  // rebuild to keep, of each group, those that alone hold.
  std::vector<TQXLGivenAlternatives> Alternatives;
};

// The items the list whose start page is StartPageNo still holds, in list
// order, and what it held that could not be given back. A whole list gives
// its items and no line. A read error of a page is read around and named.
// Given: definitions by table name for entries read whole whose own
// definition cannot be read (QXLGivenDefinitions.h); such an entry is taken
// with GivenMetadataPageNo where the one given fits its record pages, or
// where no record page carries its ID; record pages of table IDs no entry
// gives are taken under each definition given, of a table not found
// otherwise, that fits them: alone where one definition fits one ID's pages
// and neither fits another, else under each, as groups of Alternatives. The
// copy then decides (the rebuild). A table given back from its own
// definition without a record page of its own (its record page index lost)
// is one of those definitions, with the one given under its name: where it
// alone fits one ID's pages and no other's, it takes that ID; where another
// fits the same ID, neither is taken for it.
TQXLSalvagedTableList SalvageTableList(TQXLDiskPageManager& PageManager, std::int32_t StartPageNo,
                                       const TQXLGivenDefinitions* Given = nullptr);

}  // namespace qxl
