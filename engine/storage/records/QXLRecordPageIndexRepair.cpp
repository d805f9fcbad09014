// Repair and check of a table's record page index against its record pages.
#include <new>
#include <vector>

#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLPageManager.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "engine/storage/pager/QXLPageHeaderFields.h"
#include "engine/storage/records/QXLRecordPageRules.h"
#include "engine/storage/records/QXLSmallRecordPage.h"

namespace qxl {

void TQXLDiskRecordManager::RebuildRecordPageIndex(std::int32_t SessionID) {
  FRecordPageIndex.CreateIndex(SessionID);
  FRecordCount = 0;
  const std::int32_t PageCount = LPageManager.GetPageCount();
  for (std::int32_t PageNo = 1; PageNo < PageCount; ++PageNo) {
    try {
      AddPageToRebuiltIndex(SessionID, PageNo);
    } catch (const std::bad_alloc&) {
      throw;  // a repair that ran out of memory must not drop pages silently
    } catch (...) {
      // An unreadable or foreign page is left out; the rest still counts.
    }
  }
}

void TQXLDiskRecordManager::RebuildRecordPageIndexIn(std::int32_t SessionID, TQXLPageManager& IndexPages) {
  FRecordPageIndex.MoveToPageManager(&IndexPages);
  RebuildRecordPageIndex(SessionID);
  IndexPages.ApplyChanges(SessionID);
}

bool TQXLDiskRecordManager::IsOwnRecordPage(const TQXLPage& Page) {
  // A file from before pages named their table tells its pages by kind alone.
  const bool Named = LRules.PagesNameTheirTable();
  return Page.HeaderState() <= QXLPageStateWrap && Page.HeaderPageType() == ptTableRecord &&
         (!Named || PageObjectID(Page) == LRules.TableID());
}

std::vector<TQXLDiskRecordManager::TListedPage> TQXLDiskRecordManager::UnreadableRecordPages(std::int32_t SessionID) {
  std::vector<TListedPage> Listed;
  FRecordPageIndex.ForEachPage(SessionID, [&Listed](std::int32_t PageNo, std::uint16_t Count) {
    Listed.push_back({PageNo, Count});
  });
  std::vector<TListedPage> Unreadable;
  for (const TListedPage& Entry : Listed) {
    bool Whole = false;
    try {
      TQXLPageHold Page(LPageManager, FetchAnyPage(SessionID, Entry.PageNo));
      Whole = IsOwnRecordPage(*Page) && LRules.IsPageUsed(Entry.PageNo);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // A page that cannot be read is one of those asked for.
    }
    if (!Whole) Unreadable.push_back(Entry);
  }
  return Unreadable;
}

void TQXLDiskRecordManager::AddPageToRebuiltIndex(std::int32_t SessionID, std::int32_t PageNo) {
  TQXLPageHold Page(LPageManager, FetchRecordPage(SessionID, PageNo));
  if (PageObjectID(*Page) != LRules.TableID() || !IsRecordPageValid(*Page) || !LRules.IsPageUsed(PageNo)) return;
  const std::int64_t Count = View(&*Page).RecordCount();
  // A page without records has no entry: a count of 0 means no entry.
  if (Count == 0) return;
  FRecordPageIndex.AddRecord(SessionID, PageNo, static_cast<std::int32_t>(Count));
  FRecordCount += Count;
}

void TQXLDiskRecordManager::ValidateRecordPageIndex(std::int32_t SessionID) {
  FRecordPageIndex.Validate(SessionID, static_cast<std::int32_t>(static_cast<std::uint32_t>(FRecordCount)));
}

}  // namespace qxl
