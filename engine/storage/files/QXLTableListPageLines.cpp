/*
 * Builds repair-log lines from the list's pages as the salvage placed them. ListVersionLines
 * reports a linked start page stamped before the header's save, each link seam between placed
 * pages, pages of another save than the list's, and pages that the chain reached after they were
 * released. UnreadListPageLines reports page indexes that were missing or read no data, up to the
 * count the claimed size needs. It also reports a possible tail when no size is known and the last
 * page does not end the list, and pages whose data failed to read while their header was readable.
 */
#include "engine/storage/files/QXLTableListPageLines.h"

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListPages.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"
#include "platform/Format.h"

namespace qxl {

TQXLRepairTexts ListVersionLines(const TQXLListPages& List, const TQXLDBHeader& Header) {
  TQXLRepairTexts Lines;
  const auto Start = List.Pages().find(0);
  // Only a start page whose header is the list's carries a stamp to compare.
  if (Start != List.Pages().end() && Start->second.Linked && ListStartBehindHeader(Start->second.Write.Stamp, Header))
    Lines.emplace_back(RepairLine("ListStartOfEarlierSave"));
  for (const auto& [Index, Page] : List.Pages())
    if (List.LinkSeamBefore(Index)) Lines.push_back(TQXLRepairText(RepairLine("ListPageUnlinked"), Index));
  const TQXLListPages::TOtherSaves Other = List.PagesOfOtherSaves();
  for (const std::int32_t Index : Other.Pages)
    Lines.push_back(TQXLRepairText(RepairLine("ListPagesOfTwoSaves"), Index + 1, Other.ListSavePage + 1));
  for (const auto& [Index, PageNo] : List.ReleasedInChain()) {
    // A released page the chain dropped (it held no sound items) has no entries to warn about.
    if (!List.Pages().count(Index)) continue;
    Lines.push_back(TQXLRepairText(RepairLine("ListLinksToReleasedPage"), Index, PageNo));
  }
  return Lines;
}

TQXLRepairTexts UnreadListPageLines(const TQXLListPages& List, TQXLStoredHeaders& Headers) {
  TQXLRepairTexts Lines;
  const std::int32_t Placed = List.PagesPlaced();
  // With no claimed size, only the gaps among the pages already placed can be reported.
  const std::int32_t Needed =
      List.ClaimedSize() ? InternalFilePagesNeeded(*List.ClaimedSize(), List.DataSize()) : Placed;
  for (std::int32_t Index = 0; Index < Needed; ++Index) {
    const auto Page = List.Pages().find(Index);
    if (Page != List.Pages().end() && !Page->second.Data.empty()) continue;
    Lines.push_back(TQXLRepairText(RepairLine("ListPageUnread"), Index + 1, Needed));
  }
  // Without a size to go by, a list whose last page found does not end it
  // may have had more.
  const auto Last = List.Pages().rbegin();
  if (!List.ClaimedSize() && (Last == List.Pages().rend() || !Last->second.Last))
    Lines.push_back(TQXLRepairText(RepairLine("ListPagesAfterUnread"), Placed));
  for (const auto& [PageNo, Error] : List.Unreadable())
    if (!Headers.Header(PageNo).Unreadable)
      Lines.push_back(TQXLRepairText(RepairLine("ListFilePageUnreadable"), PageNo, Error));
  return Lines;
}

}  // namespace qxl
