#include "engine/storage/files/QXLTableListAccount.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <set>

#include "engine/core/QXLException.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLTableRecordOwner.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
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

// The content of the most-updated file that starts on PageNo; none where it
// cannot be read.
std::optional<std::vector<std::uint8_t>> MostUpdatedContent(TQXLDiskPageManager& PageManager, std::int32_t PageNo) {
  try {
    TQXLInternalDBTransactedAccessFile File(PageManager, ptTableMostUpdated);
    File.OpenFile(PageNo);
    return File.ReadContent(QXLSystemSessionID, true);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
}

// Most-updated files whose contents are the same byte for byte serve any of
// the tables alike: the rows come from the metadata's pages, and each would
// give the same counters. So the pairing is certain only where every one
// left over holds the same bytes.
bool MostUpdatedAlike(TQXLDiskPageManager& PageManager, const std::set<std::int32_t>& Pages) {
  if (Pages.size() < 2) return true;
  std::optional<std::vector<std::uint8_t>> First;
  for (const std::int32_t PageNo : Pages) {
    std::optional<std::vector<std::uint8_t>> Content = MostUpdatedContent(PageManager, PageNo);
    if (!Content) return false;
    if (!First)
      First = std::move(Content);
    else if (*Content != *First)
      return false;
  }
  return true;
}

// The table ID of each metadata file left over, in the order of their start
// pages: the one its records carry, or, for one without records, one no
// other table has. None where two tables would share an ID.
std::optional<std::vector<std::int32_t>> LeftOverIDs(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                                     const std::vector<TQXLTableListItem>& Taken,
                                                     const std::set<std::int32_t>& MetadataPages) {
  std::set<std::int32_t> Used;
  for (const TQXLTableListItem& Item : Taken) Used.insert(Item.TableID);
  std::vector<std::optional<std::int32_t>> Owners;
  for (const std::int32_t PageNo : MetadataPages) {
    Owners.push_back(TableRecordOwner(PageManager, Headers, PageNo));
    if (Owners.back() && !Used.insert(*Owners.back()).second) return std::nullopt;
  }
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo)
    if (Headers.IsInUse(PageNo, ptTableRecord)) Used.insert(Headers.Header(PageNo).ObjectID);
  std::int32_t Next = Used.empty() ? 0 : *Used.rbegin() + 1;
  std::vector<std::int32_t> IDs;
  for (const std::optional<std::int32_t>& Owner : Owners) IDs.push_back(Owner ? *Owner : Next++);
  return IDs;
}

// The tables whose files are left over, when which files belong together is
// certain: as many metadata as most-updated files, the latter not to be told
// apart (see MostUpdatedAlike). A locks file holds only the locks of
// sessions, none of which a repair of a file held alone takes, so any left
// over serves; more left over than tables are those of tables whose other
// files are gone (a create cut short, or the file's end).
// Files are paired in the order of their start pages; the ones paired are
// taken out of Kinds.
std::vector<TQXLTableListItem> FindLeftOverTables(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                                  const std::vector<TQXLTableListItem>& Taken,
                                                  std::vector<TFileKind>& Kinds) {
  const std::size_t Count = Kinds[0].Unclaimed.size();
  if (Kinds[1].Unclaimed.size() != Count || Kinds[2].Unclaimed.size() < Count) return {};
  if (Count == 0 || !MostUpdatedAlike(PageManager, Kinds[1].Unclaimed)) return {};
  const std::optional<std::vector<std::int32_t>> IDs = LeftOverIDs(PageManager, Headers, Taken, Kinds[0].Unclaimed);
  if (!IDs) return {};
  std::vector<TQXLTableListItem> Found;
  auto Metadata = Kinds[0].Unclaimed.begin(), MostUpdated = Kinds[1].Unclaimed.begin();
  auto Locks = Kinds[2].Unclaimed.begin();
  for (std::size_t i = 0; i < Count; ++i) {
    TQXLTableListItem Item{};
    Item.TableID = (*IDs)[i];
    Item.MetaDataFilePageNo = *Metadata++;
    Item.MostUpdatedFilePageNo = *MostUpdated++;
    Item.LocksFilePageNo = *Locks++;
    const std::string Name = "Unlisted_Table_" + std::to_string(Item.MetaDataFilePageNo);
    Item.TableName[0] = static_cast<std::uint8_t>(Name.size());
    std::memcpy(Item.TableName + 1, Name.data(), Name.size());
    Found.push_back(Item);
  }
  for (TFileKind& Kind : Kinds)
    Kind.Unclaimed.erase(Kind.Unclaimed.begin(), std::next(Kind.Unclaimed.begin(), static_cast<std::ptrdiff_t>(Count)));
  return Found;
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

TQXLTableAccount AccountForTables(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                  const std::vector<TQXLTableListItem>& Taken, bool FindLeftOver) {
  Headers.ReadAll();
  TQXLTableAccount Account;
  std::vector<TFileKind> Kinds{
      {"metadata", ptTableMetaData, {}}, {"most-updated", ptTableMostUpdated, {}}, {"locks", ptTableLocks, {}}};
  for (TFileKind& Kind : Kinds) {
    Kind.Unclaimed = StartPages(Headers, Kind.PageType);
    for (const TQXLTableListItem& Item : Taken) Kind.Unclaimed.erase(StartOf(Item, Kind.PageType));
  }
  if (FindLeftOver) Account.Found = FindLeftOverTables(PageManager, Headers, Taken, Kinds);
  for (const TFileKind& Kind : Kinds)
    if (!Kind.Unclaimed.empty()) Account.Lines.push_back(UnclaimedLine(Kind));
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo)
    if (Headers.Header(PageNo).Unreadable)
      Account.Lines.push_back(platform::Format(
          "Page %d of the file cannot be read (%s); a table whose files start there, if any, was left out.", PageNo,
          Headers.ReadError(PageNo)));
  return Account;
}

}  // namespace qxl
