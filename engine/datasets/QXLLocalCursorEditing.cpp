// The record protocol of the local cursor: edit, post, cancel and delete
// under the cross-process table and record locks, the detection of records
// another process changed or deleted meanwhile, and batches.
#include <cstring>
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLLockWait.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "platform/Clock.h"

namespace qxl {

namespace {

// Holds the table object's lock for a scope; the lock loops leave it while they pause.
class TTableDataGuard {
public:
  explicit TTableDataGuard(TQXLCursor& Cursor) : FCursor(Cursor) { FCursor.LockTableData(); }
  ~TTableDataGuard() { FCursor.UnlockTableData(); }
  TTableDataGuard(const TTableDataGuard&) = delete;
  TTableDataGuard& operator=(const TTableDataGuard&) = delete;

private:
  // A reference, so the cursor must outlive the guard.
  TQXLCursor& FCursor;
};

}  // namespace

// Only a table kept in a file can be seen by another process, and so needs
// the cross-process locks and the check for changes made meanwhile.
TQXLTableData* TQXLLocalCursor::SharedTable() const {
  // A null result tells callers to skip the cross-process locks: for example, InternalEdit then
  // returns with FErrorCode 0 and holds nothing.
  if (!IsMultiUser() || !FTableData || !FTableData->DatabaseData()->KeepsTables()) return nullptr;
  return FTableData;
}

bool TQXLLocalCursor::IsTemporaryTable() const { return FTableData && FTableData->IsTemporary(); }

// Without a session both flags read false, so the cursor acts as single-user and outside a
// transaction.
bool TQXLLocalCursor::InTransaction() const { return FSession && FSession->FInTransaction; }

bool TQXLLocalCursor::IsMultiUser() const { return FSession && FSession->FMultiUser; }

bool TQXLLocalCursor::LockTable(TQXLLockType LockType, std::int32_t TryCount, std::int32_t Delay,
                                bool AllowXIRWAfterSIRW) {
  // Locks are owned per session, identified by SessionID. Without table data the call raises 20221
  // instead.
  if (!FTableData) throw EQXLException(20221, "Pointer is nil");
  return FTableData->LockTable(SessionID(), LockType, TryCount, Delay, AllowXIRWAfterSIRW);
}

bool TQXLLocalCursor::UnlockTable(TQXLLockType LockType, bool IgnoreIfNoLock) {
  if (!FTableData) throw EQXLException(20222, "Pointer is nil");
  return FTableData->UnlockTable(SessionID(), LockType, IgnoreIfNoLock);
}

// The caller must hold the table object's lock, which each pause gives up and takes back. Every
// try is one attempt with no delay inside it, and a pause follows each failure, including the
// last. For example, Tries 3 and PauseMS 100 allow three attempts and three pauses before
// returning false. Once Wait reports expiry, the remaining tries are skipped.
bool TQXLLocalCursor::LockTableByPauses(TQXLLockType Lock, std::int32_t Tries, std::int32_t PauseMS) {
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < Tries; ++i) {
    if (LockTable(Lock, 1, 0, true)) return true;
    // Other cursors of the process work on the table while this one waits.
    UnlockTableData();
    platform::Sleep(static_cast<std::uint32_t>(PauseMS));
    LockTableData();
    if (Wait.Expired()) break;
  }
  return false;
}

TQXLPageItemID TQXLLocalCursor::BookmarkRecordID(const std::uint8_t* Record) const {
  TQXLPageItemID id{};
  // memcpy reads the identity from the bookmark area without needing the bytes to be aligned for
  // the type.
  std::memcpy(&id, Record + Layout().BookmarkOffset, sizeof id);
  return id;
}

// The stored record is read into a buffer of its own: reading into the
// current one would drop the BLOB values the user changed there.
TQXLLocalCursor::TRefetch TQXLLocalCursor::RefetchCurrent(const std::uint8_t* Expected) {
  // The buffer is reused across calls and reallocated only when the layout's record size differs
  // from the size it was allocated with.
  if (FRefetchBuffer && FRefetchBufferSize != Layout().RecordBufferSize) FreeRecordBuffer(FRefetchBuffer);
  if (!FRefetchBuffer) {
    FRefetchBuffer = AllocateRecordBuffer();
    FRefetchBufferSize = Layout().RecordBufferSize;
  }
  // The read leaves no BLOB cache behind in the refetch record.
  TQXLScopeExit clear([this] { FTableData->ClearBlobsCacheInRecordBuffer(FRefetchBuffer); });
  // Any result other than grrOK counts as a record that no longer exists.
  if (Table().GetRecordBuffer(this, grmCurrent, FRefetchBuffer) != grrOK) return TRefetch::Missing;
  const TQXLBaseFieldManager* fields = Table().FieldManager();
  // The stored form only: a BLOB's in-memory bytes name a cache of this
  // read, and the bookmark flag says how the dataset came to the record.
  if (fields && !fields->CompareRecordBuffers(Expected, FRefetchBuffer)) return TRefetch::Changed;
  return TRefetch::Same;
}

// Error codes are: -9 for a temporary table, -13 when the table lock fails, -12 when the record
// lock fails, -6 when the record is gone, -4 when it was changed. On success a shared table keeps
// both locks held; Post or Cancel releases them.
void TQXLLocalCursor::InternalEdit(std::uint8_t* Record) {
  TTableDataGuard guard(*this);
  FErrorCode = 0;
  if (IsTemporaryTable()) {
    FErrorCode = -9;
    return;
  }
  TQXLTableData* shared = SharedTable();
  if (!shared) return;
  // Inside a transaction the lock is ltXIRW, otherwise ltSIRW.
  const TQXLLockType lock = InTransaction() ? ltXIRW : ltSIRW;
  if (!LockTable(lock, EditTableLockTries, EditTableLockDelayMS, true)) {
    FErrorCode = -13;
    return;
  }
  if (!shared->LockRecord(SessionID(), CurrentRecordID(), RecordLockTries, RecordLockDelayMS)) {
    UnlockTable(lock, false);
    FErrorCode = -12;
    return;
  }
  // The identity is kept apart from the cursor's current record, so both unlock paths release the
  // very record that was locked.
  const TQXLPageItemID locked = CurrentRecordID();
  try {
    const TRefetch found = RefetchCurrent(Record);
    if (found != TRefetch::Same) FErrorCode = found == TRefetch::Missing ? -6 : -4;
  } catch (...) {
    shared->UnlockRecord(SessionID(), locked);
    UnlockTable(lock, false);
    throw;
  }
  // On error the record lock is released first, then the table lock, the reverse of the order they
  // were taken.
  if (FErrorCode == 0) return;
  shared->UnlockRecord(SessionID(), locked);
  UnlockTable(lock, false);
}

// For a table that is not shared, or a session that is not multi-user, no cross-process lock is
// taken. Otherwise the lock is ltXIRW inside a transaction and ltRW outside one; -13 reports a
// failure to get it. An insert uses the current record's identity, an edit the identity from the
// bookmark.
void TQXLLocalCursor::InternalPost(bool ToInsert, std::uint8_t* Record) {
  // A row that would take a default its field cannot hold stores nothing.
  if (ToInsert) FUnheldDefaults.RefuseTaken(Record);
  TTableDataGuard guard(*this);
  if (!IsMultiUser()) {
    PostBody(ToInsert, Record);
    return;
  }
  TQXLTableData* shared = SharedTable();
  const bool transaction = InTransaction();
  const TQXLLockType lock = transaction ? ltXIRW : ltRW;
  if (shared && !LockTableByPauses(lock, PostLockTries, PostLockPauseMS)) {
    FErrorCode = -13;
    return;
  }
  const TQXLPageItemID record = ToInsert ? CurrentRecordID() : BookmarkRecordID(Record);
  auto release = [&] {
    if (!shared) return;
    // After -8, a rejected constraint check, the edit's record lock and ltSIRW lock are not
    // released, so the record stays locked. Inside a transaction no missing ltSIRW lock is
    // reported, and the ltXIRW lock taken here is not released.
    if (!ToInsert && FErrorCode != -8) {
      shared->UnlockRecord(SessionID(), record);
      UnlockTable(ltSIRW, transaction);
    }
    if (!transaction) UnlockTable(ltRW, false);
  };
  try {
    PostBody(ToInsert, Record);
  } catch (...) {
    release();
    throw;
  }
  release();
}

// Codes: -8 when autoincs or constraints raise, with the message kept and nothing stored; -1 when
// the insert fails; -6 or -4 when the edited record is gone or changed; -2 when the update fails.
// Constraints are not checked for a temporary table.
void TQXLLocalCursor::PostBody(bool ToInsert, std::uint8_t* Record) {
  FErrorMessage.clear();
  try {
    if (ToInsert) {
      Table().ReloadSharedCounters(SessionID());
      if (FHasAutoincs && Table().FieldManager())
        Table().FieldManager()->ApplyAutoincsToRecordBuffer(FSession, Record);
    }
    if (!IsTemporaryTable() && Table().ConstraintManager())
      Table().ConstraintManager()->CheckConstraints(SessionID(), Record, FEditRecordBuffer, ToInsert,
                                                    CurrentRecordID(), true, true);
  } catch (const platform::Exception& e) {
    FErrorCode = -8;
    FErrorMessage = e.Message;
    return;
  }
  ClearBLOBStreams(true, Record);
  if (ToInsert) {
    TQXLCursor* self = this;
    FErrorCode = Table().InsertRecord(self, Record) ? 0 : -1;
    // After a successful or failed insert, the bookmark takes the cursor's current identity and
    // the bfInserted flag.
    std::memcpy(Record + Layout().BookmarkOffset, &CurrentRecordID(), sizeof CurrentRecordID());
    Record[Layout().BookmarkOffset + 6] = bfInserted;
  } else {
    SetCurrentRecordID(BookmarkRecordID(Record));
    // The stored record is compared with the edit copy when one exists, otherwise with the record
    // being posted.
    const TRefetch found = RefetchCurrent(FEditRecordBuffer ? FEditRecordBuffer : Record);
    if (found == TRefetch::Missing)
      FErrorCode = -6;
    else if (found == TRefetch::Changed)
      FErrorCode = -4;
    else
      FErrorCode = Table().UpdateRecord(this, Record) ? 0 : -2;
  }
  // The dataset's edit copy lives only until the record is stored.
  if (FErrorCode == 0 && FEditRecordBuffer) FreeRecordBuffer(FEditRecordBuffer);
}

// BLOB changes are always discarded. Inserts and tables that are not shared hold no cross-process
// locks, so they return there. An edit releases its record lock and, outside a transaction, its
// ltSIRW lock, with no error if none is held.
void TQXLLocalCursor::InternalCancel(bool ToInsert, std::uint8_t* Record) {
  TTableDataGuard guard(*this);
  FErrorCode = 0;
  ClearBLOBStreams(true, Record);
  if (Record) Table().ClearModifiedBLOBFields(Record);
  if (ToInsert && Record) Table().ClearBLOBFieldsInRecordBuffer(Record);
  if (FEditRecordBuffer) FreeRecordBuffer(FEditRecordBuffer);
  TQXLTableData* shared = SharedTable();
  if (ToInsert || !shared) return;
  shared->UnlockRecord(SessionID(), BookmarkRecordID(Record));
  if (!InTransaction()) UnlockTable(ltSIRW, true);
}

// The record lock is taken here for the delete itself. Outside a transaction, ltRW is released
// with it whatever the outcome; -13 and -12 report lock failures.
void TQXLLocalCursor::InternalDelete(std::uint8_t* Record) {
  TTableDataGuard guard(*this);
  if (!IsMultiUser()) {
    DeleteBody(Record);
    return;
  }
  TQXLTableData* shared = SharedTable();
  if (!shared) {
    DeleteBody(Record);
    return;
  }
  const bool transaction = InTransaction();
  const TQXLLockType lock = transaction ? ltXIRW : ltRW;
  if (!LockTableByPauses(lock, DeleteLockTries, DeleteLockPauseMS)) {
    FErrorCode = -13;
    return;
  }
  const TQXLPageItemID record = BookmarkRecordID(Record);
  if (!shared->LockRecord(SessionID(), record, RecordLockTries, RecordLockDelayMS)) {
    FErrorCode = -12;
    UnlockTable(lock, false);
    return;
  }
  auto release = [&] {
    shared->UnlockRecord(SessionID(), record);
    if (!transaction) UnlockTable(ltRW, false);
  };
  try {
    DeleteBody(Record);
  } catch (...) {
    release();
    throw;
  }
  release();
}

// Codes: -10 for a temporary table, -7 when the record is gone, -5 when it was changed, -3 when
// the delete fails. The comparison is against the dataset's record, not an edit copy.
void TQXLLocalCursor::DeleteBody(std::uint8_t* Record) {
  if (IsTemporaryTable()) {
    FErrorCode = -10;
    return;
  }
  SetCurrentRecordID(BookmarkRecordID(Record));
  const TRefetch found = RefetchCurrent(Record);
  if (found == TRefetch::Missing)
    FErrorCode = -7;
  else if (found == TRefetch::Changed)
    FErrorCode = -5;
  else
    FErrorCode = Table().DeleteRecord(this, Record) ? 0 : -3;
}

bool TQXLLocalCursor::IsRecordLocked(std::uint8_t* Record) {
  TTableDataGuard guard(*this);
  // As a side effect, the cursor's current record moves to the bookmarked one.
  SetCurrentRecordID(BookmarkRecordID(Record));
  return Table().IsRecordLocked(SessionID(), CurrentRecordID());
}

bool TQXLLocalCursor::CheckRecordConstraints(std::uint8_t* Record, bool ToInsert) {
  FErrorCode = 0;
  FErrorMessage.clear();
  // Returns true without checking for a temporary cursor or a table with no constraint manager.
  // Errors become -8 with their message.
  if (FTemporary || !Table().ConstraintManager()) return true;
  std::lock_guard guard(Database().CriticalSection());
  try {
    return Table().ConstraintManager()->CheckConstraints(SessionID(), Record, FEditRecordBuffer, ToInsert,
                                                         CurrentRecordID(), true, true);
  } catch (const platform::Exception& e) {
    FErrorCode = -8;
    FErrorMessage = e.Message;
    return false;
  }
}

void TQXLLocalCursor::BeginBatchUpdate() {
  // Inside a transaction, starting, ending and cancelling a batch do nothing.
  if (!InTransaction()) FBatchUpdate = true;
}

void TQXLLocalCursor::EndBatchUpdate() {
  if (InTransaction() || !FBatchUpdate) return;
  // Changes are applied only when the table defers commits; the flag is cleared either way.
  if (FTableData && FTableData->DefersCommits()) Table().ApplyChanges(SessionID(), false);
  FBatchUpdate = false;
}

void TQXLLocalCursor::CancelBatchUpdate() {
  if (InTransaction() || !FBatchUpdate) return;
  // Changes are discarded only when the table defers commits; the flag is cleared either way.
  if (FTableData && FTableData->DefersCommits()) Table().CancelChanges(SessionID(), false);
  FBatchUpdate = false;
}

}  // namespace qxl
