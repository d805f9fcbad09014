#include "engine/storage/files/QXLTableListPages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/coding/QXLPassword.h"
#include "engine/core/QXLException.h"
#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

namespace qxl {

namespace {

constexpr std::int32_t ListEntrySize = static_cast<std::int32_t>(sizeof(TQXLTableListItem));

bool IsZeroEntry(const std::uint8_t* Bytes, std::size_t Count) {
  return std::all_of(Bytes, Bytes + Count, [](std::uint8_t B) { return B == 0; });
}

}  // namespace

TQXLListPages::TQXLListPages(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers, std::int32_t StartPageNo)
    : LPageManager(PageManager), LHeaders(Headers), FStartPageNo(StartPageNo), FDataSize(PageManager.PageDataSize()) {}

void TQXLListPages::Find() {
  ReadChain();
  ReadClaimedSize();
  const bool Whole =
      FChainEnded && (!FClaimedSize || PagesPlaced() >= InternalFilePagesNeeded(*FClaimedSize, FDataSize));
  if (!Whole) PlaceOrphans(FindOrphanRuns());
}

std::vector<std::uint8_t> TQXLListPages::DataOf(std::int32_t PageNo, bool HeaderIsTheLists) {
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
  const std::uint8_t Stored = LHeaders.Header(PageNo).CipherType;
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

void TQXLListPages::ReadChain() {
  std::int32_t PageNo = FStartPageNo;
  for (std::int32_t Index = 0;; ++Index) {
    const TQXLStoredPageHeader H = LHeaders.Header(PageNo);
    if (!H.InFile) return;
    FMet.insert(PageNo);
    // A page released is no longer the list's, whatever its kind: the chain
    // breaks there as at a lost header. Its data is that of the list whose
    // page linked to it, written before: it counts where items stand, as a
    // lost header's does.
    const bool Released = H.State == QXLRemovedPageState;
    if (Released && Index > 0) FReleasedInChain[Index] = PageNo;
    TQXLListPage Page;
    Page.PageNo = PageNo;
    Page.Linked = H.PageType == ptTableList && !Released && !H.Unreadable;
    Page.Last = Page.Linked && H.NextPageNo == -1;
    Page.Next = H.NextPageNo;
    if (Page.Linked) Page.Write = PageWriteOf(H.WriteStamp, H.CRCType);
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
    if (FMet.count(Next) || !LHeaders.Header(Next).InFile) return;
    PageNo = Next;
  }
}

void TQXLListPages::ReadClaimedSize() {
  const auto Start = FPages.find(0);
  if (Start == FPages.end() || Start->second.Data.size() < InternalFileHeaderSize) return;
  TQXLInternalFileHeader Header;
  std::memcpy(&Header, Start->second.Data.data(), sizeof Header);
  // Copies: the packed header's fields cannot be bound to references.
  const std::int32_t Stored = Header.StoredSize, Uncompressed = Header.UncompressedSize;
  // The list is never compressed, and holds whole items only.
  if (Header.HeaderSize != InternalFileHeaderSize || Header.Algorithm != acaNone || Stored < 0 ||
      Stored != Uncompressed || Stored % ListEntrySize != 0)
    return;
  if (InternalFilePagesNeeded(Stored, FDataSize) > LHeaders.PageCount()) return;
  FClaimedSize = Stored;
}

std::vector<std::vector<TQXLListPage>> TQXLListPages::FindOrphanRuns() {
  LHeaders.ReadAll();
  std::set<std::int32_t> Orphans;
  for (std::int32_t PageNo = 0; PageNo < LHeaders.PageCount(); ++PageNo)
    if (!FMet.count(PageNo) && LHeaders.IsInUse(PageNo, ptTableList)) Orphans.insert(PageNo);
  std::set<std::int32_t> Linked;
  for (const std::int32_t PageNo : Orphans) {
    const std::int32_t Next = LHeaders.Header(PageNo).NextPageNo;
    if (Next != PageNo && Orphans.count(Next)) Linked.insert(Next);
  }
  std::vector<std::vector<TQXLListPage>> Runs;
  std::set<std::int32_t> Used;
  for (const std::int32_t Head : Orphans) {
    if (Linked.count(Head)) continue;
    std::vector<TQXLListPage> Run;
    for (std::int32_t PageNo = Head; Orphans.count(PageNo) && Used.insert(PageNo).second;
         PageNo = LHeaders.Header(PageNo).NextPageNo) {
      TQXLListPage Page;
      Page.PageNo = PageNo;
      Page.Linked = true;
      Page.Last = LHeaders.Header(PageNo).NextPageNo == -1;
      Page.Next = LHeaders.Header(PageNo).NextPageNo;
      Page.Write = PageWriteOf(LHeaders.Header(PageNo).WriteStamp, LHeaders.Header(PageNo).CRCType);
      Page.Data = DataOf(PageNo, true);
      Run.push_back(std::move(Page));
    }
    Runs.push_back(std::move(Run));
  }
  return Runs;
}

bool TQXLListPages::Bytes(std::int64_t From, std::int32_t Count, std::uint8_t* Into) const {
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

std::int32_t TQXLListPages::SoundItemsOn(std::int32_t First, std::int32_t Count) {
  const std::int64_t From = static_cast<std::int64_t>(First) * FDataSize;
  const std::int64_t To = From + static_cast<std::int64_t>(Count) * FDataSize;
  // The first entry that ends past From.
  const std::int64_t Skipped =
      From > InternalFileHeaderSize + ListEntrySize ? (From - InternalFileHeaderSize - ListEntrySize) / ListEntrySize + 1 : 0;
  std::int32_t Sound = 0;
  for (std::int64_t At = InternalFileHeaderSize + Skipped * ListEntrySize; At < To; At += ListEntrySize) {
    TQXLTableListItem Item;
    auto* Raw = reinterpret_cast<std::uint8_t*>(&Item);
    if (Bytes(At, ListEntrySize, Raw) && !IsZeroEntry(Raw, sizeof Item) && IsSoundItem(Item)) ++Sound;
  }
  return Sound;
}

std::int32_t TQXLListPages::SoundItemsIfPlaced(const std::vector<TQXLListPage>& Run, std::int32_t Index) {
  const auto Count = static_cast<std::int32_t>(Run.size());
  for (std::int32_t i = 0; i < Count; ++i) {
    if (FPages.count(Index + i)) return 0;
    FPages[Index + i] = Run[static_cast<std::size_t>(i)];
  }
  const std::int32_t Sound = SoundItemsOn(Index, Count);
  for (std::int32_t i = 0; i < Count; ++i) FPages.erase(Index + i);
  return Sound;
}

void TQXLListPages::PlaceOrphans(std::vector<std::vector<TQXLListPage>> Runs) {
  std::int32_t Index = PagesPlaced();
  // Every run is tried, past a lost page, past the size the list claims (a
  // size can be as wrong as a chain), as far as the file reaches.
  while (Index < LHeaders.PageCount() && !Runs.empty()) {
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
    for (TQXLListPage& Page : Runs[Best]) FPages[Index++] = std::move(Page);
    Runs.erase(Runs.begin() + static_cast<std::ptrdiff_t>(Best));
  }
}

bool TQXLListPages::SeamBefore(std::int32_t Index) const {
  if (LinkSeamBefore(Index)) return true;
  const auto Before = FPages.find(Index - 1), After = FPages.find(Index);
  return Before != FPages.end() && After != FPages.end() && OfTwoWrites(Before->second.Write, After->second.Write);
}

TQXLListPages::TOtherSaves TQXLListPages::PagesOfOtherSaves() const {
  TOtherSaves Other;
  TQXLWriteJudge Judge;
  for (const auto& [Index, Page] : FPages) {
    if (!Judge.Agrees(Page.Write))
      Other.Pages.push_back(Index);
    else if (Other.ListSavePage < 0 && Judge.FileWrite())
      Other.ListSavePage = Index;
  }
  return Other;
}

bool TQXLListPages::LinkSeamBefore(std::int32_t Index) const {
  const auto Before = FPages.find(Index - 1), After = FPages.find(Index);
  if (Before == FPages.end() || After == FPages.end()) return false;
  // A link that ends the list (cut short) says nothing of another version.
  return Before->second.Linked && Before->second.Next >= 0 && Before->second.Next != After->second.PageNo;
}

}  // namespace qxl
