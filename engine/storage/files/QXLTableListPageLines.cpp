#include "engine/storage/files/QXLTableListPageLines.h"

#include "engine/core/QXLRepairLossLines.h"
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
    Lines.push_back(
        "Table list: its first page is of an earlier save of the list than the file's header records (that save's "
        "write of it was lost); a table created, dropped or renamed since may be missing or under an earlier name.");
  for (const auto& [Index, Page] : List.Pages())
    if (List.LinkSeamBefore(Index))
      Lines.push_back(platform::Format(
          "Table list: page %d of the list does not link to the page found after it; the entries before it may be of "
          "an earlier version of the list (a table created, dropped or renamed since may be missing or under an "
          "earlier name).",
          Index));
  const TQXLListPages::TOtherSaves Other = List.PagesOfOtherSaves();
  for (const std::int32_t Index : Other.Pages)
    Lines.push_back(platform::Format(
        "Table list: page %d of the list was written by another save of it than page %d; the entries of one of them "
        "are of another version of the list (a table created, dropped or renamed since may be missing or under an "
        "earlier name).",
        Index + 1, Other.ListSavePage + 1));
  for (const auto& [Index, PageNo] : List.ReleasedInChain()) {
    if (!List.Pages().count(Index)) continue;
    Lines.push_back(platform::Format(
        "Table list: page %d of the list links to page %d of the file, which a later save of the list released; the "
        "entries before it are of an earlier version of the list (a table created, dropped or renamed since may be "
        "missing or under an earlier name).",
        Index, PageNo));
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
    Lines.push_back(platform::Format(LossLine::ListPageUnread, Index + 1, Needed));
  }
  // Without a size to go by, a list whose last page found does not end it
  // may have had more.
  const auto Last = List.Pages().rbegin();
  if (!List.ClaimedSize() && (Last == List.Pages().rend() || !Last->second.Last))
    Lines.push_back(platform::Format(LossLine::ListPagesAfterUnread, Placed));
  for (const auto& [PageNo, Error] : List.Unreadable())
    if (!Headers.Header(PageNo).Unreadable)
      Lines.push_back(platform::Format(LossLine::ListFilePageUnreadable, PageNo, Error));
  return Lines;
}

}  // namespace qxl
