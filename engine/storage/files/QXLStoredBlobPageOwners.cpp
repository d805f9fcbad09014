#include "engine/storage/files/QXLStoredBlobPageOwners.h"

#include <cstdint>
#include <new>
#include <optional>

#include "engine/core/QXLException.h"
#include "engine/storage/btree/QXLBTreeBlobPageIndex.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

namespace qxl {

namespace {

// None where the index cannot be walked to its end: a part of it would name
// pages of other tables as no table's.
std::optional<std::vector<std::int32_t>> ListedBlobPages(TQXLDiskPageManager& PageManager, std::int32_t RootPageNo) {
  std::vector<std::int32_t> Pages;
  try {
    TQXLBTreeBlobPageIndex Index(&PageManager);
    Index.OpenIndex(RootPageNo);
    Index.ForEachPage(QXLSystemSessionID, [&Pages](std::int32_t PageNo, std::uint16_t) { Pages.push_back(PageNo); });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
  return Pages;
}

}  // namespace

TQXLBlobPageOwners ReadBlobPageOwners(TQXLDiskPageManager& PageManager, const std::vector<TQXLTableListItem>& Items) {
  TQXLBlobPageOwners Owners;
  for (const TQXLTableListItem& Item : Items) {
    // By value: the item's fields are packed.
    const std::int32_t TableID = Item.TableID;
    const std::optional<TQXLStoredTableDefinition> Definition =
        ReadStoredTableDefinition(PageManager, Item.MetaDataFilePageNo);
    if (!Definition || Definition->BlobIndexRoot < 0) continue;
    if (const auto Pages = ListedBlobPages(PageManager, Definition->BlobIndexRoot))
      for (const std::int32_t PageNo : *Pages) Owners.Add(PageNo, TableID);
  }
  return Owners;
}

}  // namespace qxl
