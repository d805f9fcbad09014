// The record locks of the lock manager: one record per session and table,
// its identity in the table's locks file beside the session's record byte.
#include "engine/core/QXLException.h"
#include "engine/core/QXLLockWait.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLLockAction.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "platform/Clock.h"

namespace qxl {

bool TQXLDatabaseTableLockManager::TryRecordLock(std::int32_t SessionID, TQXLTableLocksFile& File,
                                                 const TQXLPageItemID& RecordID) {
  if (!File.LockFile()) return false;
  TQXLScopeExit Unlock([&File] { File.UnlockFile(); });
  TQXLTableLockList& Locks = List(SessionID);
  // A record whose release ran out goes now, under this file lock: the
  // session's byte is to stand for the new record alone.
  if (Locks.IsReleasePending(ltU, File.StartPageNo())) {
    if (!File.UnlockRecord(SessionID, TQXLPageItemID{})) throw EQXLException(20206, "Cannot unlock record");
    bool HadByte = false;
    Locks.RemoveLock(ltU, File.StartPageNo(), HadByte, true);
  }
  if (File.IsRecordLockedByAnyOtherSession(SessionID, RecordID)) return false;
  if (!File.LockRecord(SessionID, RecordID)) throw EQXLException(20205, "Cannot lock record");
  Locks.AddLock(ltU, File.StartPageNo(), true, true);
  return true;
}

bool TQXLDatabaseTableLockManager::LockRecord(std::int32_t SessionID, TQXLTableLocksFile& TableLocksFile,
                                              const TQXLPageItemID& RecordID, std::int32_t aTryCount,
                                              std::int32_t aDelayMS) {
  const std::uint32_t Start = platform::GetTickCount();
  const TAction Action(*this);
  RetryPendingReleases(SessionID);
  TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = TableLocksFile.StartPageNo();
  if (Locks.LockExists(ltU, Table) && !Locks.IsReleasePending(ltU, Table)) return false;
  if (Locks.LockExists(ltX, Table) || Locks.LockExists(ltXIRW, Table, false)) {
    // Nobody else can lock a record here now; the identity is stored all the
    // same, so that a hand-over of the record byte names the right record
    // (and a byte still held for a record whose release ran out names this one).
    TableLocksFile.WriteRecordID(SessionID, RecordID);
    Locks.AddLock(ltU, Table, false, true);
    return true;
  }
  const auto Limit = static_cast<std::int64_t>(aDelayMS) * aTryCount;
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < aTryCount; ++i) {
    if (TryRecordLock(SessionID, TableLocksFile, RecordID)) return true;
    // A record held by another session waits like a file lock held by one.
    Pause(aDelayMS);
    if (static_cast<std::int64_t>(platform::GetTickCount() - Start) >= Limit || Wait.Expired()) break;
  }
  return false;
}

// The byte is the session's, whichever record it stands for.
bool TQXLDatabaseTableLockManager::UnlockRecord(std::int32_t SessionID, TQXLTableLocksFile& TableLocksFile,
                                                const TQXLPageItemID&) {
  const TAction Action(*this);
  if (!List(SessionID).LockExists(ltU, TableLocksFile.StartPageNo())) return false;
  const bool Released = ReleaseRecordLock(SessionID, TableLocksFile, ReleaseTries);
  RetryPendingReleases(SessionID);
  return Released;
}

bool TQXLDatabaseTableLockManager::ReleaseRecordLock(std::int32_t SessionID, TQXLTableLocksFile& File,
                                                     std::int32_t Tries) {
  TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = File.StartPageNo();
  bool HasPhysicalLock = false;
  Locks.RemoveLock(ltU, Table, HasPhysicalLock, false);
  if (!HasPhysicalLock) return true;
  if (ReleaseRecordByte(SessionID, File, Tries)) return true;
  // The record stays locked for every other session.
  Locks.AddLock(ltU, Table, true, true);
  Locks.SetReleasePending(ltU, Table);
  return false;
}

bool TQXLDatabaseTableLockManager::ReleaseRecordByte(std::int32_t SessionID, TQXLTableLocksFile& File,
                                                     std::int32_t Tries) {
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < Tries; ++i) {
    if (File.LockFile()) {
      const bool Released = File.UnlockRecord(SessionID, TQXLPageItemID{});
      File.UnlockFile();
      if (!Released) throw EQXLException(20206, "Cannot unlock record");
      return true;
    }
    if (i + 1 == Tries) break;
    Pause(ReleaseDelayMS);
    if (Wait.Expired()) break;
  }
  return false;
}

bool TQXLDatabaseTableLockManager::IsRecordLocked(std::int32_t SessionID, TQXLTableLocksFile& TableLocksFile,
                                                  const TQXLPageItemID& RecordID) {
  std::lock_guard Guard(FCSect);
  List(SessionID);
  return TableLocksFile.IsRecordLockedByAnyOtherSession(SessionID, RecordID);
}

}  // namespace qxl
