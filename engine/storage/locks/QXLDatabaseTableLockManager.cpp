#include "engine/storage/locks/QXLDatabaseTableLockManager.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/core/QXLException.h"
#include "engine/core/QXLLockWait.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLRandom.h"
#include "engine/storage/locks/QXLLockAction.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "platform/Clock.h"

namespace qxl {

TQXLDatabaseTableLockManager::TQXLDatabaseTableLockManager(std::int32_t MaxSessionCount,
                                                           TQXLDiskPageManager& PageManager,
                                                           qxl::TQXLReentrantSection* DatabaseSection,
                                                           TNumberRelease ReleaseNumber)
    : LPageManager(PageManager),
      FSessionLockList(static_cast<std::size_t>(std::max(MaxSessionCount, 0))),
      LDatabaseSection(DatabaseSection),
      FReleaseNumber(std::move(ReleaseNumber)) {}

TQXLTableLockList& TQXLDatabaseTableLockManager::List(std::int32_t SessionID) {
  if (SessionID < 0 || SessionID >= MaxSessionCount()) throw EQXLException(20186, "Invalid Session ID");
  return FSessionLockList[static_cast<std::size_t>(SessionID)];
}

const TQXLTableLockList& TQXLDatabaseTableLockManager::SessionLocks(std::int32_t SessionID) const {
  return const_cast<TQXLDatabaseTableLockManager*>(this)->List(SessionID);
}

void TQXLDatabaseTableLockManager::CheckNoLocks() const {
  for (const TQXLTableLockList& Locks : FSessionLockList) Locks.CheckEmpty();
}

void TQXLDatabaseTableLockManager::Pause(std::int32_t ms) {
  // Left in this order, entered again in the other: the database's section
  // first, as every caller takes them.
  qxl::TQXLReentrantSection::TLeave LeaveOwn(FCSect);
  std::optional<qxl::TQXLReentrantSection::TLeave> LeaveDatabase;
  if (LDatabaseSection) LeaveDatabase.emplace(*LDatabaseSection);
  platform::Sleep(static_cast<std::uint32_t>(std::max(ms, 0)));
}

void TQXLDatabaseTableLockManager::RandomisedPause(std::int32_t DelayMS) {
  const std::int32_t Half = DelayMS / 2;
  Pause(Half < 1 ? 0 : Half + QXLRandom(Half));
}

bool TQXLDatabaseTableLockManager::WaitForFileLock(TQXLTableLocksFile& File, std::int32_t Tries) {
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < Tries; ++i) {
    if (File.LockFile()) return true;
    if (i + 1 == Tries) break;
    Pause(ReleaseDelayMS);
    if (Wait.Expired()) break;
  }
  return false;
}

bool TQXLDatabaseTableLockManager::TryGrant(std::int32_t SessionID, TQXLLockType LockType,
                                            TQXLTableLocksFile& File, bool AllowXIRWAfterSIRW) {
  if (!File.LockFile()) return false;
  bool Granted = false;
  // X is the file lock itself, kept until the lock is released.
  TQXLScopeExit Unlock([&File, &Granted, LockType] {
    if (!Granted || LockType != ltX) File.UnlockFile();
  });
  if (File.IsTableLockAllowed(SessionID, LockType, AllowXIRWAfterSIRW)) {
    if (LockType != ltX && !File.LockTable(SessionID, LockType)) throw EQXLException(20203, "Cannot set table lock");
    List(SessionID).AddLock(LockType, File.StartPageNo(), true, AllowXIRWAfterSIRW);
    Granted = true;
  }
  return Granted;
}

bool TQXLDatabaseTableLockManager::TryGrantWith(std::int32_t SessionID, TQXLLockType LockType, TQXLLockType Along,
                                                TQXLTableLocksFile& File, bool AllowXIRWAfterSIRW,
                                                bool& AlongGranted) {
  if (!File.LockFile()) return false;
  TQXLScopeExit Unlock([&File] { File.UnlockFile(); });
  TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = File.StartPageNo();
  const bool AlongWanted = !Locks.LockExists(Along, Table) && !Locks.StrongerLockExists(Along, Table);
  // Mostly the table allows both, which one probe of their rows tells; else
  // LockType is asked alone and Along waits for its own request.
  const bool Both = AlongWanted && File.AreTableLocksAllowed(SessionID, {LockType, Along}, AllowXIRWAfterSIRW);
  if (!Both && !File.IsTableLockAllowed(SessionID, LockType, AllowXIRWAfterSIRW)) return false;
  if (!File.LockTable(SessionID, LockType)) throw EQXLException(20203, "Cannot set table lock");
  Locks.AddLock(LockType, Table, true, AllowXIRWAfterSIRW);
  // Along is only a saving: a byte that cannot be had is left to its own request.
  if (Both && File.LockTable(SessionID, Along)) {
    Locks.AddLock(Along, Table, true, AllowXIRWAfterSIRW);
    AlongGranted = true;
  }
  return true;
}

bool TQXLDatabaseTableLockManager::LockTableWith(std::int32_t SessionID, TQXLLockType LockType, TQXLLockType Along,
                                                 TQXLTableLocksFile& TableLocksFile, std::int32_t aTryCount,
                                                 std::int32_t aDelayMS, bool& AlongGranted, bool AllowXIRWAfterSIRW) {
  AlongGranted = false;
  if (LPageManager.Exclusive()) return true;
  const TAction Action(*this);
  RetryPendingReleases(SessionID);
  TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = TableLocksFile.StartPageNo();
  // A lock the session has already needs no file lock: Along waits for its
  // own request.
  if (LockType == ltX || Along == ltX || Locks.LockExists(LockType, Table) ||
      Locks.StrongerLockExists(LockType, Table))
    return GrantTable(SessionID, LockType, TableLocksFile, aTryCount, aDelayMS, AllowXIRWAfterSIRW);
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < aTryCount; ++i) {
    if (TryGrantWith(SessionID, LockType, Along, TableLocksFile, AllowXIRWAfterSIRW, AlongGranted)) return true;
    RandomisedPause(aDelayMS);
    if (Wait.Expired()) break;
  }
  return false;
}

bool TQXLDatabaseTableLockManager::LockTable(std::int32_t SessionID, TQXLLockType LockType,
                                             TQXLTableLocksFile& TableLocksFile, std::int32_t aTryCount,
                                             std::int32_t aDelayMS, bool NoThreadLock, bool AllowXIRWAfterSIRW) {
  if (LPageManager.Exclusive()) return true;
  const TAction Action(*this, !NoThreadLock);
  RetryPendingReleases(SessionID);
  return GrantTable(SessionID, LockType, TableLocksFile, aTryCount, aDelayMS, AllowXIRWAfterSIRW);
}

bool TQXLDatabaseTableLockManager::GrantTable(std::int32_t SessionID, TQXLLockType LockType,
                                              TQXLTableLocksFile& TableLocksFile, std::int32_t aTryCount,
                                              std::int32_t aDelayMS, bool AllowXIRWAfterSIRW) {
  TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = TableLocksFile.StartPageNo();
  if (Locks.LockExists(LockType, Table)) {
    if (LockType == ltSIRW) return false;
    Locks.AddLock(LockType, Table, true, AllowXIRWAfterSIRW);
    return true;
  }
  if (Locks.StrongerLockExists(LockType, Table)) {
    Locks.AddLock(LockType, Table, false, true);
    return true;
  }
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < aTryCount; ++i) {
    if (TryGrant(SessionID, LockType, TableLocksFile, AllowXIRWAfterSIRW)) return true;
    RandomisedPause(aDelayMS);
    if (Wait.Expired()) break;
  }
  return false;
}

bool TQXLDatabaseTableLockManager::HoldsAnyLock(std::int32_t SessionID, std::int32_t LocksFilePageNo) {
  std::lock_guard Guard(FCSect);
  const std::vector<TQXLTableLockItem>& Items = List(SessionID).Items();
  return std::any_of(Items.begin(), Items.end(), [LocksFilePageNo](const TQXLTableLockItem& Item) {
    return Item.LocksFilePageNo == LocksFilePageNo;
  });
}

bool TQXLDatabaseTableLockManager::HandOver(std::int32_t SessionID, TQXLLockType LockType, TQXLTableLocksFile& File,
                                            std::int32_t Tries) {
  TQXLTableLockList& Locks = List(SessionID);
  const std::int32_t Table = File.StartPageNo();
  auto Waiting = [&](std::int32_t i) {
    return Locks.Items()[static_cast<std::size_t>(i)].LocksFilePageNo == Table &&
           Locks.IsWeakerNonPhysicalLock(i, LockType);
  };
  // Most releases cover nothing; they need not take the file lock for it.
  bool AnyWaiting = false;
  for (std::int32_t i = 0; i < Locks.Count() && !AnyWaiting; ++i) AnyWaiting = Waiting(i);
  if (!AnyWaiting) return true;
  // Under X the file lock is held already.
  if (LockType != ltX && !WaitForFileLock(File, Tries)) return false;
  bool Result = true;
  TQXLScopeExit Unlock([&File, LockType] {
    if (LockType != ltX) File.UnlockFile();
  });
  for (std::int32_t i = 0; i < Locks.Count(); ++i) {
    const TQXLTableLockItem& Item = Locks.Items()[static_cast<std::size_t>(i)];
    if (!Waiting(i)) continue;
    // Only a lock that got its byte counts as physical; one that did not
    // keeps the covering lock from going.
    if (File.LockTable(SessionID, Item.LockType))
      Locks.SetPhysicalLock(i);
    else
      Result = false;
  }
  return Result;
}

bool TQXLDatabaseTableLockManager::ReleasePhysical(std::int32_t SessionID, TQXLLockType LockType,
                                                   TQXLTableLocksFile& File, std::int32_t Tries) {
  if (LockType != ltX) {
    // A byte given back needs no file lock: whoever checks the bytes under
    // it sees the byte held (and tries again) or free, as if the release
    // came a moment later or sooner; only taking a byte must not meet a
    // check half-way.
    if (!File.UnlockTable(SessionID, LockType)) throw EQXLException(20204, "Cannot unlock table");
    return true;
  }
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < Tries; ++i) {
    if (File.UnlockFile()) return true;
    if (i + 1 == Tries) break;
    Pause(ReleaseDelayMS);
    if (Wait.Expired()) break;
  }
  return false;
}

bool TQXLDatabaseTableLockManager::UnlockTable(std::int32_t SessionID, TQXLLockType LockType,
                                               TQXLTableLocksFile& TableLocksFile, bool IgnoreIfNoLock,
                                               bool IgnoreCount) {
  if (LPageManager.Exclusive()) return true;
  const TAction Action(*this);
  if (!List(SessionID).LockExists(LockType, TableLocksFile.StartPageNo()) && IgnoreIfNoLock) return true;
  // This release first: the caller asks for this very lock, pending or not.
  const bool Released = ReleaseTableLock(SessionID, LockType, TableLocksFile, IgnoreCount, ReleaseTries);
  RetryPendingReleases(SessionID);
  return Released;
}

}  // namespace qxl
