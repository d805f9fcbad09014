#include "engine/storage/files/QXLTableListItem.h"

#include <algorithm>

#include "engine/core/QXLException.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "platform/Format.h"

namespace qxl {

bool IsSoundTableName(const TQXLTableListItem& Item) {
  const std::uint8_t Length = Item.TableName[0];
  if (Length == 0) return false;
  return std::none_of(Item.TableName + 1, Item.TableName + 1 + Length,
                      [](std::uint8_t C) { return C < 0x20 || C == 0x7F; });
}

std::string TableFilesFault(TQXLStoredHeaders& Headers, const TQXLTableListItem& Item) {
  struct TFile {
    const char* Name;
    std::int32_t PageNo;
    std::uint16_t Type;
  };
  const TFile Files[] = {{"metadata", Item.MetaDataFilePageNo, ptTableMetaData},
                         {"most-updated", Item.MostUpdatedFilePageNo, ptTableMostUpdated},
                         {"locks", Item.LocksFilePageNo, ptTableLocks}};
  for (const TFile& File : Files) {
    const TQXLStoredPageHeader& H = Headers.Header(File.PageNo);
    if (H.Unreadable)
      return platform::Format("its %s file's start page %d cannot be read", std::string(File.Name), File.PageNo);
    if (!H.InFile)
      return platform::Format("its %s file starts outside the file (page %d)", std::string(File.Name), File.PageNo);
    if (H.PageType != File.Type || H.State == QXLRemovedPageState)
      return platform::Format("its %s file's start page %d is not one", std::string(File.Name), File.PageNo);
  }
  return {};
}

void RaiseTableListDamaged(const std::string& What) {
  throw EQXLException(30398, "Table list file is damaged (%s). The database file needs repair", {What});
}

}  // namespace qxl
