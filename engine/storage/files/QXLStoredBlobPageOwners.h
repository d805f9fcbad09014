#pragma once
// The shared BLOB pages a repair's salvaged tables list in their BLOB page
// indexes, read straight from the file: a record's reference to a page
// another table lists names bytes that were never a reference of its own.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <vector>

#include "engine/storage/blobs/QXLBlobPageOwners.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;

// The pages each item's BLOB page index lists, under the item's table ID.
// An item whose definition or index cannot be read, or is read only in
// part, lists none: a page it would have listed then belongs to no table
// known.
TQXLBlobPageOwners ReadBlobPageOwners(TQXLDiskPageManager& PageManager, const std::vector<TQXLTableListItem>& Items);

}  // namespace qxl
