// Insertion: an entry goes into its leaf; a page that overflows splits, the
// root in place so that its page number never changes.
#include "engine/core/QXLException.h"
#include "engine/storage/btree/QXLBTreeLeafController.h"
#include "engine/storage/btree/QXLBTreeNodeController.h"

namespace qxl {

void TQXLBTreeLeafController::InsertLeafEntry(std::int32_t SessionID, const std::uint8_t* Key,
                                              const std::uint8_t* Reference, TQXLKeyPath& KeyPath) {
  std::int32_t p;
  // Any position among equal entries is accepted; p is where the new entry goes.
  SearchPosition(true, SessionID, Key, Reference, 0, smAnyEqual, p);
  PlaceEntry(SessionID, Key, Reference, p, KeyPath);
}

void TQXLBTreeLeafController::AppendLeafEntry(std::int32_t SessionID, const std::uint8_t* Key,
                                              const std::uint8_t* Reference, TQXLKeyPath& KeyPath) {
  // Past the last entry, with no key comparison; the caller vouches that the entry sorts after all
  // the others.
  PlaceEntry(SessionID, Key, Reference, FPage.EntryCount(), KeyPath);
}

void TQXLBTreeLeafController::PlaceEntry(std::int32_t SessionID, const std::uint8_t* Key,
                                            const std::uint8_t* Reference, std::int32_t p, TQXLKeyPath& KeyPath) {
  InsertEntryAt(Key, Reference, p);
  // Only when no split happens does the path get this leaf's item, telling the caller where the
  // entry landed.
  if (IsOverflowed()) {
    Split(SessionID, KeyPath);
  } else {
    FPage.MarkDirty();
    KeyPath.AddItem(FPage.PageNo(), p, FPage.EntryCount());
  }
}

void TQXLBTreeNodeController::InsertLeafEntry(std::int32_t SessionID, const std::uint8_t* Key,
                                              const std::uint8_t* Reference, TQXLKeyPath& KeyPath) {
  std::int32_t p;
  // The search starts at entry 1, skipping entry 0, whose key may be null (SplitRoot writes none).
  // When no separator equals the key, p is the first separator above it, so the child is the one
  // before it.
  if (SearchPosition(false, SessionID, Key, Reference, 1, smAnyEqual, p) == QXLSearchNotFound) --p;
  // Recorded before descending, because a split below finds this node again through the path.
  KeyPath.AddItem(FPage.PageNo(), p, FPage.EntryCount());
  FPage.GetIndexPage(SessionID, FPage.ChildPageNo(p)).InsertLeafEntry(SessionID, Key, Reference, KeyPath);
}

void TQXLBTreeNodeController::AppendLeafEntry(std::int32_t SessionID, const std::uint8_t* Key,
                                              const std::uint8_t* Reference, TQXLKeyPath& KeyPath) {
  // Where a search for an entry after all others ends: the last child.
  const std::int32_t p = FPage.EntryCount() - 1;
  KeyPath.AddItem(FPage.PageNo(), p, FPage.EntryCount());
  FPage.GetIndexPage(SessionID, FPage.ChildPageNo(p)).AppendLeafEntry(SessionID, Key, Reference, KeyPath);
}

void TQXLBTreeNodeController::InsertNodeEntry(std::int32_t SessionID, const std::uint8_t* Key,
                                              const std::uint8_t* Reference, TQXLKeyPath& KeyPath) {
  const std::int32_t Count = FPage.EntryCount();
  // The new child goes right after the child that was split.
  const std::int32_t Position = Count > 1 ? KeyPath.Item(KeyPath.ItemNo()).EntryNo + 1 : Count;
  InsertEntryAt(Key, Reference, Position);
  if (IsOverflowed())
    Split(SessionID, KeyPath);
  else
    FPage.MarkDirty();
}

void TQXLBTreePageController::Split(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  if (FPage.IsRoot())
    SplitRoot(SessionID);
  else
    SplitPage(SessionID, KeyPath);
}

void TQXLBTreePageController::SplitRoot(std::int32_t SessionID) {
  const std::int32_t Count = FPage.EntryCount();
  // Example: 9 entries give Half 4, so A takes entries 0–3 and B takes entries 4–8.
  const std::int32_t Half = Count / 2;
  TQXLBTreePage A = FPage.AddIndexPage(SessionID);
  TQXLBTreePage B = FPage.AddIndexPage(SessionID);
  A.CopyFrom(FPage, 0, Half);
  B.CopyFrom(FPage, Half, Count - Half);
  A.SetIsRoot(false);
  B.SetIsRoot(false);
  const std::int32_t PageA = A.PageNo(), PageB = B.PageNo();
  A.SetRightPageNo(PageB);
  B.SetLeftPageNo(PageA);
  A.MarkDirty();
  B.MarkDirty();
  // Must come before the inserts, because EntrySize depends on IsLeaf and the two entries must be
  // laid out with the 4-byte node reference. Count 0 empties the page in place.
  FPage.SetIsLeaf(false);
  FPage.SetEntryCount(0);
  // Entry 0 needs no key, since node searches start at entry 1. Each reference is the bytes of the
  // child's page number.
  InsertEntryAt(nullptr, reinterpret_cast<const std::uint8_t*>(&PageA), 0);
  InsertEntryAt(B.GetPKey(0), reinterpret_cast<const std::uint8_t*>(&PageB), 1);
  FPage.MarkDirty();
}

void TQXLBTreePageController::SplitPage(std::int32_t SessionID, TQXLKeyPath& KeyPath) {
  const std::int32_t Count = FPage.EntryCount();
  const std::int32_t Half = Count / 2;
  TQXLBTreePage New = FPage.AddIndexPage(SessionID);
  // Copied while this page still counts all its entries; SetEntryCount(Half) afterwards drops the
  // moved half from it.
  New.CopyFrom(FPage, Half, Count - Half);
  const std::int32_t NewPageNo = New.PageNo();
  New.SetRightPageNo(FPage.RightPageNo());
  New.SetLeftPageNo(FPage.PageNo());
  New.MarkDirty();
  // New now sits between this page and its old right sibling, so that sibling's left link must
  // point at New.
  if (New.RightPageNo() != -1) {
    TQXLBTreePage Right = FPage.GetIndexPage(SessionID, New.RightPageNo());
    Right.SetLeftPageNo(NewPageNo);
    Right.MarkDirty();
  }
  FPage.SetRightPageNo(NewPageNo);
  FPage.SetEntryCount(Half);
  FPage.MarkDirty();
  // The parent is one level up the path. InsertNodeEntry may split it in turn, and IncLevel puts
  // the path back at this level for the caller.
  KeyPath.DecLevel();
  TQXLBTreePage Parent = FPage.GetIndexPage(SessionID, KeyPath.CurrentPageNo());
  Parent.InsertNodeEntry(SessionID, New.GetPKey(0), reinterpret_cast<const std::uint8_t*>(&NewPageNo), KeyPath);
  Parent.MarkDirty();
  KeyPath.IncLevel();
}

}  // namespace qxl
