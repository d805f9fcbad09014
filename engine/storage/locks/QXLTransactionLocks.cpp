// The lock manager's part in a transaction's commit: write locks on every
// table the transaction changed before its pages are written, and afterwards
// the transaction's locks dropped, record-locked tables keeping a read lock.
// A transaction's lock that cannot be dropped then is pending: the
// transaction is over, and the lock goes at the session's next try.
#include <vector>

#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLLockAction.h"
#include "engine/storage/locks/QXLTableLocksFile.h"

namespace qxl {

namespace {

// The tables of the session's locks of one mode, in list order.
std::vector<std::int32_t> TablesWith(const TQXLTableLockList& Locks, TQXLLockType LockType) {
  std::vector<std::int32_t> Tables;
  for (const TQXLTableLockItem& Item : Locks.Items())
    if (Item.LockType == LockType) Tables.push_back(Item.LocksFilePageNo);
  return Tables;
}

}  // namespace

bool TQXLDatabaseTableLockManager::AddRWLocksBeforeCommit(std::int32_t SessionID) {
  const TAction Action(*this);
  RetryPendingReleases(SessionID);
  TQXLTableLockList& Locks = List(SessionID);
  if (Locks.Count() == 0) return true;
  for (std::int32_t Table : TablesWith(Locks, ltXIRW)) {
    // One an earlier transaction left is no part of this one.
    if (Locks.IsReleasePending(ltXIRW, Table) || Locks.StrongerLockExists(ltRW, Table)) continue;
    TQXLTableLocksFile File(LPageManager);
    File.OpenFile(Table);
    if (!GrantTable(SessionID, ltRW, File, CommitTries, CommitDelayMS, true)) {
      DropRWLocks(SessionID);
      return false;
    }
  }
  return true;
}

void TQXLDatabaseTableLockManager::DropRWLocks(std::int32_t SessionID) {
  TQXLTableLockList& Locks = List(SessionID);
  // One that cannot go now is pending, as every release that runs out.
  for (std::int32_t Table : TablesWith(Locks, ltRW)) {
    if (Locks.IsReleasePending(ltRW, Table)) continue;
    TQXLTableLocksFile File(LPageManager);
    File.OpenFile(Table);
    ReleaseTableLock(SessionID, ltRW, File, false, ReleaseTries);
  }
}

bool TQXLDatabaseTableLockManager::ClearTransactionLocks(std::int32_t SessionID) {
  const TAction Action(*this);
  RetryPendingReleases(SessionID);
  TQXLTableLockList& Locks = List(SessionID);
  for (std::int32_t Table : TablesWith(Locks, ltU)) {
    TQXLTableLocksFile File(LPageManager);
    File.OpenFile(Table);
    if (!KeepReadLock(SessionID, File, CommitTries, CommitDelayMS)) {
      SetTransactionLocksPending(SessionID);
      return false;
    }
  }
  // A release that fails puts its lock back at the end of the list; passes go
  // on while they release something.
  bool Progress = true;
  while (Progress && (!TablesWith(Locks, ltXIRW).empty() || !TablesWith(Locks, ltRW).empty()))
    Progress = ReleaseTransactionLocks(SessionID);
  return Progress;
}

void TQXLDatabaseTableLockManager::SetTransactionLocksPending(std::int32_t SessionID) {
  TQXLTableLockList& Locks = List(SessionID);
  for (TQXLLockType LockType : {ltXIRW, ltRW})
    for (std::int32_t Table : TablesWith(Locks, LockType)) Locks.SetReleasePending(LockType, Table);
}

bool TQXLDatabaseTableLockManager::ReleaseTransactionLocks(std::int32_t SessionID) {
  TQXLTableLockList& Locks = List(SessionID);
  bool Released = false;
  for (TQXLLockType LockType : {ltXIRW, ltRW}) {
    for (std::int32_t Table : TablesWith(Locks, LockType)) {
      TQXLTableLocksFile File(LPageManager);
      File.OpenFile(Table);
      if (ReleaseTableLock(SessionID, LockType, File, true, ReleaseTries)) Released = true;
    }
  }
  return Released;
}

}  // namespace qxl
