#include "engine/storage/files/QXLTableListAccount.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/storage/pager/QXLDiskFormat.h"
#include "platform/Format.h"

namespace qxl {

namespace {

// One kind of a table's files, and the start pages of that kind no table
// given back names.
struct TFileKind {
  const char* Name;
  std::uint16_t PageType;
  std::set<std::int32_t> Unclaimed;
};

// The pages in use of that kind that no other page in use of it links to.
std::set<std::int32_t> StartPages(TQXLStoredHeaders& Headers, std::uint16_t PageType) {
  std::set<std::int32_t> Pages, Linked;
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo) {
    if (!Headers.IsInUse(PageNo, PageType)) continue;
    Pages.insert(PageNo);
    const std::int32_t Next = Headers.Header(PageNo).NextPageNo;
    if (Next != PageNo) Linked.insert(Next);
  }
  std::set<std::int32_t> Starts;
  std::set_difference(Pages.begin(), Pages.end(), Linked.begin(), Linked.end(), std::inserter(Starts, Starts.end()));
  return Starts;
}

std::int32_t StartOf(const TQXLTableListItem& Item, std::uint16_t PageType) {
  if (PageType == ptTableMetaData) return Item.MetaDataFilePageNo;
  return PageType == ptTableMostUpdated ? Item.MostUpdatedFilePageNo : Item.LocksFilePageNo;
}

// The table IDs that record pages carry and no table given back has.
std::set<std::int32_t> UnclaimedRecordOwners(TQXLStoredHeaders& Headers, const std::vector<TQXLTableListItem>& Taken) {
  std::set<std::int32_t> Owners;
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo)
    if (Headers.IsInUse(PageNo, ptTableRecord)) Owners.insert(Headers.Header(PageNo).ObjectID);
  for (const TQXLTableListItem& Item : Taken) Owners.erase(Item.TableID);
  return Owners;
}

// The one table whose three files are left over, when its table ID is
// certain too: the one its records carry, or, with no records left over, one
// no other table has.
bool FindLeftOverTable(TQXLStoredHeaders& Headers, const std::vector<TQXLTableListItem>& Taken,
                       const std::vector<TFileKind>& Kinds, TQXLTableListItem& Item) {
  for (const TFileKind& Kind : Kinds)
    if (Kind.Unclaimed.size() != 1) return false;
  const std::set<std::int32_t> Owners = UnclaimedRecordOwners(Headers, Taken);
  if (Owners.size() > 1) return false;
  std::int32_t TableID = 0;
  for (const TQXLTableListItem& T : Taken) TableID = std::max(TableID, T.TableID + 1);
  if (!Owners.empty()) TableID = *Owners.begin();
  Item = TQXLTableListItem{};
  Item.TableID = TableID;
  Item.MetaDataFilePageNo = *Kinds[0].Unclaimed.begin();
  Item.MostUpdatedFilePageNo = *Kinds[1].Unclaimed.begin();
  Item.LocksFilePageNo = *Kinds[2].Unclaimed.begin();
  const std::string Name = "Unlisted_Table_" + std::to_string(Item.MetaDataFilePageNo);
  Item.TableName[0] = static_cast<std::uint8_t>(Name.size());
  std::memcpy(Item.TableName + 1, Name.data(), Name.size());
  return true;
}

std::string UnclaimedLine(const TFileKind& Kind) {
  if (Kind.Unclaimed.size() == 1)
    return platform::Format(
        "Table list: no entry that could be read names the %s file that starts on page %d; its table was left out.",
        std::string(Kind.Name), *Kind.Unclaimed.begin());
  std::string Pages;
  for (const std::int32_t PageNo : Kind.Unclaimed) Pages += (Pages.empty() ? "" : ", ") + std::to_string(PageNo);
  return platform::Format(
      "Table list: no entry that could be read names the %s files that start on pages %s; their tables were left out.",
      std::string(Kind.Name), Pages);
}

}  // namespace

TQXLTableAccount AccountForTables(TQXLStoredHeaders& Headers, const std::vector<TQXLTableListItem>& Taken,
                                  bool FindLeftOver) {
  Headers.ReadAll();
  TQXLTableAccount Account;
  std::vector<TFileKind> Kinds{
      {"metadata", ptTableMetaData, {}}, {"most-updated", ptTableMostUpdated, {}}, {"locks", ptTableLocks, {}}};
  for (TFileKind& Kind : Kinds) {
    Kind.Unclaimed = StartPages(Headers, Kind.PageType);
    for (const TQXLTableListItem& Item : Taken) Kind.Unclaimed.erase(StartOf(Item, Kind.PageType));
  }
  TQXLTableListItem Found;
  if (FindLeftOver && FindLeftOverTable(Headers, Taken, Kinds, Found)) Account.Found.push_back(Found);
  for (const TFileKind& Kind : Kinds)
    if (Account.Found.empty() && !Kind.Unclaimed.empty()) Account.Lines.push_back(UnclaimedLine(Kind));
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo)
    if (Headers.Header(PageNo).Unreadable)
      Account.Lines.push_back(platform::Format(
          "Page %d of the file cannot be read (%s); a table whose files start there, if any, was left out.", PageNo,
          Headers.ReadError(PageNo)));
  return Account;
}

}  // namespace qxl
