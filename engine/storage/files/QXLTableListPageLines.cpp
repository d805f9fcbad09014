#include "engine/storage/files/QXLTableListPageLines.h"

#include "engine/core/QXLRepairLines.h"
#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListPages.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"
#include "platform/Format.h"

namespace qxl {

std::vector<std::string> ListVersionLines(const TQXLListPages& List, const TQXLDBHeader& Header) {
  std::vector<std::string> Lines;
  const auto Start = List.Pages().find(0);
  if (Start != List.Pages().end() && Start->second.Linked && ListStartBehindHeader(Start->second.Write.Stamp, Header))
    Lines.push_back(RepairLine("ListStartOfEarlierSave"));
  for (const auto& [Index, Page] : List.Pages())
    if (List.LinkSeamBefore(Index)) Lines.push_back(platform::Format(RepairLine("ListPageUnlinked"), Index));
  const TQXLListPages::TOtherSaves Other = List.PagesOfOtherSaves();
  for (const std::int32_t Index : Other.Pages)
    Lines.push_back(platform::Format(RepairLine("ListPagesOfTwoSaves"), Index + 1, Other.ListSavePage + 1));
  for (const auto& [Index, PageNo] : List.ReleasedInChain()) {
    if (!List.Pages().count(Index)) continue;
    Lines.push_back(platform::Format(RepairLine("ListLinksToReleasedPage"), Index, PageNo));
  }
  return Lines;
}

std::vector<std::string> UnreadListPageLines(const TQXLListPages& List, TQXLStoredHeaders& Headers) {
  std::vector<std::string> Lines;
  const std::int32_t Placed = List.PagesPlaced();
  const std::int32_t Needed =
      List.ClaimedSize() ? InternalFilePagesNeeded(*List.ClaimedSize(), List.DataSize()) : Placed;
  for (std::int32_t Index = 0; Index < Needed; ++Index) {
    const auto Page = List.Pages().find(Index);
    if (Page != List.Pages().end() && !Page->second.Data.empty()) continue;
    Lines.push_back(platform::Format(RepairLine("ListPageUnread"), Index + 1, Needed));
  }
  // Without a size to go by, a list whose last page found does not end it
  // may have had more.
  const auto Last = List.Pages().rbegin();
  if (!List.ClaimedSize() && (Last == List.Pages().rend() || !Last->second.Last))
    Lines.push_back(platform::Format(RepairLine("ListPagesAfterUnread"), Placed));
  for (const auto& [PageNo, Error] : List.Unreadable())
    if (!Headers.Header(PageNo).Unreadable)
      Lines.push_back(platform::Format(RepairLine("ListFilePageUnreadable"), PageNo, Error));
  return Lines;
}

}  // namespace qxl
