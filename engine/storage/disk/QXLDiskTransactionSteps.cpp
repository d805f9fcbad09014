/*
 * Runs a transaction's lock steps around callbacks the caller passes in. In multi-user mode, table
 * locks are taken before the pages commit and released after. Releasing and taking locks are
 * retried a set number of times with a delay before an EQXLException is thrown. Single-user
 * commits take and release no locks.
 */
#include "engine/storage/disk/QXLDiskTransactionSteps.h"

#include <exception>
#include <string>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLDatabaseFile.h"

namespace qxl {

void CommitWithTableLocks(bool MultiUser, const TTransactionLockSteps& Locks,
                          const std::function<void()>& CommitPages) {
  // A lock failure throws before CommitPages runs, so nothing is committed.
  if (MultiUser && !Locks.AddRWLocks())
    throw EQXLException(20233, "Cannot commit changes. Locks of modified tables failed");
  CommitPages();
  if (!MultiUser) return;
  bool Released = false;
  // The pages are committed by now, so a failed release, whether thrown or returned false, is
  // reported under CommittedWithLocksLeftCode while the commit stands.
  try {
    Released = TryRepeatedly(TransactionReleaseTries, TransactionReleaseDelayMS, Locks.ClearLocks);
  } catch (const std::exception& e) {
    throw EQXLException(CommittedWithLocksLeftCode, "Changes were committed, but some table locks still exist: %s",
                        {std::string(e.what())});
  }
  if (!Released)
    throw EQXLException(CommittedWithLocksLeftCode, "Changes were committed, but some table locks still exist");
}

void ReleaseTransactionLocks(const std::function<bool()>& ClearLocks) {
  // Another process keeps a locks file past the wait: a user can wait that
  // out like any table held by another.
  if (!TryRepeatedly(TransactionReleaseTries, TransactionReleaseDelayMS, ClearLocks))
    throw EQXLException(RollbackWithLocksLeftCode, "Table is locked: the rollback could not release its locks yet");
}

void LockDatabaseTables(const std::function<bool()>& TryLock) {
  if (!TryRepeatedly(LockTablesTries, LockTablesDelayMS, TryLock))
    throw EQXLException(20210, "Database tables are locked");
}

void UnlockDatabaseTables(const std::function<bool()>& Unlock) {
  // Unlike locking, unlocking gets a single try.
  if (!Unlock()) throw EQXLException(20211, "Cannot unlock database tables");
}

}  // namespace qxl
