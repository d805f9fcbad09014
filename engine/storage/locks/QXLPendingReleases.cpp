// The lock manager's releases that ran out: a lock the session gave up but
// could not release (another process kept the table's locks file past the
// wait) is still held for every other session, so it stays in the session's
// list, pending, and each later lock request, release, transaction end and
// session end makes one more try at it, without a pause: the session's own
// work never waits for an earlier release. The locks of sessions that left
// are tried first (QXLLeftSessions.cpp).
#include <vector>

#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLTableLocksFile.h"

namespace qxl {

bool TQXLDatabaseTableLockManager::ReleaseTableLock(std::int32_t SessionID, TQXLLockType LockType,
                                                    TQXLTableLocksFile& File, bool IgnoreCount, std::int32_t Tries) {
  TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = File.StartPageNo();
  bool HasPhysicalLock = false;
  Locks.RemoveLock(LockType, Table, HasPhysicalLock, IgnoreCount);
  if (!HasPhysicalLock) return true;
  if (HandOver(SessionID, LockType, File, Tries) && ReleasePhysical(SessionID, LockType, File, Tries)) return true;
  Locks.AddLock(LockType, Table, true, true);
  Locks.SetReleasePending(LockType, Table);
  return false;
}

bool TQXLDatabaseTableLockManager::KeepReadLock(std::int32_t SessionID, TQXLTableLocksFile& File, std::int32_t Tries,
                                                std::int32_t DelayMS) {
  const TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = File.StartPageNo();
  if (!Locks.LockExists(ltU, Table) || Locks.IsReleasePending(ltU, Table) || Locks.LockExists(ltSIRW, Table))
    return true;
  return GrantTable(SessionID, ltSIRW, File, Tries, DelayMS, true);
}

void TQXLDatabaseTableLockManager::RetryPendingReleases(std::int32_t SessionID) {
  RetryLeftSessions();
  TQXLTableLockList& Locks = List(SessionID);
  if (!Locks.AnyReleasePending()) return;
  std::vector<TQXLTableLockItem> Pending;
  for (const TQXLTableLockItem& Item : Locks.Items())
    if (Item.ReleasePending) Pending.push_back(Item);
  for (const TQXLTableLockItem& Item : Pending) {
    // Another thread of the session may have taken it back meanwhile.
    if (!Locks.IsReleasePending(Item.LockType, Item.LocksFilePageNo)) continue;
    TQXLTableLocksFile File(LPageManager);
    File.OpenFile(Item.LocksFilePageNo);
    if (Item.LockType == ltU) {
      ReleaseRecordLock(SessionID, File, 1);
      continue;
    }
    // A transaction's lock leaves the read lock of a locked record behind,
    // as at the transaction's end.
    const bool TransactionLock = Item.LockType == ltXIRW || Item.LockType == ltRW;
    if (TransactionLock && !KeepReadLock(SessionID, File, 1, 0)) continue;
    ReleaseTableLock(SessionID, Item.LockType, File, true, 1);
  }
}

}  // namespace qxl
