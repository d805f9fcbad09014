#pragma once
// The last account of a repair's salvage: whole record pages whose table ID
// no table given back has. A table whose list entry and definition went
// together, or whose definition alone went where nobody gave it anew,
// leaves such pages; the rows on them are in the damaged file the repair
// keeps, and a line per table ID says which pages hold how many, by the name
// of an entry read whole that gives the ID where there is one. The rows are
// counted where a definition says how the table's records lie: one left
// over in the file whose records carry the ID, or one the caller gave.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

// What the caller knows of how the records of table IDs lie: the stored
// record size of a table by its ID, from a definition given for it whose
// layout reads its record pages; and the IDs whose given definition was
// tried and does not, whose rows no definition tried can count.
struct TQXLUnclaimedRowSizes {
  std::map<std::int32_t, std::int32_t> RecordSizes;
  std::set<std::int32_t> Refused;
};

// The lines for the record pages no item of GivenBack claims. Listed: every
// entry of the list read whole.
TQXLRepairTexts UnclaimedRecordPageLines(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                         const std::vector<TQXLTableListItem>& GivenBack,
                                         const std::vector<TQXLTableListItem>& Listed,
                                         const TQXLUnclaimedRowSizes& Known = {});

}  // namespace qxl
