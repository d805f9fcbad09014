#include "engine/storage/records/QXLRecordPageRules.h"

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

namespace qxl {

bool TQXLDiskRecordPageRules::AcceptAnyPage() {
  const TQXLDatabaseFreeSpaceManager* FreeSpace = FPageManager.FreeSpaceManager();
  return (FreeSpace && FreeSpace->SuppressDBHeaderErrors()) ||
         FPageManager.DBHeader().Version < QXLMinimumCleanVersion;
}

bool TQXLDiskRecordPageRules::PagesNameTheirTable() {
  return FPageManager.DBHeader().Version >= QXLMinimumCleanVersion;
}

bool TQXLDiskRecordPageRules::IsPageUsed(std::int32_t PageNo) {
  TQXLDatabaseFreeSpaceManager* FreeSpace = FPageManager.FreeSpaceManager();
  if (!FreeSpace) return false;
  if (!FreeSpace->SuppressDBHeaderErrors()) return FreeSpace->GetPageUsageFromPFS(PageNo);
  // A repair: the map holds no row, and one that cannot be read leaves the
  // page's own header (its state, kind and table) to say whether it is in
  // use, as the caller has already read it.
  try {
    return FreeSpace->GetPageUsageFromPFS(PageNo);
  } catch (const platform::Exception&) {
    return true;
  }
}

}  // namespace qxl
