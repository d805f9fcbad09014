/*
 * Reads a table's stored definition, opens its record page index at the stored root, and returns
 * the header ObjectID of the first record page; each failed read along the way yields no ID.
 */
#include "engine/storage/files/QXLTableRecordOwner.h"

#include <new>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/storage/btree/QXLBTreeRecordPageIndex.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

namespace qxl {

std::optional<std::int32_t> TableRecordOwner(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                             std::int32_t MetadataPageNo) {
  const std::optional<TQXLStoredTableDefinition> Definition = ReadStoredTableDefinition(PageManager, MetadataPageNo);
  if (!Definition) return std::nullopt;
  std::int32_t RecordPageNo = -1;
  try {
    TQXLBTreeRecordPageIndex Index(&PageManager);
    Index.OpenIndex(Definition->RecordIndexRoot);
    if (!Index.GetFirstRecordPage(QXLSystemSessionID, RecordPageNo)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
  // The ID is taken only from a page that is in use as a table record page.
  if (!Headers.IsInUse(RecordPageNo, ptTableRecord)) return std::nullopt;
  return Headers.Header(RecordPageNo).ObjectID;
}

}  // namespace qxl
