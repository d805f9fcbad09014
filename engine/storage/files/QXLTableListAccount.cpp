#include "engine/storage/files/QXLTableListAccount.h"

#include <set>

#include "engine/core/QXLRepairText.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "platform/Format.h"

namespace qxl {

namespace {

std::string PageList(const std::set<std::int32_t>& Pages) {
  std::string Text;
  for (const std::int32_t PageNo : Pages) Text += (Text.empty() ? "" : ", ") + std::to_string(PageNo);
  return Text;
}

// A metadata file left over is a table left out: its definition could not
// be read, or its records carry another table's ID.
TQXLRepairText UnclaimedMetadataLine(const std::set<std::int32_t>& Pages) {
  if (Pages.size() == 1) return TQXLRepairText(RepairLine("MetadataFileUnclaimed"), *Pages.begin());
  return TQXLRepairText(RepairLine("MetadataFilesUnclaimed"), PageList(Pages));
}

// Another kind's files left over are those of a table whose definition is
// lost, or of one given back without them (its counters made anew).
TQXLRepairText UnclaimedLine(const char* Kind, const std::set<std::int32_t>& Pages) {
  if (Pages.size() == 1) return TQXLRepairText(RepairLine("FileUnclaimed"), std::string(Kind), *Pages.begin());
  return TQXLRepairText(RepairLine("FilesUnclaimed"), std::string(Kind), PageList(Pages));
}

}  // namespace

TQXLTableAccount AccountForTables(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                  const std::vector<TQXLTableListItem>& Taken,
                                  const std::vector<TQXLTableListItem>& NamedOnly) {
  Headers.ReadAll();
  TQXLTableAccount Account;
  TQXLLeftOverFiles Files{FileStartPages(Headers, ptTableMetaData), FileStartPages(Headers, ptTableMostUpdated),
                          FileStartPages(Headers, ptTableLocks)};
  // By value: the item's fields are packed.
  for (const TQXLTableListItem& Item : Taken) {
    Files.Metadata.erase(std::int32_t{Item.MetaDataFilePageNo});
    Files.MostUpdated.erase(std::int32_t{Item.MostUpdatedFilePageNo});
    Files.Locks.erase(std::int32_t{Item.LocksFilePageNo});
  }
  Account.Found = TablesFromDefinitions(PageManager, Headers, Taken, Files, NamedOnly);
  if (!Files.Metadata.empty()) Account.Lines.push_back(UnclaimedMetadataLine(Files.Metadata));
  if (!Files.MostUpdated.empty()) Account.Lines.push_back(UnclaimedLine("most-updated", Files.MostUpdated));
  if (!Files.Locks.empty()) Account.Lines.push_back(UnclaimedLine("locks", Files.Locks));
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo)
    if (Headers.Header(PageNo).Unreadable)
      Account.Lines.push_back(TQXLRepairText(RepairLine("FilePageUnreadable"), PageNo, Headers.ReadError(PageNo)));
  return Account;
}

}  // namespace qxl
