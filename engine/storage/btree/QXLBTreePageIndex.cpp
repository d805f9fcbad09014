/*
 * Maps page numbers to 16-bit counters in a B-tree. Each leaf entry's key holds the 4-byte page
 * number and its reference holds the 2-byte counter, both read with memcpy. Positions are key
 * paths from the root to a leaf entry: GotoFirst, GotoLast and FindPage build one, GotoNext and
 * GotoPrior move it, and the counter accessors check the entry at its end. AddToPage creates a
 * page's entry on its first add, and SubtractFromPage deletes it at 0. Each new counter goes to
 * CounterChanged, and index-wide changes go to ContentReplaced, so a subclass can follow both.
 */
#include "engine/storage/btree/QXLBTreePageIndex.h"

#include <algorithm>
#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLPageManager.h"

namespace qxl {

TQXLBTreePage TQXLBTreePageIndex::FetchIndexPage(std::int32_t SessionID, std::int32_t PageNo) {
  return TQXLBTreePage::Fetch(LPageManager, &FKeyRef, SessionID, PageNo);
}

void TQXLBTreePageIndex::ForEachEntry(std::int32_t SessionID,
                                      const std::function<void(std::int32_t PageNo, std::uint16_t Counter)>& Visit) {
  TQXLKeyPath Path;
  if (!GotoFirst(SessionID, Path)) return;
  // A damaged sibling chain could loop: no walk visits more leaves than the file has pages.
  std::int32_t LeavesLeft = LPageManager->GetPageCount();
  // Starts at the leaf of the first entry and follows right links until the chain ends at -1.
  for (std::int32_t LeafNo = Path.Item(Path.Count() - 1).PageNo; LeafNo != -1;) {
    TQXLBTreePage Leaf = FetchIndexPage(SessionID, LeafNo);
    // A node inside the chain, or more leaves than the file has pages, means the tree is damaged.
    if (!Leaf.IsLeaf() || --LeavesLeft < 0) Leaf.RaiseDamaged();
    for (std::int32_t i = 0; i < Leaf.EntryCount(); ++i) {
      std::int32_t Page;
      std::uint16_t Counter;
      std::memcpy(&Page, Leaf.GetPKey(i), 4);
      std::memcpy(&Counter, Leaf.GetPReference(i), 2);
      Visit(Page, Counter);
    }
    LeafNo = Leaf.RightPageNo();
  }
}

TQXLBTreePage TQXLBTreePageIndex::FetchRoot(std::int32_t SessionID, std::int32_t NoRootCode) {
  // Each caller passes its own code, so the error tells which operation found no index.
  if (FRootPageNo == -1) throw EQXLException(NoRootCode, "Index error: invalid page number");
  return FetchIndexPage(SessionID, FRootPageNo);
}

void TQXLBTreePageIndex::CreateIndex(std::int32_t SessionID) {
  TQXLBTreePage Root(LPageManager, &FKeyRef, LPageManager->AddPage(SessionID, QXLIndexPageType));
  Root.InitAsRoot();
  Root.MarkDirty();
  FRootPageNo = Root.PageNo();
  // The new index is empty and its content fully known.
  ContentReplaced(true);
}

void TQXLBTreePageIndex::DropIndex(std::int32_t SessionID) {
  // False frees the root page as well, which is why the root number is cleared afterwards.
  FetchIndexPage(SessionID, FRootPageNo).FreeAllPages(SessionID, false);
  FRootPageNo = -1;
  ContentReplaced(true);
}

void TQXLBTreePageIndex::EmptyIndex(std::int32_t SessionID) {
  TQXLBTreePage Root = FetchIndexPage(SessionID, FRootPageNo);
  // True keeps the root page, which is then reset to an empty root leaf, so FRootPageNo stays
  // valid.
  Root.FreeAllPages(SessionID, true);
  Root.InitAsRoot();
  Root.MarkDirty();
  ContentReplaced(true);
}

bool TQXLBTreePageIndex::GotoFirst(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20115);
  KeyPath.Clear();
  return Root.GetFirstPosition(SessionID, KeyPath);
}

bool TQXLBTreePageIndex::GotoLast(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20116);
  KeyPath.Clear();
  return Root.GetLastPosition(SessionID, KeyPath);
}

void TQXLBTreePageIndex::MoveLevelsBelow(std::int32_t SessionID, TQXLKeyPath& KeyPath, std::int32_t Level,
                                         bool Forward) {
  // Each level below the one just advanced steps to its page's sibling: forward to entry 0 of the
  // right sibling, backward to the last entry of the left one. Example: moving forward from root
  // entry 0, node entry 3 of 4 and leaf entry 9 of 10 advances the root to entry 1. The node and
  // the leaf then each step to entry 0 of their right sibling.
  for (std::int32_t i = Level + 1; i < KeyPath.Count(); ++i) {
    TQXLKeyPathItem& Item = KeyPath.Item(i);
    const std::int32_t Next = Forward ? FetchIndexPage(SessionID, Item.PageNo).RightPageNo()
                                      : FetchIndexPage(SessionID, Item.PageNo).LeftPageNo();
    if (Next == -1)
      throw EQXLException(Forward ? 20100 : 20102, "Index error: invalid page number");
    TQXLBTreePage Page = FetchIndexPage(SessionID, Next);
    // An empty sibling page has no entry for the path to stand on.
    if (Page.EntryCount() == 0) Page.RaiseDamaged();
    Item = {Next, Forward ? 0 : Page.EntryCount() - 1, Page.EntryCount()};
  }
}

bool TQXLBTreePageIndex::GotoNext(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  if (KeyPath.Count() == 0) throw EQXLException(20099, "Index error: invalid position");
  std::int32_t Level = KeyPath.Count() - 1;
  while (Level >= 0 && KeyPath.Item(Level).EntryNo >= KeyPath.Item(Level).EntryCount - 1) --Level;
  if (Level < 0) return false;
  ++KeyPath.Item(Level).EntryNo;
  MoveLevelsBelow(SessionID, KeyPath, Level, true);
  return true;
}

bool TQXLBTreePageIndex::GotoPrior(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  if (KeyPath.Count() == 0) throw EQXLException(20101, "Index error: invalid position");
  std::int32_t Level = KeyPath.Count() - 1;
  while (Level >= 0 && KeyPath.Item(Level).EntryNo <= 0) --Level;
  // Every level is at entry 0, so the path is on the first entry and stays unchanged.
  if (Level < 0) return false;
  --KeyPath.Item(Level).EntryNo;
  MoveLevelsBelow(SessionID, KeyPath, Level, false);
  return true;
}

bool TQXLBTreePageIndex::FindPage(std::int32_t SessionID, std::int32_t PageNo, TQXLKeyPath& KeyPath) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20117);
  KeyPath.Clear();
  // Asks for the first entry whose key equals PageNo, the key bytes being the page number itself.
  return Root.FindByCondition(SessionID, true, reinterpret_cast<const std::uint8_t*>(&PageNo), scEqual, KeyPath);
}

TQXLBTreePage TQXLBTreePageIndex::FetchEntryPage(std::int32_t SessionID, const TQXLKeyPath& KeyPath,
                                                 std::int32_t EmptyCode, std::int32_t& EntryNo) {
  if (KeyPath.Count() == 0) throw EQXLException(EmptyCode, "Index error: invalid position");
  const TQXLKeyPathItem& Item = KeyPath.Item(KeyPath.Count() - 1);
  TQXLBTreePage Page = FetchIndexPage(SessionID, Item.PageNo);
  // The path must end on a leaf entry inside the page; otherwise the page is reported damaged.
  if (!Page.IsLeaf() || Item.EntryNo < 0 || Item.EntryNo >= Page.EntryCount()) Page.RaiseDamaged();
  EntryNo = Item.EntryNo;
  return Page;
}

std::uint16_t TQXLBTreePageIndex::GetCounter(std::int32_t SessionID, const TQXLKeyPath& KeyPath) {
  std::int32_t EntryNo;
  TQXLBTreePage Page = FetchEntryPage(SessionID, KeyPath, 20107, EntryNo);
  std::uint16_t Counter;
  std::memcpy(&Counter, Page.GetPReference(EntryNo), 2);
  return Counter;
}

void TQXLBTreePageIndex::SetCounter(std::int32_t SessionID, const TQXLKeyPath& KeyPath, std::uint16_t Value) {
  std::int32_t EntryNo;
  TQXLBTreePage Page = FetchEntryPage(SessionID, KeyPath, 20108, EntryNo);
  Page.UpdateReference(EntryNo, reinterpret_cast<const std::uint8_t*>(&Value));
  Page.MarkDirty();
}

std::int32_t TQXLBTreePageIndex::GetPageNoAtPosition(std::int32_t SessionID, const TQXLKeyPath& KeyPath) {
  std::int32_t EntryNo;
  TQXLBTreePage Page = FetchEntryPage(SessionID, KeyPath, 20103, EntryNo);
  std::int32_t PageNo;
  std::memcpy(&PageNo, Page.GetPKey(EntryNo), 4);
  return PageNo;
}

bool TQXLBTreePageIndex::FindPageWithRoom(std::int32_t SessionID, std::int32_t Amount, std::int32_t& PageNo) {
  TQXLKeyPath Path;
  for (const bool FromEnd : {true, false}) {
    // An empty index has no first or last entry, so the answer is false.
    if (!(FromEnd ? GotoLast(SessionID, Path) : GotoFirst(SessionID, Path))) return false;
    // Each pass looks at one less than its edge leaf's entry count, and at least 1. Example: a
    // last leaf of 5 entries gives 4 looks backwards from the last entry, which GotoPrior may
    // carry into earlier leaves.
    const std::int32_t Looks = std::max(Path.Item(Path.Count() - 1).EntryCount - 1, 1);
    for (std::int32_t i = 0; i < Looks; ++i) {
      if (i > 0 && !(FromEnd ? GotoPrior(SessionID, Path) : GotoNext(SessionID, Path))) break;
      if (CanAddDataItem(GetCounter(SessionID, Path), Amount)) {
        PageNo = GetPageNoAtPosition(SessionID, Path);
        return true;
      }
    }
  }
  return false;
}

void TQXLBTreePageIndex::AddToPage(std::int32_t SessionID, std::int32_t Amount, std::int32_t PageNo) {
  TQXLKeyPath Path;
  if (FRootPageNo == -1) throw EQXLException(20118, "Index error: invalid page number");
  // A counter is 16 bits; more would wrap and lose the count.
  if (Amount < 0 || Amount > UINT16_MAX) throw EQXLException(20106, "Cannot add data item to page. Page is full");
  // An unlisted page gets a new leaf entry with Amount as its counter; the room check below
  // applies to listed pages.
  if (!FindPage(SessionID, PageNo, Path)) {
    const auto Counter = static_cast<std::uint16_t>(Amount);
    TQXLKeyPath InsertPath;
    FetchRoot(SessionID, 20118).InsertLeafEntry(SessionID, reinterpret_cast<const std::uint8_t*>(&PageNo),
                                                reinterpret_cast<const std::uint8_t*>(&Counter), InsertPath);
    CounterChanged(PageNo, Counter);
    return;
  }
  const std::int32_t Counter = GetCounter(SessionID, Path);
  // Example with a data size of 4096: a counter of 4000 takes 93 more bytes but not 94.
  if (!CanAddDataItem(Counter, Amount) || Counter + Amount > UINT16_MAX)
    throw EQXLException(20106, "Cannot add data item to page. Page is full");
  SetCounter(SessionID, Path, static_cast<std::uint16_t>(Counter + Amount));
  CounterChanged(PageNo, Counter + Amount);
}

TQXLKeyPath TQXLBTreePageIndex::ListedPagePath(std::int32_t SessionID, std::int32_t PageNo) {
  if (FRootPageNo == -1) throw EQXLException(20110, "Invalid page number");
  TQXLKeyPath Path;
  if (!FindPage(SessionID, PageNo, Path)) throw EQXLException(20111, "Invalid page number");
  return Path;
}

void TQXLBTreePageIndex::SubtractFromPage(std::int32_t SessionID, std::int32_t Amount, std::int32_t NewValue,
                                          std::int32_t PageNo) {
  const TQXLKeyPath Path = ListedPagePath(SessionID, PageNo);
  const std::int32_t Counter = GetCounter(SessionID, Path);
  std::int32_t Value = NewValue;
  // A negative NewValue means Amount is subtracted from the stored counter; otherwise NewValue is
  // written as it is.
  if (NewValue < 0) {
    if (Counter == 0) throw EQXLException(20112, "Index error: page is empty");
    Value = Counter - Amount;
  }
  // Below 0 or above 16 bits no counter can hold it: the caller's count is wrong.
  if (Value < 0 || Value > UINT16_MAX) throw EQXLException(20112, "Index error: page is empty");
  if (Value != 0) {
    SetCounter(SessionID, Path, static_cast<std::uint16_t>(Value));
    return CounterChanged(PageNo, Value);
  }
  // The entry is removed by giving both its key and its stored counter as reference.
  const auto Stored = static_cast<std::uint16_t>(Counter);
  TQXLKeyPath DeletePath;
  FetchRoot(SessionID, 20110).DeleteLeafEntry(SessionID, reinterpret_cast<const std::uint8_t*>(&PageNo),
                                              reinterpret_cast<const std::uint8_t*>(&Stored), DeletePath);
  // Counter 0 tells a subclass that the page has left the index. Example: a counter of 120 minus
  // an Amount of 120 ends here.
  CounterChanged(PageNo, 0);
}

}  // namespace qxl
