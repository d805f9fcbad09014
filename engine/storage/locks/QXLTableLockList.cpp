/*
 * Keeps one session's table locks as a flat vector searched linearly by (mode, table), so each
 * pair is listed at most once. AddLock counts repeated requests on an item, and RemoveLock counts
 * them down, erasing the item and reporting its byte only once the count reaches zero or
 * IgnoreCount is set. A pending flag marks an item whose byte is still held after a failed
 * release; adding it again resets its count to one. Which mode covers which comes from LockCovers.
 */
#include "engine/storage/locks/QXLTableLockList.h"

#include "engine/core/QXLException.h"
#include "engine/storage/locks/QXLLockCompatibility.h"

namespace qxl {

std::int32_t TQXLTableLockList::Find(TQXLLockType LockType, std::int32_t LocksFilePageNo) const {
  for (std::size_t i = 0; i < FLockList.size(); ++i)
    if (FLockList[i].LockType == LockType && FLockList[i].LocksFilePageNo == LocksFilePageNo)
      return static_cast<std::int32_t>(i);
  return -1;
}

void TQXLTableLockList::AddLock(TQXLLockType LockType, std::int32_t LocksFilePageNo, bool HasPhysicalLock,
                                bool IsXIRWAfterSIRWAllowed) {
  const std::int32_t At = Find(LockType, LocksFilePageNo);
  if (At >= 0) {
    TQXLTableLockItem& Item = FLockList[static_cast<std::size_t>(At)];
    // Its byte never went: the lock is taken back as it stands.
    Item.LockCount = Item.ReleasePending ? 1 : Item.LockCount + 1;
    Item.ReleasePending = false;
    return;
  }
  // A new item starts counted once and not pending; the flags given here stay with it for its
  // life, since a later AddLock leaves them as they are.
  FLockList.push_back({LockType, LocksFilePageNo, 1, HasPhysicalLock, IsXIRWAfterSIRWAllowed, false});
}

void TQXLTableLockList::RemoveLock(TQXLLockType LockType, std::int32_t LocksFilePageNo, bool& HasPhysicalLock,
                                   bool IgnoreCount) {
  const std::int32_t At = Find(LockType, LocksFilePageNo);
  if (At < 0) throw EQXLException(20202, "Cannot remove table lock. Lock not found");
  TQXLTableLockItem& Item = FLockList[static_cast<std::size_t>(At)];
  // Cleared first, so a caller sees false whenever the item stays listed: for example, a count of
  // 2 without IgnoreCount falls to 1 and returns on the next line.
  HasPhysicalLock = false;
  if (--Item.LockCount > 0 && !IgnoreCount) return;
  // Only when the item goes does the caller learn whether it held its own byte in the locks file.
  HasPhysicalLock = Item.HasPhysicalLock;
  FLockList.erase(FLockList.begin() + At);
}

bool TQXLTableLockList::LockExists(TQXLLockType LockType, std::int32_t LocksFilePageNo) const {
  return Find(LockType, LocksFilePageNo) >= 0;
}

bool TQXLTableLockList::LockExists(TQXLLockType LockType, std::int32_t LocksFilePageNo,
                                   bool IsXIRWAfterSIRWAllowed) const {
  const std::int32_t At = Find(LockType, LocksFilePageNo);
  // A listed lock whose flag differs answers false, as a missing one does.
  return At >= 0 && FLockList[static_cast<std::size_t>(At)].IsXIRWAfterSIRWAllowed == IsXIRWAfterSIRWAllowed;
}

bool TQXLTableLockList::StrongerLockExists(TQXLLockType LockType, std::int32_t LocksFilePageNo) const {
  for (const TQXLTableLockItem& Item : FLockList)
    if (Item.LocksFilePageNo == LocksFilePageNo && Item.LockType != LockType && qxl::LockCovers(Item.LockType, LockType))
      return true;
  return false;
}

void TQXLTableLockList::SetPhysicalLock(std::int32_t ItemNo) {
  // at() raises std::out_of_range for a number outside the list.
  FLockList.at(static_cast<std::size_t>(ItemNo)).HasPhysicalLock = true;
}

void TQXLTableLockList::SetReleasePending(TQXLLockType LockType, std::int32_t LocksFilePageNo) {
  const std::int32_t At = Find(LockType, LocksFilePageNo);
  if (At < 0) throw EQXLException(20202, "Cannot remove table lock. Lock not found");
  FLockList[static_cast<std::size_t>(At)].ReleasePending = true;
}

bool TQXLTableLockList::IsReleasePending(TQXLLockType LockType, std::int32_t LocksFilePageNo) const {
  const std::int32_t At = Find(LockType, LocksFilePageNo);
  return At >= 0 && FLockList[static_cast<std::size_t>(At)].ReleasePending;
}

bool TQXLTableLockList::AnyReleasePending() const {
  for (const TQXLTableLockItem& Item : FLockList)
    if (Item.ReleasePending) return true;
  return false;
}

bool TQXLTableLockList::IsWeakerNonPhysicalLock(std::int32_t ItemNo, TQXLLockType LockType) const {
  const TQXLTableLockItem& Item = FLockList.at(static_cast<std::size_t>(ItemNo));
  return qxl::LockCovers(LockType, Item.LockType) && !Item.HasPhysicalLock;
}

void TQXLTableLockList::CheckEmpty() const {
  if (!FLockList.empty()) throw EQXLException(20201, "Some table locks still exist");
}

}  // namespace qxl
