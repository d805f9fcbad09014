#pragma once
// The table and record locks of every session of one open database: per
// session a list of the locks it holds, counted, resting on a stronger lock
// of the session where one covers them, taken in the tables' locks files with
// bounded, timed retries, and turned into write locks before a transaction's
// changes are committed. Every wait also ends at the process's lock wait
// limit, when one is set (engine/core/QXLLockWait.h), the wait to give back a
// lock too: a release that runs out keeps its lock listed, pending, and the
// session's next lock request, release, transaction end or end tries it
// again, so that the list always names every lock the session holds. A
// session that leaves while some stay leaves them to the process: its list
// is kept under its number, which stays taken, every lock action of any
// session tries them again, and the number is given back once the last went.
// Thread rule: every operation runs under the manager's critical section;
// a left session's number is given back after the operation left it.
// Each pause between tries leaves it, and the database's section given to
// the manager, entirely, so that another thread of the process can release
// the lock that is waited for (its release takes both sections).
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/containers/QXLPageItemID.h"
#include "engine/core/QXLReentrantSection.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/storage/locks/QXLTableLockList.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLTableLocksFile;

class TQXLDatabaseTableLockManager {
public:
  // The wait for a release and for a hand-over's file lock.
  static constexpr std::int32_t ReleaseTries = 4500;
  static constexpr std::int32_t ReleaseDelayMS = 20;
  // The commit-time requests.
  static constexpr std::int32_t CommitTries = 900;
  static constexpr std::int32_t CommitDelayMS = 100;

  // Gives back the number of a session that left locks to the process, once
  // the last of them went; false when it cannot yet (it is asked again at
  // the next lock action). Called outside the manager's section.
  using TNumberRelease = std::function<bool(std::int32_t SessionID)>;

  // DatabaseSection, when given, is the section of the database whose
  // callers hold it around their lock requests; it must outlive the manager.
  // Without ReleaseNumber a left session's number is free once its locks went.
  TQXLDatabaseTableLockManager(std::int32_t MaxSessionCount, TQXLDiskPageManager& PageManager,
                               qxl::TQXLReentrantSection* DatabaseSection = nullptr, TNumberRelease ReleaseNumber = {});
  TQXLDatabaseTableLockManager(const TQXLDatabaseTableLockManager&) = delete;
  TQXLDatabaseTableLockManager& operator=(const TQXLDatabaseTableLockManager&) = delete;

  std::int32_t MaxSessionCount() const { return static_cast<std::int32_t>(FSessionLockList.size()); }
  // The session's list; 20186 for a number outside 0 to N - 1.
  const TQXLTableLockList& SessionLocks(std::int32_t SessionID) const;
  // Raises 20201 while any session holds a lock.
  void CheckNoLocks() const;

  bool LockTable(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& TableLocksFile,
                 std::int32_t aTryCount, std::int32_t aDelayMS, bool NoThreadLock, bool AllowXIRWAfterSIRW);
  bool UnlockTable(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& TableLocksFile,
                   bool IgnoreIfNoLock, bool IgnoreCount);
  // LockTable of LockType (not X), which also takes Along (not X) in the
  // same hold of the file lock when the table allows it then: one hold, and
  // one probe of the rows both must find free, in place of two of each.
  // AlongGranted tells whether Along was taken (and counted, as any lock of
  // the session); a refused Along leaves LockType granted, and one the
  // session holds or covers already is left to its own request.
  // AllowXIRWAfterSIRW applies to both, as in LockTable.
  bool LockTableWith(std::int32_t SessionID, TQXLLockType LockType, TQXLLockType Along,
                     TQXLTableLocksFile& TableLocksFile, std::int32_t aTryCount, std::int32_t aDelayMS,
                     bool& AlongGranted, bool AllowXIRWAfterSIRW = true);
  bool LockRecord(std::int32_t SessionID, TQXLTableLocksFile& TableLocksFile, const TQXLPageItemID& RecordID,
                  std::int32_t aTryCount, std::int32_t aDelayMS);
  // False when the session has no record lock on the table, or when its
  // release ran out: the lock then stays listed, pending.
  bool UnlockRecord(std::int32_t SessionID, TQXLTableLocksFile& TableLocksFile, const TQXLPageItemID& RecordID);
  bool IsRecordLocked(std::int32_t SessionID, TQXLTableLocksFile& TableLocksFile, const TQXLPageItemID& RecordID);
  bool AddRWLocksBeforeCommit(std::int32_t SessionID);
  // False when a lock could not go: the transaction's locks left are then
  // pending, for the session's next try.
  bool ClearTransactionLocks(std::int32_t SessionID);
  // Whether the session holds any lock, a record's among them, on the table
  // whose locks file starts at LocksFilePageNo.
  bool HoldsAnyLock(std::int32_t SessionID, std::int32_t LocksFilePageNo);
  // For a session that leaves: releases every lock it holds but those of its
  // open tables (IS and X), which go as their cursors close, and every
  // pending one; true when none of them is left.
  bool ReleaseLeftLocks(std::int32_t SessionID);
  // ReleaseLeftLocks for a session that leaves for good. False when a lock
  // stayed: the locks left are then the process's, and their number is
  // given back through ReleaseNumber once they went; true when the caller
  // gives the number back itself.
  bool LeaveSession(std::int32_t SessionID);

private:
  // The manager's section around one lock action; once it is left, the
  // numbers whose left locks all went are given back.
  class TAction;

  TQXLTableLockList& List(std::int32_t SessionID);
  // Sleeps ms outside both sections.
  void Pause(std::int32_t ms);
  // Between half of DelayMS and DelayMS - 1, so that competing processes
  // spread their tries.
  void RandomisedPause(std::int32_t DelayMS);
  // LockTable's grant, within the caller's sections and without retrying
  // the pending releases first.
  bool GrantTable(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& TableLocksFile,
                  std::int32_t aTryCount, std::int32_t aDelayMS, bool AllowXIRWAfterSIRW);
  // One try at a physical grant under the file lock; true when granted.
  bool TryGrant(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& File, bool AllowXIRWAfterSIRW);
  // The same for LockType (not X) with Along, as LockTableWith says.
  bool TryGrantWith(std::int32_t SessionID, TQXLLockType LockType, TQXLLockType Along, TQXLTableLocksFile& File,
                    bool AllowXIRWAfterSIRW, bool& AlongGranted);
  // The locks the released one covered take bytes of their own. The waits
  // below make up to Tries tries.
  bool HandOver(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& File, std::int32_t Tries);
  bool ReleasePhysical(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& File, std::int32_t Tries);
  // Takes the file lock; false when it cannot be had.
  bool WaitForFileLock(TQXLTableLocksFile& File, std::int32_t Tries);
  // Takes a listed lock off the list and gives it back; one whose release
  // runs out goes back on the list, pending.
  bool ReleaseTableLock(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& File, bool IgnoreCount,
                        std::int32_t Tries);
  bool ReleaseRecordLock(std::int32_t SessionID, TQXLTableLocksFile& File, std::int32_t Tries);
  bool ReleaseRecordByte(std::int32_t SessionID, TQXLTableLocksFile& File, std::int32_t Tries);
  // One try at each pending release of the session, and first at those that
  // left sessions left to the process.
  void RetryPendingReleases(std::int32_t SessionID);
  // One try at every lock the left sessions hold; the numbers whose last went
  // wait in FFreedNumbers.
  void RetryLeftSessions();
  // ReleaseLeftLocks within the caller's section, Tries at each release.
  bool ReleaseSessionLocks(std::int32_t SessionID, std::int32_t Tries);
  // Gives back the numbers in FFreedNumbers, outside the section; one that
  // cannot go yet is left again.
  void ReleaseFreedNumbers();
  // A table whose record the session still has locked keeps a read lock
  // (SIRW) when its transaction locks go; false when it cannot be had.
  bool KeepReadLock(std::int32_t SessionID, TQXLTableLocksFile& File, std::int32_t Tries, std::int32_t DelayMS);
  bool TryRecordLock(std::int32_t SessionID, TQXLTableLocksFile& File, const TQXLPageItemID& RecordID);
  // Releases the session's RW locks after a failed AddRWLocksBeforeCommit.
  void DropRWLocks(std::int32_t SessionID);
  // One pass over the session's XIRW and RW locks; false when none could go.
  bool ReleaseTransactionLocks(std::int32_t SessionID);
  // The transaction is over for its session: whatever of its locks is left
  // goes at a later try.
  void SetTransactionLocksPending(std::int32_t SessionID);

  TQXLDiskPageManager& LPageManager;
  std::vector<TQXLTableLockList> FSessionLockList;
  qxl::TQXLReentrantSection FCSect;
  qxl::TQXLReentrantSection* LDatabaseSection;
  TNumberRelease FReleaseNumber;
  // The numbers of sessions that left while some of their locks stayed.
  std::vector<std::int32_t> FLeftSessions;
  // Left numbers whose locks all went, to be given back.
  std::vector<std::int32_t> FFreedNumbers;
};

}  // namespace qxl
