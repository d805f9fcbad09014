/*
 * Keeps, beside the stored page index, a best-fit choice of BLOB page for new entries. Believe
 * keeps two containers in step. FByRoom orders (room, page) pairs so that lower_bound finds the
 * least room that still takes an entry, and FRoomOfPage lets a page's old pair be found and
 * erased. Beliefs come from WalkForRoom, which runs on the first search and again after
 * ForgetRoom. They also come from CounterChanged, which AddToPage, SubtractFromPage and
 * ReplaceBlob call with each counter they write.
 */
#include "engine/storage/btree/QXLBTreeBlobPageIndex.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLPageManager.h"

namespace qxl {

namespace {
// The smallest entry a BLOB page stores: its 22-byte header and one byte.
constexpr std::int32_t SmallestEntry = 23;
}  // namespace

bool TQXLBTreeBlobPageIndex::CanAddDataItem(std::int32_t Counter, std::int32_t Amount) const {
  // Strictly below PageDataSize - 2. With a data size of 4096 and Counter 4000, Amount 93 fits
  // (4093 < 4094) and 94 does not.
  return Counter + Amount < LPageManager->PageDataSize() - 2;
}

std::int32_t TQXLBTreeBlobPageIndex::RoomFor(std::int32_t Counter) const {
  // The largest Amount with CanAddDataItem(Counter, Amount).
  return std::max(LPageManager->PageDataSize() - 3 - Counter, 0);
}

void TQXLBTreeBlobPageIndex::Believe(std::int32_t PageNo, std::int32_t Counter) {
  const auto It = FRoomOfPage.find(PageNo);
  if (It != FRoomOfPage.end()) {
    FByRoom.erase({It->second, PageNo});
    FRoomOfPage.erase(It);
  }
  // A page that left the index (counter 0) or has no room for an entry's
  // header is not offered.
  const std::int32_t Room = Counter > 0 ? RoomFor(Counter) : 0;
  // The old belief was erased above, so a full or unlisted page simply drops out of both
  // containers.
  if (Room < SmallestEntry) return;
  FByRoom.insert({Room, PageNo});
  FRoomOfPage.emplace(PageNo, Room);
}

bool TQXLBTreeBlobPageIndex::FindPageForNewBlob(std::int32_t SessionID, std::int32_t BlobSize,
                                                std::int32_t& PageNo) {
  if (FRootPageNo == -1) throw EQXLException(20116, "Index error: invalid page number");
  if (!FRoomWalked || FRoomStale) WalkForRoom(SessionID);
  return OfferBelievedPage(SessionID, BlobSize, PageNo);
}

bool TQXLBTreeBlobPageIndex::OfferBelievedPage(std::int32_t SessionID, std::int32_t Amount,
                                               std::int32_t& PageNo) {
  for (;;) {
    // Pairs sort by room, then by page, so {Amount, INT32_MIN} lands on the least room of at least
    // Amount, and among equal rooms on the lowest page number.
    const auto It = FByRoom.lower_bound({Amount, INT32_MIN});
    if (It == FByRoom.end()) return false;
    const std::int32_t Candidate = It->second;
    TQXLKeyPath Path;
    // A page that is no longer listed reads as counter 0.
    const std::int32_t Counter = FindPage(SessionID, Candidate, Path) ? GetCounter(SessionID, Path) : 0;
    if (Counter > 0 && CanAddDataItem(Counter, Amount)) {
      PageNo = Candidate;
      return true;
    }
    // The stored counter refuses. Believe drops the page or records its true room, which is below
    // Amount, so the next lower_bound moves past it and the loop ends once no pair is left.
    Believe(Candidate, Counter);
  }
}

void TQXLBTreeBlobPageIndex::WalkForRoom(std::int32_t SessionID) {
  FByRoom.clear();
  FRoomOfPage.clear();
  // Cleared before the walk so that, if ForEachEntry raises on a damaged tree, the half-built
  // beliefs are not used and the next search walks again.
  FRoomWalked = false;
  ForEachEntry(SessionID, [&](std::int32_t Page, std::uint16_t Counter) { Believe(Page, Counter); });
  FRoomWalked = true;
  FRoomStale = false;
}

void TQXLBTreeBlobPageIndex::CounterChanged(std::int32_t PageNo, std::int32_t Counter) {
  // Before the first walk nothing is believed, and the walk rebuilds every belief from the leaves
  // anyway.
  if (FRoomWalked) Believe(PageNo, Counter);
}

void TQXLBTreeBlobPageIndex::ContentReplaced(bool Known) {
  FByRoom.clear();
  FRoomOfPage.clear();
  // Every call in the base index passes true after leaving the index empty or gone, so no walk is
  // needed until ForgetRoom.
  FRoomWalked = Known;
  FRoomStale = false;
}

void TQXLBTreeBlobPageIndex::AddBlob(std::int32_t SessionID, std::int32_t BlobSize, std::int32_t PageNo) {
  AddToPage(SessionID, BlobSize, PageNo);
}

void TQXLBTreeBlobPageIndex::DeleteBlob(std::int32_t SessionID, std::int32_t BlobSize, std::int32_t PageNo) {
  // A NewValue of -1 makes SubtractFromPage subtract BlobSize; a counter that reaches 0 takes the
  // page out of the index.
  SubtractFromPage(SessionID, BlobSize, -1, PageNo);
}

bool TQXLBTreeBlobPageIndex::ReplaceBlob(std::int32_t SessionID, std::int32_t OldSize, std::int32_t NewSize,
                                         std::int32_t PageNo) {
  const TQXLKeyPath Path = ListedPagePath(SessionID, PageNo);
  const std::int32_t Counter = GetCounter(SessionID, Path);
  // A counter below the entry's size disagrees with the page: the value
  // takes the general way, which checks the page itself.
  const std::int32_t Rest = Counter - OldSize;
  // Example: counter 500, OldSize 100 and NewSize 300 give Rest 400 and a new counter of 700,
  // provided CanAddDataItem(400, 300) holds.
  if (OldSize < 0 || NewSize <= 0 || Rest < 0) return false;
  if (!CanAddDataItem(Rest, NewSize) || Rest + NewSize > UINT16_MAX) return false;
  SetCounter(SessionID, Path, static_cast<std::uint16_t>(Rest + NewSize));
  CounterChanged(PageNo, Rest + NewSize);
  return true;
}

std::int32_t TQXLBTreeBlobPageIndex::GetBlobPageAllocatedSpace(std::int32_t SessionID, std::int32_t PageNo) {
  TQXLKeyPath Path;
  return FindPage(SessionID, PageNo, Path) ? GetCounter(SessionID, Path) : -1;
}

}  // namespace qxl
