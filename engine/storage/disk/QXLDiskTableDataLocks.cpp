// The disk table's locks: table and record locks taken through the
// database's lock manager in the table's locks file, with the session's page
// state told when a lock that fixes the table's pages is taken or released;
// and the numbering of records in cursor bitmaps.
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "engine/storage/records/QXLDiskRecordManager.h"

namespace qxl {

namespace {

[[noreturn]] void RaiseNotOpen(const std::string& TableName) {
  throw platform::Exception(platform::Format("Table '%s' is not open", TableName));
}

}  // namespace

bool TQXLDiskTableData::LockTable(std::int32_t SessionID, TQXLLockType LockType, std::int32_t TryCount,
                                  std::int32_t Delay, bool AllowXIRWAfterSIRW) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile) RaiseNotOpen(FTableName);
  TQXLDatabaseTableLockManager& Manager = *Database().TableLockManager();
  const auto Request = [&](std::int32_t Tries) {
    return Manager.LockTable(SessionID, LockType, *FTableLocksFile, Tries, Delay, false, AllowXIRWAfterSIRW);
  };
  // The first try is made with the open locks kept; a wait is not: another
  // process may be waiting for one of them (to write, or to commit) while
  // holding what this request waits for.
  bool Granted = TryCount > 0 && Request(1);
  if (!Granted) {
    GiveBackOpenLock(SessionID);
    Database().GiveBackOpenLocks(SessionID);
    if (TryCount > 1) Granted = Request(TryCount - 1);
  }
  if (!Granted) return false;
  DiskPageManager().TablePagesCacheManager().TableIsLocked(SessionID, FTableID, LockType);
  return true;
}

bool TQXLDiskTableData::LockTableWith(std::int32_t SessionID, TQXLLockType LockType, TQXLLockType Along,
                                      std::int32_t TryCount, std::int32_t Delay, bool AllowXIRWAfterSIRW,
                                      bool& AlongGranted) {
  AlongGranted = false;
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile) RaiseNotOpen(FTableName);
  TQXLDatabaseTableLockManager& Manager = *Database().TableLockManager();
  // As LockTable: the first try keeps the open locks, a wait does not.
  bool Granted = TryCount > 0 && Manager.LockTableWith(SessionID, LockType, Along, *FTableLocksFile, 1, 0,
                                                       AlongGranted, AllowXIRWAfterSIRW);
  if (!Granted) {
    GiveBackOpenLock(SessionID);
    Database().GiveBackOpenLocks(SessionID);
    if (TryCount > 1)
      Granted = Manager.LockTable(SessionID, LockType, *FTableLocksFile, TryCount - 1, Delay, false,
                                  AllowXIRWAfterSIRW);
  }
  if (!Granted) return false;
  DiskPageManager().TablePagesCacheManager().TableIsLocked(SessionID, FTableID, LockType);
  if (AlongGranted) DiskPageManager().TablePagesCacheManager().TableIsLocked(SessionID, FTableID, Along);
  return true;
}

bool TQXLDiskTableData::SessionHoldsTable(std::int32_t SessionID) const {
  if (!IsMultiUser() || FIsRepairing || !FTableLocksFile || !FTableLocksFile->IsOpen()) return false;
  if (FCursorList.empty() && !KeepsClosedState()) return false;
  return Database().TableLockManager()->HoldsAnyLock(SessionID, FTableLocksFile->StartPageNo());
}

void TQXLDiskTableData::GiveBackOpenLock(std::int32_t SessionID) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  const TScopes* Scopes = ScopesOf(SessionID);
  if (!Scopes || !Scopes->OpenS || !FTableLocksFile) return;
  // One that could not go stays marked, for the close to try again; one the
  // session's leave took already is gone.
  if (UnlockTable(SessionID, ltS, true)) TakeOverOpenLock(SessionID);
}

bool TQXLDiskTableData::UnlockTable(std::int32_t SessionID, TQXLLockType LockType, bool IgnoreIfNoLock) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile) RaiseNotOpen(FTableName);
  if (!Database().TableLockManager()->UnlockTable(SessionID, LockType, *FTableLocksFile, IgnoreIfNoLock, false))
    return false;
  DiskPageManager().TablePagesCacheManager().TableIsUnlocked(SessionID, FTableID, LockType);
  return true;
}

bool TQXLDiskTableData::LockRecord(std::int32_t SessionID, const TQXLPageItemID& RecordID, std::int32_t TryCount,
                                   std::int32_t Delay) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile) RaiseNotOpen(FTableName);
  return Database().TableLockManager()->LockRecord(SessionID, *FTableLocksFile, RecordID, TryCount, Delay);
}

bool TQXLDiskTableData::UnlockRecord(std::int32_t SessionID, const TQXLPageItemID& RecordID) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile) RaiseNotOpen(FTableName);
  return Database().TableLockManager()->UnlockRecord(SessionID, *FTableLocksFile, RecordID);
}

bool TQXLDiskTableData::IsRecordLocked(std::int32_t SessionID, const TQXLPageItemID& RecordID) {
  if (!IsMultiUser()) return false;
  if (!FTableLocksFile) RaiseNotOpen(FTableName);
  return Database().TableLockManager()->IsRecordLocked(SessionID, *FTableLocksFile, RecordID);
}

std::int64_t TQXLDiskTableData::GetRecordBitmapSize(std::int32_t SessionID) {
  qxl::TQXLDiskRecordManager& Records = OpenRecords();
  std::int32_t LastPageNo = -1;
  if (!Records.RecordPageIndex().GetLastRecordPage(SessionID, LastPageNo)) return 1;
  return (std::int64_t{LastPageNo} + 1) * Records.MaxRecordsOnPage();
}

std::int64_t TQXLDiskTableData::RecordIDToBitNo(const TQXLPageItemID& RecordID) {
  return std::int64_t{RecordID.PageNo} * OpenRecords().MaxRecordsOnPage() + RecordID.PageItemNo;
}

TQXLPageItemID TQXLDiskTableData::BitNoToRecordID(std::int64_t BitNo) {
  const std::int64_t PerPage = OpenRecords().MaxRecordsOnPage();
  return TQXLPageItemID{static_cast<std::int32_t>(BitNo / PerPage), static_cast<std::uint16_t>(BitNo % PerPage)};
}

}  // namespace qxl
