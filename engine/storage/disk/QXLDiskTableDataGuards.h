#pragma once
// Scoped helpers of the disk table: the database's tables byte held for one
// change of the table list, the system session's pages of one definition
// step, and a session's work with one table. They own what they take (a
// release that reports, a commit that decides the undo, a begin paired with
// its end), which a plain scope exit does not express.
// Thread rule: used inside one operation under the table lock.
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"

namespace qxl {

// Takes the tables byte; Release gives it back and reports a failure to do
// so, the destructor gives it back on a way out by exception.
class TDiskTablesLock {
public:
  explicit TDiskTablesLock(TQXLDiskDatabaseData& Database) : FDatabase(Database) { Database.LockTables(); }
  ~TDiskTablesLock() {
    // The error on the way out is the one to report.
    if (FHeld) QXLRunQuietly([this] { FDatabase.UnlockTables(); });
  }
  TDiskTablesLock(const TDiskTablesLock&) = delete;
  TDiskTablesLock& operator=(const TDiskTablesLock&) = delete;

  void Release() {
    FHeld = false;
    FDatabase.UnlockTables();
  }

private:
  TQXLDiskDatabaseData& FDatabase;
  bool FHeld = true;
};

// The pages a definition step changes in the shared system session are
// committed by Commit; a step left any other way cancels them all, so that
// the next step of anybody does not commit what this one left half done. A
// commit that failed has taken back its writes and dropped the pages itself,
// or, when it could not, keeps them for the next commit to finish: cancelled,
// they would describe a file whose released pages are handed out again.
class TSystemPagesGuard {
public:
  explicit TSystemPagesGuard(TQXLDiskPageManager& Pages) : FPages(Pages) {}
  ~TSystemPagesGuard() {
    // The step's own error is the one to report.
    if (!FCommitted) QXLRunQuietly([this] { FPages.CancelChanges(QXLSystemSessionID); });
  }
  TSystemPagesGuard(const TSystemPagesGuard&) = delete;
  TSystemPagesGuard& operator=(const TSystemPagesGuard&) = delete;

  void Commit() {
    FPages.ApplyChanges(QXLSystemSessionID);
    FCommitted = true;
  }

private:
  TQXLDiskPageManager& FPages;
  bool FCommitted = false;
};

// The session works with the table for the guard's length: while its lock
// keeps other writers out, the table's pages it already validated in that
// lock period are taken from the cache without a look at the file.
class TTableWorkGuard {
public:
  TTableWorkGuard(TQXLDiskTablePagesCacheManager& PageState, std::int32_t SessionID, std::int32_t TableID)
      : FPageState(PageState), FSessionID(SessionID), FTableID(TableID) {
    FPageState.BeginWorkWithTable(FSessionID, FTableID);
  }
  ~TTableWorkGuard() { FPageState.EndWorkWithTable(FSessionID, FTableID); }
  TTableWorkGuard(const TTableWorkGuard&) = delete;
  TTableWorkGuard& operator=(const TTableWorkGuard&) = delete;

private:
  TQXLDiskTablePagesCacheManager& FPageState;
  std::int32_t FSessionID;
  std::int32_t FTableID;
};

}  // namespace qxl
