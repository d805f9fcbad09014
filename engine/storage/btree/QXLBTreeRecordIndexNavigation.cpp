// Moving through a record index in key order: first, last, next and prior
// entries by sibling links, reading the record at a position (through a
// cursor's position cache when it still holds), the record nearest a vanished
// one, record numbers, and DISTINCT over a cursor's bitmap.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLIndexManager.h"
#include "engine/core/abstract/QXLRecordBitmap.h"
#include "engine/core/abstract/QXLRecordManager.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/btree/QXLBTreeRecordIndex.h"
#include "engine/storage/btree/QXLKeyCompareScope.h"

namespace qxl {

// The path is cleared first, so a caller may pass a used one. The result is GetFirstPosition's,
// false for an empty tree.
bool TQXLBTreeRecordIndex::GotoFirst(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20121);
  KeyPath.Clear();
  return Root.GetFirstPosition(SessionID, KeyPath);
}

bool TQXLBTreeRecordIndex::GotoLast(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20122);
  KeyPath.Clear();
  return Root.GetLastPosition(SessionID, KeyPath);
}

// After level Level has moved to a neighbouring entry, each deeper level moves to the next or
// previous page by sibling link and sits on its first entry going forward or its last going back.
// Example: root at entry 2 of 5 and leaf at entry 9 of 10, going forward. The root becomes entry
// 3, and the leaf level moves to its right sibling at entry 0.
void TQXLBTreeRecordIndex::MoveLevelsBelow(std::int32_t SessionID, TQXLKeyPath& KeyPath, std::int32_t Level,
                                           bool Forward) {
  for (std::int32_t i = Level + 1; i < KeyPath.Count(); ++i) {
    TQXLKeyPathItem& Item = KeyPath.Item(i);
    const std::int32_t Next = Forward ? FetchIndexPage(SessionID, Item.PageNo).RightPageNo()
                                      : FetchIndexPage(SessionID, Item.PageNo).LeftPageNo();
    // A level above still had an entry to move to, so a missing sibling here means the links are
    // broken.
    if (Next == -1) throw EQXLException(Forward ? 20070 : 20071, "Index error: invalid page number");
    TQXLBTreePage Page = FetchIndexPage(SessionID, Next);
    // An empty page would make the new entry number 0 or -1 point past its entries.
    if (Page.EntryCount() == 0) Page.RaiseDamaged();
    Item = {Next, Forward ? 0 : Page.EntryCount() - 1, Page.EntryCount()};
  }
}

bool TQXLBTreeRecordIndex::GotoNext(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  if (KeyPath.Count() == 0) throw EQXLException(20069, "Index error: invalid position");
  std::int32_t Level = KeyPath.Count() - 1;
  while (Level >= 0 && KeyPath.Item(Level).EntryNo >= KeyPath.Item(Level).EntryCount - 1) --Level;
  // Every level is on its last entry, so the path is at the index's end and is left unchanged.
  if (Level < 0) return false;
  ++KeyPath.Item(Level).EntryNo;
  MoveLevelsBelow(SessionID, KeyPath, Level, true);
  return true;
}

bool TQXLBTreeRecordIndex::GotoPrior(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  if (KeyPath.Count() == 0) throw EQXLException(20069, "Index error: invalid position");
  std::int32_t Level = KeyPath.Count() - 1;
  while (Level >= 0 && KeyPath.Item(Level).EntryNo < 1) --Level;
  if (Level < 0) return false;
  --KeyPath.Item(Level).EntryNo;
  MoveLevelsBelow(SessionID, KeyPath, Level, false);
  return true;
}

bool TQXLBTreeRecordIndex::Navigate(std::int32_t SessionID, bool Restart, TQXLKeyPath& KeyPath, bool GoForward) {
  if (Restart) return GoForward ? GotoFirst(SessionID, KeyPath) : GotoLast(SessionID, KeyPath);
  return GoForward ? GotoNext(SessionID, KeyPath) : GotoPrior(SessionID, KeyPath);
}

// The reference is the record ID stored with the leaf entry at the path's end. Its page and entry
// number are checked first, because the path may come from a cache.
TQXLPageItemID TQXLBTreeRecordIndex::GetReferenceAtPosition(std::int32_t SessionID, const TQXLKeyPath& KeyPath) {
  if (KeyPath.Count() == 0) throw EQXLException(20068, "Index error: invalid position");
  const TQXLKeyPathItem& Item = KeyPath.Item(KeyPath.Count() - 1);
  TQXLBTreePage Leaf = FetchIndexPage(SessionID, Item.PageNo);
  if (!Leaf.IsLeaf() || Item.EntryNo < 0 || Item.EntryNo >= Leaf.EntryCount()) Leaf.RaiseDamaged();
  TQXLPageItemID Reference;
  std::memcpy(&Reference, Leaf.GetPReference(Item.EntryNo), RecordReferenceSize);
  return Reference;
}

void TQXLBTreeRecordIndex::CheckRecordMatchesEntry(std::int32_t SessionID, const TQXLKeyPath& Path,
                                                   const std::uint8_t* RecordBuffer) {
  if (!RecordBuffer) return;
  TQXLOwnedBlock Key = FKeyRef->AllocShortKeyBuffer();
  auto* KeyBytes = static_cast<std::uint8_t*>(Key.get());
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, KeyBytes);
  TQXLBTreePage Leaf = FetchIndexPage(SessionID, Path.Item(Path.Count() - 1).PageNo);
  // An entry whose reference names another record would send the next step,
  // which finds its place again from the record's key, back to that record's
  // own entry, and the walk would never end.
  if (FKeyRef->CompareShortKeys(KeyBytes, Leaf.GetPKey(Path.Item(Path.Count() - 1).EntryNo), false, SessionID,
                                nullptr, nullptr) != 0)
    Leaf.RaiseDamaged();
}

// A cached position is used only when it is a key path for this very index, was taken at the same
// record, and TableState has not moved since. Any table change makes the state differ and forces a
// fresh search.
bool TQXLBTreeRecordIndex::CacheHolds(const TQXLIndexPositionCache* Cache, const TQXLPageItemID& RecordID,
                                      std::int32_t TableState) const {
  return Cache && dynamic_cast<const TQXLKeyPath*>(Cache->Position.get()) &&
         Cache->IndexID == FIndexDef->ObjectID && Cache->RecordID == RecordID && Cache->TableState == TableState;
}

// Reads the record named by the entry at Path, checks that the record still gives the entry's key,
// and stores Path in the cache when one is given.
void TQXLBTreeRecordIndex::ReadRecordAt(std::int32_t SessionID, const TQXLKeyPath& Path,
                                        TQXLNavigationInfo& NavigationInfo,
                                        TQXLIndexPositionCache* IndexPositionCache, std::int32_t TableState) {
  NavigationInfo.GetRecordResult = grrOK;
  NavigationInfo.FirstPosition = NavigationInfo.LastPosition = false;
  const TQXLPageItemID RecordID = GetReferenceAtPosition(SessionID, Path);
  NavigationInfo.RecordID = RecordID;
  {
    // The read must be of that exact record. The caller's mode comes back at the closing brace.
    TQXLRestore CurrentOnly(NavigationInfo.GetRecordMode, grmCurrent);
    TableData()->RecordManager()->GetRecordBuffer(SessionID, NavigationInfo);
  }
  // Only a successfully read record is compared with its entry.
  if (NavigationInfo.GetRecordResult == grrOK) CheckRecordMatchesEntry(SessionID, Path, NavigationInfo.RecordBuffer);
  // The cached copy of Path lets the next step from this record skip the key search.
  if (!IndexPositionCache) return;
  auto Cached = std::make_unique<TQXLKeyPath>();
  Cached->Assign(Path);
  IndexPositionCache->Position = std::move(Cached);
  IndexPositionCache->IndexID = FIndexDef->ObjectID;
  IndexPositionCache->TableState = TableState;
  IndexPositionCache->RecordID = RecordID;
}

// An index can only step, so grmCurrent is refused. FirstPosition or LastPosition start at that
// end and read its entry without stepping. Otherwise the current record is found, from the cache
// or by its key, and the path moves one entry by Mode.
void TQXLBTreeRecordIndex::GetRecordBuffer(std::int32_t SessionID, TQXLNavigationInfo& NavigationInfo,
                                           TQXLIndexPositionCache* IndexPositionCache, std::int32_t TableState) {
  const TQXLGetRecordMode Mode = NavigationInfo.GetRecordMode;
  if (Mode == grmCurrent) throw EQXLException(20053, "Invalid 'get record' mode for index: grmCurrent");
  if (RootPageNo() == -1) throw EQXLException(20123, "Invalid page number");
  TQXLKeyPath Path;
  bool Found;
  bool Stepped = true;
  if (NavigationInfo.FirstPosition) {
    Found = GotoFirst(SessionID, Path);
  } else if (NavigationInfo.LastPosition) {
    Found = GotoLast(SessionID, Path);
  } else {
    const TQXLPageItemID RecordID = NavigationInfo.RecordID;
    if (CacheHolds(IndexPositionCache, RecordID, TableState)) {
      Found = true;
      Path.Assign(static_cast<const TQXLKeyPath&>(*IndexPositionCache->Position));
    } else {
      Found = GetIndexPosition(SessionID, RecordID, NavigationInfo.RecordBuffer, Path);
    }
    // Example: grmNext on the last entry makes GotoNext false, so Stepped is false and the result
    // is EOF.
    if (Found) Stepped = Mode == grmNext ? GotoNext(SessionID, Path) : GotoPrior(SessionID, Path);
  }
  // Not found means an empty index or a current record with no entry.
  if (!Found) {
    NavigationInfo.GetRecordResult = grrError;
  } else if (!Stepped) {
    // The end flag is set so that a later call in the other direction starts from that end. After
    // EOF, LastPosition makes the next grmPrior read the last entry.
    NavigationInfo.GetRecordResult = Mode == grmNext ? grrEOF : grrBOF;
    NavigationInfo.FirstPosition = Mode != grmNext;
    NavigationInfo.LastPosition = Mode == grmNext;
  } else {
    ReadRecordAt(SessionID, Path, NavigationInfo, IndexPositionCache, TableState);
  }
}

// For a record whose entry is gone, RecordBuffer still holds its values. The first entry with a
// greater key going forward, or a lower key going back, is read instead.
void TQXLBTreeRecordIndex::GetClosestRecordBuffer(std::int32_t SessionID, TQXLNavigationInfo& NavigationInfo,
                                                  TQXLIndexPositionCache* IndexPositionCache,
                                                  std::int32_t TableState) {
  const bool Forward = NavigationInfo.GetRecordMode == grmNext;
  TQXLBTreePage Root = FetchRoot(SessionID, 20293);
  TQXLOwnedBlock Key = FKeyRef->AllocShortKeyBuffer();
  auto* KeyBytes = static_cast<std::uint8_t*>(Key.get());
  FKeyRef->MakeShortKeyFromRecordBuffer(NavigationInfo.RecordBuffer, KeyBytes);
  TQXLKeyPath Path;
  const bool Found = Root.FindByCondition(SessionID, Forward, KeyBytes, Forward ? scGreater : scLower, Path);
  Root.Put();
  if (Found) return ReadRecordAt(SessionID, Path, NavigationInfo, IndexPositionCache, TableState);
  // No key lies beyond the vanished record in that direction, so the end is reported as in
  // GetRecordBuffer.
  NavigationInfo.GetRecordResult = Forward ? grrEOF : grrBOF;
  NavigationInfo.FirstPosition = !Forward;
  NavigationInfo.LastPosition = Forward;
}

// Numbers count from 1: the entry's place on its leaf plus the entries of every leaf to its left.
// Example: entry 3 with left leaves of 50 and 40 gives 4 + 90 = 94. The result is -1 when the
// record has no entry.
std::int64_t TQXLBTreeRecordIndex::GetRecNoByRecordID(std::int32_t SessionID, const TQXLPageItemID& RecordID,
                                                      const std::uint8_t* RecordBuffer) {
  TQXLKeyPath Path;
  if (!GetIndexPosition(SessionID, RecordID, RecordBuffer, Path)) return -1;
  const TQXLKeyPathItem& Leaf = Path.Item(Path.Count() - 1);
  std::int64_t RecNo = Leaf.EntryNo + 1;
  std::int32_t Left = FetchIndexPage(SessionID, Leaf.PageNo).LeftPageNo();
  // A sibling link that leads back would never end the walk.
  std::unordered_set<std::int32_t> Met{Leaf.PageNo};
  while (Left != -1) {
    TQXLBTreePage Page = FetchIndexPage(SessionID, Left);
    if (!Met.insert(Left).second) Page.RaiseDamaged();
    RecNo += Page.EntryCount();
    Left = Page.LeftPageNo();
  }
  return RecNo;
}

// Walks the leaves from the first by right links until the running total reaches RecNo. Example:
// leaves of 50 and 40 pass 90, so RecNo 94 is entry 94 - 90 - 1 = 3 of the third leaf. A RecNo
// below 1 never matches, and the walk ends with 20075.
TQXLPageItemID TQXLBTreeRecordIndex::GetRecordIDByRecNo(std::int32_t SessionID, std::int64_t RecNo) {
  TQXLKeyPath Path;
  if (!GotoFirst(SessionID, Path)) throw EQXLException(20074, "Cannot retrieve record from empty index");
  std::int64_t Passed = 0;
  std::unordered_set<std::int32_t> Met;
  for (std::int32_t PageNo = Path.Item(Path.Count() - 1).PageNo; PageNo != -1;) {
    TQXLBTreePage Leaf = FetchIndexPage(SessionID, PageNo);
    if (!Met.insert(PageNo).second) Leaf.RaiseDamaged();
    if (RecNo >= 1 && Passed + Leaf.EntryCount() >= RecNo) {
      TQXLPageItemID RecordID;
      std::memcpy(&RecordID, Leaf.GetPReference(static_cast<std::int32_t>(RecNo - Passed - 1)), RecordReferenceSize);
      return RecordID;
    }
    Passed += Leaf.EntryCount();
    PageNo = Leaf.RightPageNo();
  }
  throw EQXLException(20075, "Cannot set RecNo greater than RecordCount");
}

// Equality is judged over DistinctFieldCount fields, set through Scope. Equal keys are adjacent in
// key order, so each visible entry is compared only with the last one kept, and a tie is hidden.
// Entries already hidden are skipped without becoming the kept one.
void TQXLBTreeRecordIndex::ApplyDistinctToRecordBitmap(std::int32_t SessionID, TQXLRecordBitmap& Bitmap,
                                                       std::int32_t DistinctFieldCount) {
  TQXLKeyCompareScope Scope(*FKeyRef);
  Scope.SetFieldCount(DistinctFieldCount);
  TQXLKeyPath Path;
  if (!GotoFirst(SessionID, Path)) return;
  const auto KeySize = static_cast<std::size_t>(FKeyRef->ShortKeySize);
  std::vector<std::uint8_t> Entry(KeySize + RecordReferenceSize), Kept(KeySize + RecordReferenceSize);
  bool HaveKept = false;
  const std::int32_t IndexID = FIndexDef->ObjectID;
  do {
    if (!Bitmap.IsRecordVisible(IndexID, Path)) continue;
    {
      const TQXLKeyPathItem& Item = Path.Item(Path.Count() - 1);
      TQXLBTreePage Leaf = FetchIndexPage(SessionID, Item.PageNo);
      // Key and reference are copied out so the kept entry does not depend on the page after the
      // leaf goes out of scope.
      std::memcpy(Entry.data(), Leaf.GetPKey(Item.EntryNo), KeySize);
      std::memcpy(Entry.data() + KeySize, Leaf.GetPReference(Item.EntryNo), RecordReferenceSize);
    }
    if (HaveKept && FKeyRef->CompareShortKeys(Entry.data(), Kept.data(), true, SessionID, Entry.data() + KeySize,
                                              Kept.data() + KeySize) == 0) {
      Bitmap.HideRecord(IndexID, Path);
      continue;
    }
    // Swapping makes the old kept buffer scratch for the next entry, without copying.
    Kept.swap(Entry);
    HaveKept = true;
  } while (GotoNext(SessionID, Path));
}

}  // namespace qxl
