// Commit and rollback of one session's pages, with the transaction's table
// locks in multi-user mode, the file's flush, and the tables byte.
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTransactionSteps.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"

namespace qxl {

void TQXLDiskDatabaseData::Commit(std::int32_t SessionID, bool DoFlushBuffers) {
  std::lock_guard guard(CriticalSection());
  qxl::TTransactionLockSteps Locks{
      [&] { return FTableLockManager->AddRWLocksBeforeCommit(SessionID); },
      [&] { return FTableLockManager->ClearTransactionLocks(SessionID); },
  };
  bool Stored = false;
  TQXLScopeExit Failed([&] {
    if (Stored) {
      TransactionEnded(SessionID);
    } else if (FDiskPageManager && !FDiskPageManager->HasChanges(SessionID)) {
      // The failed commit took back its writes and dropped the session's
      // pages: the tables forget the transaction's changes as at a rollback.
      // The transaction stays open, with its locks, until the session ends it.
      TransactionEnded(SessionID);
      TQXLDatabaseData::Rollback(SessionID);
    }
  });
  qxl::CommitWithTableLocks(MultiUser() && FTableLockManager, Locks, [&] {
    TQXLDatabaseData::Commit(SessionID, DoFlushBuffers);
    Stored = true;
    if (DoFlushBuffers) FlushBuffers();
  });
  Failed.Dismiss();
  TransactionEnded(SessionID);
}

void TQXLDiskDatabaseData::TransactionEnded(std::int32_t SessionID) {
  if (FDiskPageManager) FDiskPageManager->TablePagesCacheManager().TransactionEnded(SessionID);
}

void TQXLDiskDatabaseData::Rollback(std::int32_t SessionID) {
  std::lock_guard guard(CriticalSection());
  // The tables reload their counters below, past what the session loaded.
  TransactionEnded(SessionID);
  // A failed commit whose writes could not be taken back is put back while
  // the transaction's locks still keep other sessions off its tables; when
  // the writes still fail, the next page access tries again and reports it.
  if (FDiskPageManager) QXLRunQuietly([this] { FDiskPageManager->FinishUndo(); });
  // The changes go before the locks, and a drop that fails raises its own
  // error with the locks kept: the transaction is not over while its changes
  // could still go out with a later commit.
  TQXLDatabaseData::Rollback(SessionID);
  if (MultiUser() && FTableLockManager)
    qxl::ReleaseTransactionLocks([&] { return FTableLockManager->ClearTransactionLocks(SessionID); });
}

void TQXLDiskDatabaseData::FlushBuffers() {
  if (FDiskPageManager) FDiskPageManager->DatabaseFile().FlushFileBuffers();
}

void TQXLDiskDatabaseData::TruncateDatabase() {
  if (FDiskPageManager) FDiskPageManager->TruncateDatabase();
}

void TQXLDiskDatabaseData::LockTables() {
  if (!FDiskPageManager) throw EQXLException(20210, "Database tables are locked");
  qxl::LockDatabaseTables([this] { return FDiskPageManager->LockTables(); });
}

void TQXLDiskDatabaseData::UnlockTables() {
  if (!FDiskPageManager) throw EQXLException(20211, "Cannot unlock database tables");
  qxl::UnlockDatabaseTables([this] { return FDiskPageManager->UnlockTables(); });
}

bool TQXLDiskDatabaseData::GetSuppressDBHeaderErrors() const {
  return FDiskPageManager && FDiskPageManager->FreeSpaceManager() &&
         FDiskPageManager->FreeSpaceManager()->SuppressDBHeaderErrors();
}

void TQXLDiskDatabaseData::SetSuppressDBHeaderErrors(bool Value) {
  if (FDiskPageManager && FDiskPageManager->FreeSpaceManager())
    FDiskPageManager->FreeSpaceManager()->SetSuppressDBHeaderErrors(Value);
}

}  // namespace qxl
