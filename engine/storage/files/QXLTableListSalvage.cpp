#include "engine/storage/files/QXLTableListSalvage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "engine/coding/QXLPassword.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/files/QXLTableListAccount.h"
#include "engine/storage/files/QXLTableListPagesCheck.h"
#include "engine/storage/files/QXLTableRecordOwner.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace qxl {

namespace {

constexpr std::int32_t ItemSize = static_cast<std::int32_t>(sizeof(TQXLTableListItem));

std::string SalvagedName(const TQXLTableListItem& Item) {
  return std::string(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]);
}

std::string Utf8Name(const TQXLTableListItem& Item) { return platform::AnsiToUtf8(SalvagedName(Item)); }

bool IsZero(const std::uint8_t* Bytes, std::size_t Count) {
  return std::all_of(Bytes, Bytes + Count, [](std::uint8_t B) { return B == 0; });
}

}  // namespace

// ---- The salvage ---------------------------------------------------------

namespace {

// One page of the list as the salvage places it.
struct TListPage {
  std::int32_t PageNo = -1;
  // The page's header is the list's: its link can be followed.
  bool Linked = false;
  // Its link ends the chain.
  bool Last = false;
  // Where the page's header links, when it is the list's.
  std::int32_t Next = -1;
  std::vector<std::uint8_t> Data;
};

class TSalvage {
public:
  TSalvage(TQXLDiskPageManager& PageManager, std::int32_t StartPageNo)
      : LPageManager(PageManager),
        FHeaders(PageManager),
        FStartPageNo(StartPageNo),
        FDataSize(PageManager.PageDataSize()) {}

  TQXLSalvagedTableList Run();

private:
  // The page's data area as the list wrote it; empty when it cannot be decoded.
  std::vector<std::uint8_t> DataOf(std::int32_t PageNo, bool HeaderIsTheLists);
  // Follows the chain from the start page as far as its links lead.
  void ReadChain();
  // The size the start page's data header claims, when it is one the list
  // can have.
  void ReadClaimedSize();
  // The list's pages that no page of the chain links to, as runs of linked
  // pages.
  std::vector<std::vector<TListPage>> FindOrphanRuns();
  // Places the runs after the chain, each where its items fall on the list's
  // item boundaries.
  void PlaceOrphans(std::vector<std::vector<TListPage>> Runs);
  // Sound items among the entries that lie at least in part on the list's
  // pages First to First + Count - 1 as placed now.
  std::int32_t SoundItemsOn(std::int32_t First, std::int32_t Count);
  // SoundItemsOn for Run placed from Index on, which is then taken out again.
  std::int32_t SoundItemsIfPlaced(const std::vector<TListPage>& Run, std::int32_t Index);
  // Bytes [From, From + Count) of the list, if every one is known.
  bool Bytes(std::int64_t From, std::int32_t Count, std::uint8_t* Into) const;
  bool IsSoundItem(const TQXLTableListItem& Item) { return TableFilesFault(FHeaders, Item).empty(); }
  void Decode(TQXLSalvagedTableList& Result);
  // The page at Index follows one whose header is the list's and links to
  // another page: the two may be of two versions of the list.
  bool SeamBefore(std::int32_t Index) const;
  // InContent: a repeat of a table already taken is a line.
  void Take(TQXLSalvagedTableList& Result, TQXLTableListItem Item, std::int32_t Entry, bool InContent);
  // A line that the entry of Item's table was left out, for Cause; said
  // otherwise where a table of that name comes back from another entry.
  void LeftOut(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, const std::string& Cause);
  bool NamesTakenFiles(const TQXLTableListItem& Item) const;
  static std::string EmptyLine(std::int32_t First, std::int32_t Last);
  // The left-out lines of tables that came back from another entry, said so.
  void SayLeftOut(TQXLSalvagedTableList& Result) const;
  // A table found by its pages alone whose ID falls between the IDs of two
  // entries given back: the later entry may join the name of one version
  // of the list to the files of the other.
  void ReportJoinedEntries(TQXLSalvagedTableList& Result, const std::vector<TQXLTableListItem>& Found);
  void ReportMissingPages(TQXLSalvagedTableList& Result);
  void ReportSeams(TQXLSalvagedTableList& Result);
  // A page the chain links to that a later save released: the pages before
  // it are of an earlier version of the list.
  void ReportReleasedLinks(TQXLSalvagedTableList& Result);
  void ReportUnreadable(TQXLSalvagedTableList& Result);
  // The tables the file's pages hold that the list gave not back.
  void Account(TQXLSalvagedTableList& Result);
  std::int32_t PagesPlaced() const { return FPages.empty() ? 0 : FPages.rbegin()->first + 1; }

  TQXLDiskPageManager& LPageManager;
  TQXLStoredHeaders FHeaders;
  std::int32_t FStartPageNo;
  std::int32_t FDataSize;
  // The list's pages by their index in the chain.
  std::map<std::int32_t, TListPage> FPages;
  std::set<std::int32_t> FMet;
  bool FChainEnded = false;
  std::optional<std::int32_t> FClaimedSize;
  std::set<std::int32_t> FTakenPages;
  std::set<std::string> FTakenNames;
  struct TLeftOut {
    std::size_t Line;
    std::string Name;
    std::string Cause;
  };
  std::vector<TLeftOut> FLeftOut;
  // Empty entries, first and last, that end the content.
  std::pair<std::int32_t, std::int32_t> FTrailingEmpty{0, 0};
  // For each item taken, whether under the name its entry holds.
  std::vector<bool> FAsListed;
  // The number of items taken from the list's entries, before the account.
  std::size_t FListedTaken = 0;
  // Pages the chain reached that a later save of the list released, by
  // their index in the chain.
  std::map<std::int32_t, std::int32_t> FReleasedInChain;
  // Every entry read whole, taken or not.
  std::vector<TQXLTableListItem> FListed;
  // The list's pages whose data could not be read, with the read's error.
  std::map<std::int32_t, std::string> FUnreadable;
};

std::vector<std::uint8_t> TSalvage::DataOf(std::int32_t PageNo, bool HeaderIsTheLists) {
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(FDataSize));
  try {
    LPageManager.ReadPageRegion(Data.data(), PageNo, static_cast<std::uint16_t>(LPageManager.PageHeaderSize()),
                                static_cast<std::uint16_t>(FDataSize));
  } catch (const EQXLException& E) {
    // Read around like a lost page, and named.
    if (E.NativeError != TQXLDiskPageManager::PageReadErrorCode) throw;
    FUnreadable[PageNo] = E.Message;
    return {};
  }
  if (!LPageManager.Encrypted()) return Data;
  // A header that is not the list's says nothing of the cipher: the file's
  // own choice coded every page of the list.
  const std::uint8_t Stored = FHeaders.Header(PageNo).CipherType;
  const TQXLCryptoAlgorithm Algorithm = HeaderIsTheLists && IsValidCryptoAlgorithm(Stored)
                                            ? static_cast<TQXLCryptoAlgorithm>(Stored)
                                            : LPageManager.Password().CryptoAlgorithm;
  try {
    QXLDecryptBuffer(Algorithm, Data.data(), FDataSize, LPageManager.Password().Password);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
  return Data;
}

void TSalvage::ReadChain() {
  std::int32_t PageNo = FStartPageNo;
  for (std::int32_t Index = 0;; ++Index) {
    const TQXLStoredPageHeader H = FHeaders.Header(PageNo);
    if (!H.InFile) return;
    FMet.insert(PageNo);
    // A page released is no longer the list's, whatever its kind: the chain
    // breaks there as at a lost header. Its data is that of the list whose
    // page linked to it, written before: it counts where items stand, as a
    // lost header's does.
    const bool Released = H.State == QXLRemovedPageState;
    if (Released && Index > 0) FReleasedInChain[Index] = PageNo;
    TListPage Page;
    Page.PageNo = PageNo;
    Page.Linked = H.PageType == ptTableList && !Released && !H.Unreadable;
    Page.Last = Page.Linked && H.NextPageNo == -1;
    Page.Next = H.NextPageNo;
    Page.Data = DataOf(PageNo, Page.Linked);
    // A page that a link names but whose header is not the list's may have
    // lost its header only, or the link may be wrong: its data counts only
    // where items of the list stand.
    if (Index > 0 && !Page.Linked) {
      FPages[Index] = std::move(Page);
      if (SoundItemsOn(Index, 1) == 0) FPages.erase(Index);
      return;
    }
    FPages[Index] = std::move(Page);
    // A header that is not the list's links nothing.
    if (!FPages[Index].Linked) return;
    if (FPages[Index].Last) {
      FChainEnded = true;
      return;
    }
    const std::int32_t Next = H.NextPageNo;
    if (FMet.count(Next) || !FHeaders.Header(Next).InFile) return;
    PageNo = Next;
  }
}

void TSalvage::ReadClaimedSize() {
  const auto Start = FPages.find(0);
  if (Start == FPages.end() || Start->second.Data.size() < InternalFileHeaderSize) return;
  TQXLInternalFileHeader Header;
  std::memcpy(&Header, Start->second.Data.data(), sizeof Header);
  // Copies: the packed header's fields cannot be bound to references.
  const std::int32_t Stored = Header.StoredSize, Uncompressed = Header.UncompressedSize;
  // The list is never compressed, and holds whole items only.
  if (Header.HeaderSize != InternalFileHeaderSize || Header.Algorithm != acaNone || Stored < 0 ||
      Stored != Uncompressed || Stored % ItemSize != 0)
    return;
  if (InternalFilePagesNeeded(Stored, FDataSize) > FHeaders.PageCount()) return;
  FClaimedSize = Stored;
}

std::vector<std::vector<TListPage>> TSalvage::FindOrphanRuns() {
  FHeaders.ReadAll();
  std::set<std::int32_t> Orphans;
  for (std::int32_t PageNo = 0; PageNo < FHeaders.PageCount(); ++PageNo)
    if (!FMet.count(PageNo) && FHeaders.IsInUse(PageNo, ptTableList)) Orphans.insert(PageNo);
  std::set<std::int32_t> Linked;
  for (const std::int32_t PageNo : Orphans) {
    const std::int32_t Next = FHeaders.Header(PageNo).NextPageNo;
    if (Next != PageNo && Orphans.count(Next)) Linked.insert(Next);
  }
  std::vector<std::vector<TListPage>> Runs;
  std::set<std::int32_t> Used;
  for (const std::int32_t Head : Orphans) {
    if (Linked.count(Head)) continue;
    std::vector<TListPage> Run;
    for (std::int32_t PageNo = Head; Orphans.count(PageNo) && Used.insert(PageNo).second;
         PageNo = FHeaders.Header(PageNo).NextPageNo) {
      TListPage Page;
      Page.PageNo = PageNo;
      Page.Linked = true;
      Page.Last = FHeaders.Header(PageNo).NextPageNo == -1;
      Page.Next = FHeaders.Header(PageNo).NextPageNo;
      Page.Data = DataOf(PageNo, true);
      Run.push_back(std::move(Page));
    }
    Runs.push_back(std::move(Run));
  }
  return Runs;
}

bool TSalvage::Bytes(std::int64_t From, std::int32_t Count, std::uint8_t* Into) const {
  for (std::int32_t Done = 0; Done < Count;) {
    const std::int64_t At = From + Done;
    const auto Page = FPages.find(static_cast<std::int32_t>(At / FDataSize));
    if (Page == FPages.end() || Page->second.Data.empty()) return false;
    const std::int32_t Offset = static_cast<std::int32_t>(At % FDataSize);
    const std::int32_t Part = std::min(Count - Done, FDataSize - Offset);
    std::memcpy(Into + Done, Page->second.Data.data() + Offset, static_cast<std::size_t>(Part));
    Done += Part;
  }
  return true;
}

std::int32_t TSalvage::SoundItemsOn(std::int32_t First, std::int32_t Count) {
  const std::int64_t From = static_cast<std::int64_t>(First) * FDataSize;
  const std::int64_t To = From + static_cast<std::int64_t>(Count) * FDataSize;
  // The first entry that ends past From.
  const std::int64_t Skipped =
      From > InternalFileHeaderSize + ItemSize ? (From - InternalFileHeaderSize - ItemSize) / ItemSize + 1 : 0;
  std::int32_t Sound = 0;
  for (std::int64_t At = InternalFileHeaderSize + Skipped * ItemSize; At < To; At += ItemSize) {
    TQXLTableListItem Item;
    auto* Raw = reinterpret_cast<std::uint8_t*>(&Item);
    if (Bytes(At, ItemSize, Raw) && !IsZero(Raw, sizeof Item) && IsSoundItem(Item)) ++Sound;
  }
  return Sound;
}

std::int32_t TSalvage::SoundItemsIfPlaced(const std::vector<TListPage>& Run, std::int32_t Index) {
  const auto Count = static_cast<std::int32_t>(Run.size());
  for (std::int32_t i = 0; i < Count; ++i) {
    if (FPages.count(Index + i)) return 0;
    FPages[Index + i] = Run[static_cast<std::size_t>(i)];
  }
  const std::int32_t Sound = SoundItemsOn(Index, Count);
  for (std::int32_t i = 0; i < Count; ++i) FPages.erase(Index + i);
  return Sound;
}

void TSalvage::PlaceOrphans(std::vector<std::vector<TListPage>> Runs) {
  std::int32_t Index = PagesPlaced();
  // Every run is tried, past a lost page, past the size the list claims (a
  // size can be as wrong as a chain), as far as the file reaches.
  while (Index < FHeaders.PageCount() && !Runs.empty()) {
    std::size_t Best = 0;
    std::int32_t BestSound = 0;
    for (std::size_t r = 0; r < Runs.size(); ++r) {
      const std::int32_t Sound = SoundItemsIfPlaced(Runs[r], Index);
      if (Sound > BestSound) {
        Best = r;
        BestSound = Sound;
      }
    }
    // No run has its items where a page here would: that page is lost.
    if (BestSound == 0) {
      ++Index;
      continue;
    }
    for (TListPage& Page : Runs[Best]) FPages[Index++] = std::move(Page);
    Runs.erase(Runs.begin() + static_cast<std::ptrdiff_t>(Best));
  }
}

bool TSalvage::SeamBefore(std::int32_t Index) const {
  const auto Before = FPages.find(Index - 1), After = FPages.find(Index);
  if (Before == FPages.end() || After == FPages.end()) return false;
  // A link that ends the list (cut short) says nothing of another version.
  return Before->second.Linked && Before->second.Next >= 0 && Before->second.Next != After->second.PageNo;
}

void TSalvage::Take(TQXLSalvagedTableList& Result, TQXLTableListItem Item, std::int32_t Entry, bool InContent) {
  const bool Named = IsSoundTableName(Item);
  // A table's files named twice are taken once. Past the content that is an
  // entry a shorter list left on its start page; inside it, one entry or
  // the other names the files of another table.
  for (const std::int32_t PageNo : {Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo})
    if (FTakenPages.count(PageNo)) {
      if (!InContent) return;
      if (Named)
        LeftOut(Result, Item, "names files of a table already given back");
      else
        Result.Lost.push_back(platform::Format(
            "Table list: entry %d names files of a table already given back; it was left out.", Entry));
      return;
    }
  std::string Name = Named ? SalvagedName(Item) : "Unreadable_Name_" + std::to_string(Entry);
  const std::string Listed = Name;
  for (std::int32_t Number = 2; FTakenNames.count(platform::UpperCaseAscii(Name)); ++Number)
    Name = Listed + "_" + std::to_string(Number);
  if (Name.size() > kMaxShortStringLength) {
    Result.Lost.push_back(platform::Format("Table list: table '%s' is listed twice; the second was left out.",
                                           platform::AnsiToUtf8(Listed)));
    return;
  }
  if (!Named)
    Result.Lost.push_back(platform::Format(
        "Table list: the name in entry %d cannot be read; its table was given back as '%s'.", Entry, Name));
  else if (Name != Listed)
    Result.Lost.push_back(platform::Format("Table list: table '%s' is listed twice; the second was given back as '%s'.",
                                           platform::AnsiToUtf8(Listed), platform::AnsiToUtf8(Name)));
  std::memset(Item.TableName, 0, sizeof Item.TableName);
  Item.TableName[0] = static_cast<std::uint8_t>(Name.size());
  std::memcpy(Item.TableName + 1, Name.data(), Name.size());
  FTakenNames.insert(platform::UpperCaseAscii(Name));
  FAsListed.push_back(Named && Name == Listed);
  FTakenPages.insert({Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo});
  Result.Items.push_back(Item);
}

void TSalvage::Decode(TQXLSalvagedTableList& Result) {
  const std::int64_t Placed = static_cast<std::int64_t>(PagesPlaced()) * FDataSize;
  // Past the claimed size an item counts only when it is sound: there the
  // start page may keep entries of a longer list written before. A list
  // whose pages are not those its size asks for has its size wrong, or lost
  // pages: every sound item its pages hold is taken.
  const bool SizeHolds =
      FClaimedSize && FChainEnded && InternalFilePagesNeeded(*FClaimedSize, FDataSize) == PagesPlaced();
  const std::int64_t ContentEnd = FClaimedSize ? InternalFileHeaderSize + *FClaimedSize : Placed;
  const std::int64_t End = std::max(ContentEnd, Placed);
  // Entries that hold nothing, from the first of a run on: a line where an
  // entry follows them, or where the content the size claims ends with them.
  std::int32_t FirstEmpty = 0, LastEmpty = 0;
  const auto ReportEmpty = [&] {
    if (FirstEmpty != 0 && LastEmpty != 0) Result.Lost.push_back(EmptyLine(FirstEmpty, LastEmpty));
    FirstEmpty = LastEmpty = 0;
  };
  std::int32_t Entry = 0;
  for (std::int64_t At = InternalFileHeaderSize; At + ItemSize <= End; At += ItemSize) {
    ++Entry;
    const bool InContent = At + ItemSize <= ContentEnd;
    if (!InContent && SizeHolds) break;
    TQXLTableListItem Item;
    auto* Raw = reinterpret_cast<std::uint8_t*>(&Item);
    if (!Bytes(At, ItemSize, Raw)) {
      // A gap in the pages placed past the content loses no entry.
      if (FirstEmpty != 0 && InContent) LastEmpty = Entry - 1;
      ReportEmpty();
      // Part of the entry is on a page that was not found; its name may
      // still be.
      if (InContent && Bytes(At, 1, Raw) && Raw[0] > 0 && Bytes(At, 1 + Raw[0], Raw) && IsSoundTableName(Item))
        LeftOut(Result, Item, "could not be read whole");
      continue;
    }
    if (!IsZero(Raw, sizeof Item)) FListed.push_back(Item);
    if (IsZero(Raw, sizeof Item)) {
      if (FirstEmpty == 0) FirstEmpty = Entry;
      // Past the content a size claims, zeros are the rest of a page.
      if (InContent && FClaimedSize) LastEmpty = Entry;
      continue;
    }
    const std::string Fault = TableFilesFault(FHeaders, Item);
    // Zeros before an entry that counts are entries lost; past the content
    // only an entry given back counts, not a stale one of a page.
    if (FirstEmpty != 0 && (InContent || (Fault.empty() && !NamesTakenFiles(Item)))) LastEmpty = Entry - 1;
    ReportEmpty();
    const std::int32_t FirstPage = static_cast<std::int32_t>(At / FDataSize);
    const std::int32_t LastPage = static_cast<std::int32_t>((At + ItemSize - 1) / FDataSize);
    if (FirstPage != LastPage && SeamBefore(LastPage)) {
      Result.Lost.push_back(platform::Format(
          "Table list: entry %d lies across pages of two versions of the list; its table, if any, was left out.",
          Entry));
      continue;
    }
    if (Fault.empty()) {
      Take(Result, Item, Entry, InContent);
      continue;
    }
    if (!InContent) continue;
    if (IsSoundTableName(Item))
      LeftOut(Result, Item, "is damaged (" + Fault + ")");
    else
      Result.Lost.push_back(
          platform::Format("Table list: entry %d cannot be read (%s); its table, if any, was left out.", Entry, Fault));
  }
  // Zeros that end the content may be a shorter list's end under a longer
  // list's size: entries lost only where the file holds tables no entry
  // gave back (the account says).
  if (FirstEmpty != 0 && LastEmpty != 0) FTrailingEmpty = {FirstEmpty, LastEmpty};
}

void TSalvage::LeftOut(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, const std::string& Cause) {
  FLeftOut.push_back({Result.Lost.size(), Utf8Name(Item), Cause});
  Result.Lost.push_back(
      platform::Format("Table '%s': its entry in the table list %s; the table was left out.", Utf8Name(Item), Cause));
}

bool TSalvage::NamesTakenFiles(const TQXLTableListItem& Item) const {
  for (const std::int32_t PageNo : {Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo})
    if (FTakenPages.count(PageNo)) return true;
  return false;
}

std::string TSalvage::EmptyLine(std::int32_t First, std::int32_t Last) {
  return First == Last
             ? platform::Format("Table list: entry %d is empty; the table it listed, if any, was left out.", First)
             : platform::Format("Table list: entries %d to %d are empty; the tables they listed, if any, were left out.",
                                First, Last);
}

void TSalvage::SayLeftOut(TQXLSalvagedTableList& Result) const {
  for (const TLeftOut& Out : FLeftOut) {
    const std::string Upper = platform::UpperCaseAscii(platform::Utf8ToAnsi(Out.Name));
    const bool Back = std::any_of(Result.Items.begin(), Result.Items.end(), [&](const TQXLTableListItem& Item) {
      return platform::UpperCaseAscii(SalvagedName(Item)) == Upper;
    });
    if (Back)
      Result.Lost[Out.Line] = platform::Format(
          "Table '%s': one of its entries in the table list %s; that entry was left out, and a table of that name was "
          "given back from another.",
          Out.Name, Out.Cause);
  }
}

void TSalvage::ReportJoinedEntries(TQXLSalvagedTableList& Result, const std::vector<TQXLTableListItem>& Found) {
  for (const TQXLTableListItem& Unlisted : Found) {
    const std::optional<std::int32_t> ID = TableRecordOwner(LPageManager, FHeaders, Unlisted.MetaDataFilePageNo);
    if (!ID) continue;
    const TQXLTableListItem* Next = nullptr;
    bool Below = false;
    for (std::size_t i = 0; i < FListedTaken; ++i) {
      const TQXLTableListItem& Item = Result.Items[i];
      if (Item.TableID < *ID) Below = true;
      if (Item.TableID > *ID && (!Next || Item.TableID < Next->TableID)) Next = &Item;
    }
    // Only a name read from the list can be another version's.
    if (!Below || !Next || !FAsListed[static_cast<std::size_t>(Next - Result.Items.data())]) continue;
    Result.Lost.push_back(platform::Format(
        "Table '%s': its entry in the table list may join the name of one version of the list to the files of "
        "another; the rows given back under '%s' may be another table's, and the table given back as '%s' may be "
        "'%s'.",
        Utf8Name(*Next), Utf8Name(*Next), Utf8Name(Unlisted), Utf8Name(*Next)));
  }
}

void TSalvage::ReportMissingPages(TQXLSalvagedTableList& Result) {
  const std::int32_t Placed = PagesPlaced();
  const std::int32_t Needed = FClaimedSize ? InternalFilePagesNeeded(*FClaimedSize, FDataSize) : Placed;
  for (std::int32_t Index = 0; Index < std::max(Needed, Placed); ++Index) {
    const auto Page = FPages.find(Index);
    if (Page != FPages.end() && !Page->second.Data.empty()) continue;
    if (Index >= Needed) continue;
    Result.Lost.push_back(platform::Format(
        "Table list: the entries on page %d of %d could not be read; the tables they listed were left out.", Index + 1,
        Needed));
  }
  // Without a size to go by, a list whose last page found does not end it
  // may have had more.
  const auto Last = FPages.rbegin();
  if (!FClaimedSize && (Last == FPages.rend() || !Last->second.Last))
    Result.Lost.push_back(platform::Format(
        "Table list: the entries after page %d could not be read; the tables they listed were left out.", Placed));
}

void TSalvage::ReportSeams(TQXLSalvagedTableList& Result) {
  for (const auto& [Index, Page] : FPages)
    if (SeamBefore(Index))
      Result.Lost.push_back(platform::Format(
          "Table list: page %d of the list does not link to the page found after it; the entries before it may be of "
          "an earlier version of the list (a table created, dropped or renamed since may be missing or under an "
          "earlier name).",
          Index));
}

void TSalvage::ReportReleasedLinks(TQXLSalvagedTableList& Result) {
  for (const auto& [Index, PageNo] : FReleasedInChain) {
    if (!FPages.count(Index)) continue;
    Result.Lost.push_back(platform::Format(
        "Table list: page %d of the list links to page %d of the file, which a later save of the list released; the "
        "entries before it are of an earlier version of the list (a table created, dropped or renamed since may be "
        "missing or under an earlier name).",
        Index, PageNo));
  }
}

void TSalvage::ReportUnreadable(TQXLSalvagedTableList& Result) {
  // A page whose header cannot be read either is named by the accounting.
  for (const auto& [PageNo, Error] : FUnreadable)
    if (!FHeaders.Header(PageNo).Unreadable)
      Result.Lost.push_back(
          platform::Format("Table list: page %d of the file, one of the list's, cannot be read (%s); the tables it "
                           "listed were left out.",
                           PageNo, Error));
}

void TSalvage::Account(TQXLSalvagedTableList& Result) {
  // Files that a whole list names nowhere are those of a table whose create
  // or drop a killed process left half done: named, not given back.
  FListedTaken = Result.Items.size();
  TQXLTableAccount Found = AccountForTables(FHeaders, Result.Items, !Result.Lost.empty() || FTrailingEmpty.first != 0);
  for (const TQXLTableListItem& Item : Found.Found) {
    const std::size_t Before = Result.Items.size();
    Take(Result, Item, 0, true);
    if (Result.Items.size() > Before)
      Result.Lost.push_back(platform::Format(
          "Table list: no entry that could be read names the table whose files start on pages %d, %d and %d; it was "
          "given back as '%s'.",
          Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo,
          platform::AnsiToUtf8(SalvagedName(Result.Items.back()))));
  }
  ReportJoinedEntries(Result, Found.Found);
  if (FTrailingEmpty.first != 0 && Found.Found.empty() && !Found.Lines.empty())
    Result.Lost.push_back(EmptyLine(FTrailingEmpty.first, FTrailingEmpty.second));
  for (std::string& Line : Found.Lines) Result.Lost.push_back(std::move(Line));
}

TQXLSalvagedTableList TSalvage::Run() {
  TQXLSalvagedTableList Result;
  ReadChain();
  ReadClaimedSize();
  const bool Whole =
      FChainEnded && (!FClaimedSize || PagesPlaced() >= InternalFilePagesNeeded(*FClaimedSize, FDataSize));
  if (!Whole) PlaceOrphans(FindOrphanRuns());
  ReportSeams(Result);
  ReportReleasedLinks(Result);
  Decode(Result);
  CheckItemsAgainstPages(LPageManager, FHeaders, FListed, Result.Items, Result.Lost);
  ReportMissingPages(Result);
  ReportUnreadable(Result);
  Account(Result);
  SayLeftOut(Result);
  return Result;
}

}  // namespace

TQXLSalvagedTableList SalvageTableList(TQXLDiskPageManager& PageManager, std::int32_t StartPageNo) {
  return TSalvage(PageManager, StartPageNo).Run();
}

}  // namespace qxl
