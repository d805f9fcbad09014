// Reads of a disk table. In multi-user mode each runs under S on the table,
// after the counters are reloaded (so that pages other processes committed
// are seen) and, for moves in a cursor's order, after the session's
// temporary indexes are brought up to date.
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/disk/QXLDiskTableDataGuards.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "engine/storage/temporary/QXLTemporaryPageManager.h"

namespace qxl {

namespace {

[[noreturn]] void RaiseLocked(std::int32_t Code) { throw EQXLException(Code, "Table is locked"); }

}  // namespace

void TQXLDiskTableData::SynchronizeTemporaryIndexes(TQXLCursor* Cursor) {
  bool IsChanged = false;
  FIndexManager->SynchronizeTemporaryIndexes(Cursor, IsChanged);
  if (IsChanged && FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(Cursor->SessionID());
}

const TQXLDiskTableData::TScopes* TQXLDiskTableData::ScopesOf(std::int32_t SessionID) const {
  const auto It = FScopes.find(SessionID);
  return It == FScopes.end() ? nullptr : &It->second;
}

void TQXLDiskTableData::ForgetIfIdle(std::int32_t SessionID) {
  const auto It = FScopes.find(SessionID);
  if (It != FScopes.end() && It->second.Idle()) FScopes.erase(It);
}

bool TQXLDiskTableData::TakeOverOpenLock(std::int32_t SessionID) {
  const auto It = FScopes.find(SessionID);
  if (It == FScopes.end() || !It->second.OpenS) return false;
  It->second.OpenS = false;
  ForgetIfIdle(SessionID);
  return true;
}

bool TQXLDiskTableData::BeginReadScope(TQXLCursor* Cursor, std::int32_t TryCount, std::int32_t Delay) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  if (!IsMultiUser()) return true;
  const std::int32_t SessionID = Cursor->SessionID();
  const TScopes* Before = ScopesOf(SessionID);
  if (!Before || (Before->Reads == 0 && Before->Writes == 0)) {
    // The open's S, when it kept one, is this scope's from here on.
    if (!TakeOverOpenLock(SessionID) && !LockTable(SessionID, ltS, TryCount, Delay, true)) {
      ForgetIfIdle(SessionID);
      return false;
    }
    TQXLScopeExit Undo([this, SessionID] {
      ForgetIfIdle(SessionID);
      UnlockTable(SessionID, ltS, false);
    });
    LoadMostUpdated(SessionID);
    {
      TTableWorkGuard Work(PageState(), SessionID, FTableID);
      SynchronizeTemporaryIndexes(Cursor);
    }
    Undo.Dismiss();
    FScopes[SessionID].HoldsS = true;
  }
  ++FScopes[SessionID].Reads;
  return true;
}

void TQXLDiskTableData::EndReadScope(TQXLCursor* Cursor) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  const std::int32_t SessionID = Cursor->SessionID();
  const auto It = FScopes.find(SessionID);
  if (It == FScopes.end() || It->second.Reads == 0) return;
  TScopes& Scopes = It->second;
  const bool Release = --Scopes.Reads == 0 && Scopes.HoldsS;
  if (Release) Scopes.HoldsS = false;
  ForgetIfIdle(SessionID);
  if (!Release) return;
  UnlockTable(SessionID, ltS, false);
  // The statement is over: what an open of it kept and no scope took over
  // goes with it.
  Database().GiveBackOpenLocks(SessionID);
}

bool TQXLDiskTableData::BeginWriteScope(TQXLCursor* Cursor, std::int32_t TryCount, std::int32_t Delay) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  if (!IsMultiUser()) return true;
  const std::int32_t SessionID = Cursor->SessionID();
  const TScopes* Before = ScopesOf(SessionID);
  if (!Before || Before->Writes == 0) {
    // In a transaction the write lock stays until the transaction ends.
    const bool InTransaction = Cursor->Session() && Cursor->Session()->FInTransaction;
    const TQXLLockType Lock = InTransaction ? ltXIRW : ltRW;
    // A refusal has given the open's S back already (LockTable).
    if (!LockTable(SessionID, Lock, TryCount, Delay, true)) {
      ForgetIfIdle(SessionID);
      return false;
    }
    TQXLScopeExit Undo([this, SessionID, InTransaction, Lock] {
      ForgetIfIdle(SessionID);
      if (!InTransaction) UnlockTable(SessionID, Lock, false);
    });
    // Taken while the open's S still keeps writers out: the counters loaded
    // under it hold, and are not read again.
    LoadMostUpdated(SessionID);
    Undo.Dismiss();
    TScopes& Scopes = FScopes[SessionID];
    Scopes.HoldsWrite = !InTransaction;
    Scopes.WriteLock = Lock;
    ++Scopes.Writes;
    // The write lock keeps writers out from here on: the open's S is not
    // needed, and goes before any other lock of the scope.
    GiveBackOpenLock(SessionID);
    return true;
  }
  ++FScopes[SessionID].Writes;
  return true;
}

void TQXLDiskTableData::EndWriteScope(TQXLCursor* Cursor) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  const std::int32_t SessionID = Cursor->SessionID();
  const auto It = FScopes.find(SessionID);
  if (It == FScopes.end() || It->second.Writes == 0) return;
  TScopes& Scopes = It->second;
  const bool Release = --Scopes.Writes == 0 && Scopes.HoldsWrite;
  const TQXLLockType Lock = Scopes.WriteLock;
  if (Scopes.Writes == 0) Scopes.HoldsWrite = false;
  ForgetIfIdle(SessionID);
  if (!Release) return;
  UnlockTable(SessionID, Lock, false);
  Database().GiveBackOpenLocks(SessionID);
}

bool TQXLDiskTableData::RunRead(TQXLCursor* Cursor, bool BeginWork, bool SyncIndexes,
                                const std::function<void()>& Core) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  if (!IsMultiUser()) {
    Core();
    return true;
  }
  const std::int32_t SessionID = Cursor->SessionID();
  // A statement's scope already holds the lock and loaded the counters; a
  // read scope also brought the temporary indexes up to date.
  const TScopes* Scopes = ScopesOf(SessionID);
  // A failure to release cannot be reported from every way out and leaves the
  // lock to the session's next release.
  bool HoldsS = false;
  TQXLScopeExit Unlock(QXLQuietly([this, SessionID, &HoldsS] {
    if (HoldsS) UnlockTable(SessionID, ltS, false);
  }));
  if (Scopes && Scopes->Reads == 0 && Scopes->Writes == 0) {
    // Only the open's S: a read outside any scope uses it and ends it.
    HoldsS = TakeOverOpenLock(SessionID);
    Scopes = nullptr;
  }
  if (!Scopes) {
    if (!HoldsS && !LockTable(SessionID, ltS, ReadLockTries, ReadLockDelayMS, true)) return false;
    HoldsS = true;
    LoadMostUpdated(SessionID);
  } else if (Scopes->Reads > 0) {
    SyncIndexes = false;
  }
  if (!BeginWork) {
    Core();
    return true;
  }
  TTableWorkGuard Work(PageState(), SessionID, FTableID);
  if (SyncIndexes) SynchronizeTemporaryIndexes(Cursor);
  Core();
  return true;
}

TQXLGetRecordResult TQXLDiskTableData::GetRecordBuffer(TQXLCursor* Cursor, TQXLGetRecordMode GetRecordMode,
                                                       std::uint8_t* Record) {
  TQXLGetRecordResult Result = grrError;
  if (!RunRead(Cursor, true, true, [&] { Result = TQXLTableData::GetRecordBuffer(Cursor, GetRecordMode, Record); }))
    return grrError;
  return Result;
}

bool TQXLDiskTableData::Locate(TQXLCursor* Cursor, TQXLBaseExpression* SearchExpression, std::uint8_t* Record) {
  bool Found = false;
  if (!RunRead(Cursor, true, true, [&] { Found = TQXLTableData::Locate(Cursor, SearchExpression, Record); }))
    RaiseLocked(20214);
  return Found;
}

bool TQXLDiskTableData::FindKey(TQXLCursor* Cursor, TQXLSearchCondition SearchCondition) {
  bool Found = false;
  if (!RunRead(Cursor, true, true, [&] { Found = TQXLTableData::FindKey(Cursor, SearchCondition); }))
    RaiseLocked(20215);
  return Found;
}

bool TQXLDiskTableData::StepKeySeek(TQXLCursor* Cursor, TQXLKeySeek& Seek, bool Restart, std::uint8_t* Record) {
  bool Found = false;
  if (!RunRead(Cursor, true, true, [&] { Found = TQXLTableData::StepKeySeek(Cursor, Seek, Restart, Record); }))
    RaiseLocked(20215);
  return Found;
}

void TQXLDiskTableData::SetRecNo(TQXLCursor* Cursor, std::int64_t RecNo) {
  if (!RunRead(Cursor, true, true, [&] { TQXLTableData::SetRecNo(Cursor, RecNo); })) RaiseLocked(20216);
}

std::int64_t TQXLDiskTableData::GetRecNo(TQXLCursor* Cursor) {
  std::int64_t RecNo = -1;
  if (!RunRead(Cursor, true, true, [&] { RecNo = TQXLTableData::GetRecNo(Cursor); })) RaiseLocked(20217);
  return RecNo;
}

std::int64_t TQXLDiskTableData::GetRecordCount(TQXLCursor* Cursor) {
  if (!Cursor->IsViewRestricted() || !Cursor->RecordBitmap()) return InternalGetRecordCount(Cursor);
  std::int64_t Count = 0;
  if (!RunRead(Cursor, true, true, [&] { Count = TQXLTableData::GetRecordCount(Cursor); })) RaiseLocked(20218);
  return Count;
}

std::string TQXLDiskTableData::FindOrCreateIndex(TQXLCursor* Cursor, const TQXLNameList& FieldNamesList,
                                                 const TQXLNameList& AscDescList,
                                                 const TQXLNameList& CaseSensitivityList, bool& IsCreated) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  TTableWorkGuard Work(PageState(), Cursor->SessionID(), FTableID);
  return TQXLTableData::FindOrCreateIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList, IsCreated);
}

std::int64_t TQXLDiskTableData::InternalGetRecordCount(TQXLCursor* Cursor) {
  std::int64_t Count = 0;
  if (!RunRead(Cursor, false, false, [&] { Count = OpenRecords().RecordCount(); })) RaiseLocked(20218);
  return Count;
}

void TQXLDiskTableData::InternalSetRecNo(TQXLCursor* Cursor, std::int64_t RecNo) {
  if (!RunRead(Cursor, true, false,
               [&] {
                 TQXLPageItemID ID = Cursor->CurrentRecordID();
                 OpenRecords().SetRecNo(Cursor->SessionID(), RecNo, ID);
                 Cursor->SetCurrentRecordID(ID);
               }))
    RaiseLocked(20219);
}

std::int64_t TQXLDiskTableData::InternalGetRecNo(TQXLCursor* Cursor) {
  std::int64_t RecNo = -1;
  if (!RunRead(Cursor, true, false,
               [&] { OpenRecords().GetRecNo(Cursor->SessionID(), Cursor->CurrentRecordID(), RecNo); }))
    RaiseLocked(20220);
  return RecNo;
}

}  // namespace qxl
