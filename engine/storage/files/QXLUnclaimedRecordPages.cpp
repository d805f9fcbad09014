/*
 * Finds the in-use table record pages whose ObjectID matches no table given back, groups them by
 * ID, and gives one repair line per ID with its page runs and a row count. Row sizes come from
 * definitions still in the file's metadata files, then from the caller's known sizes. Without a
 * size, the pages are listed but their rows are not counted. A whole list entry that carries the
 * ID names the line where there is one.
 */
#include "engine/storage/files/QXLUnclaimedRecordPages.h"

#include <set>
#include <string>

#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/files/QXLStoredTableRows.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "platform/CodePage.h"

namespace qxl {

namespace {

// "12-15, 20": runs of pages in order.
std::string PageRuns(const std::vector<std::int32_t>& Pages) {
  std::string Text;
  for (std::size_t i = 0; i < Pages.size();) {
    // j advances over each run of consecutive page numbers, so a run prints as first-last and a
    // lone page as itself. This needs sorted input, which the ascending page scan that gathers the
    // pages supplies.
    std::size_t j = i;
    while (j + 1 < Pages.size() && Pages[j + 1] == Pages[j] + 1) ++j;
    Text += (Text.empty() ? "" : ", ") + std::to_string(Pages[i]) +
            (j > i ? "-" + std::to_string(Pages[j]) : std::string());
    i = j + 1;
  }
  return Text;
}

// The record size of each table ID whose definition the file still holds:
// a metadata file whose record page index lists record pages of that ID.
std::map<std::int32_t, std::int32_t> LeftOverRecordSizes(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers) {
  std::map<std::int32_t, std::int32_t> Sizes;
  for (const std::int32_t PageNo : FileStartPages(Headers, ptTableMetaData)) {
    const std::optional<TQXLStoredTableDefinition> Definition = ReadStoredTableDefinition(PageManager, PageNo);
    if (!Definition || Definition->RecordSize <= 0) continue;
    const std::optional<TQXLListedRows> Listed = ListedRows(PageManager, Headers, Definition->RecordIndexRoot);
    // emplace keeps the first size found for an ID, so a later metadata file whose index lists the
    // same owner does not override it.
    if (Listed && Listed->Owner) Sizes.emplace(*Listed->Owner, Definition->RecordSize);
  }
  return Sizes;
}

}  // namespace

TQXLRepairTexts UnclaimedRecordPageLines(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                         const std::vector<TQXLTableListItem>& GivenBack,
                                         const std::vector<TQXLTableListItem>& Listed,
                                         const TQXLUnclaimedRowSizes& Known) {
  // Record pages of a file written before they named their table tell no table.
  if (PageManager.DBHeader().Version < QXLMinimumCleanVersion) return {};
  std::set<std::int32_t> Claimed;
  for (const TQXLTableListItem& Item : GivenBack) Claimed.insert(Item.TableID);
  Headers.ReadAll();
  std::map<std::int32_t, std::vector<std::int32_t>> Unclaimed;
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo)
    if (Headers.IsInUse(PageNo, ptTableRecord) && !Claimed.count(Headers.Header(PageNo).ObjectID))
      Unclaimed[Headers.Header(PageNo).ObjectID].push_back(PageNo);
  if (Unclaimed.empty()) return {};
  std::map<std::int32_t, std::int32_t> Sizes = LeftOverRecordSizes(PageManager, Headers);
  // Sizes left in the file take precedence, because emplace does not replace them with the
  // caller's.
  for (const auto& [ID, Size] : Known.RecordSizes) Sizes.emplace(ID, Size);
  TQXLRepairTexts Lines;
  for (const auto& [ID, Pages] : Unclaimed) {
    // Only whole pages: one that does not read as a record page holds no row
    // the repair could have given back.
    std::vector<std::int32_t> Whole;
    std::int64_t Rows = 0;
    const auto Size = Sizes.find(ID);
    for (const std::int32_t PageNo : Pages) {
      // With no known size a page cannot be read for rows, so each page is kept as whole without a
      // check.
      if (Size == Sizes.end()) {
        Whole.push_back(PageNo);
        continue;
      }
      if (const std::optional<std::int64_t> OnPage = RowsOnRecordPage(PageManager, PageNo, Size->second)) {
        Whole.push_back(PageNo);
        Rows += *OnPage;
      }
    }
    // An ID is skipped when none of its pages reads whole, or when its size is known and the whole
    // pages hold zero rows; an ID with no size is still reported.
    if (Whole.empty() || (Size != Sizes.end() && Rows == 0)) continue;
    const std::string Held =
        Size != Sizes.end()      ? std::to_string(Rows) + (Rows == 1 ? " row" : " rows")
        : Known.Refused.count(ID) ? std::string("rows (the definition the program gave for the table does not read "
                                               "its record pages, so they could not be counted)")
                                  : std::string("rows (no definition of the table says how many)");
    std::string Name;
    // The last whole entry with a sound name and this ID names the line. Its name is a
    // length-prefixed byte string, whose first byte gives the length.
    for (const TQXLTableListItem& Item : Listed)
      if (Item.TableID == ID && IsSoundTableName(Item))
        Name = platform::AnsiToUtf8(std::string(reinterpret_cast<const char*>(Item.TableName + 1), Item.TableName[0]));
    if (Name.empty())
      Lines.push_back(TQXLRepairText(RepairLine("RecordPagesUnclaimed"), ID, PageRuns(Whole), Held));
    else
      Lines.push_back(TQXLRepairText(RepairLine("TableRecordPagesUnclaimed"), Name, ID, PageRuns(Whole), Held));
  }
  return Lines;
}

}  // namespace qxl
