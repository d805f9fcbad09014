// Record changes of a disk table: BLOB values, the record, the indexes, the
// changing cursor's bitmap and the most-updated counters kept in step, and
// committed at once outside a transaction and a batch. Each change is whole
// or not at all: a step that fails takes back the steps before it, the
// commit included.
#include <mutex>
#include <optional>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLOwnedRecord.h"
#include "engine/core/abstract/QXLRecordBitmap.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "engine/storage/disk/QXLDiskTableChange.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/disk/QXLDiskTableDataGuards.h"
#include "engine/storage/records/QXLDiskRecordManager.h"

namespace qxl {

TQXLDiskRecordManager& TQXLDiskTableData::Records(std::int32_t NilCode) const {
  if (!FRecordManager) throw EQXLException(NilCode, "Nil pointer occured");
  return *DiskRecordManager();
}

TQXLDiskRecordManager& TQXLDiskTableData::OpenRecords() const {
  if (!FRecordManager) throw platform::Exception(platform::Format("Table '%s' is not open", FTableName));
  return *DiskRecordManager();
}

TQXLDiskBlobManager& TQXLDiskTableData::Blobs() const {
  if (!FBlobManager) throw platform::Exception(platform::Format("Table '%s' is not open", FTableName));
  return *FBlobManager;
}

void TQXLDiskTableData::PrepareChange(TQXLCursor* Cursor) {
  RefuseChangeAfterRepair();
  if (!IsMultiUser()) return;
  // Under a statement's write scope the counters were loaded once and no
  // other process has written since.
  const TScopes* Scopes = ScopesOf(Cursor->SessionID());
  if (!Scopes || Scopes->Writes == 0) LoadMostUpdated(Cursor->SessionID());
  SynchronizeTemporaryIndexes(Cursor);
}

void TQXLDiskTableData::AfterChange(TQXLCursor* Cursor,
                                    std::optional<TTableWorkGuard>& Work) {
  SaveMostUpdated(Cursor->SessionID());
  // The commit reaches pages beyond the table's own.
  Work.reset();
  if (!Cursor->InBatchUpdate()) ApplyForCursor(Cursor);
}

void TQXLDiskTableData::ShowChangedRecord(TQXLCursor* Cursor, std::uint8_t* Record) {
  TQXLRecordBitmap* Bitmap = Cursor->RecordBitmap();
  if (!Bitmap || !Bitmap->Active()) return;
  if (IsCurrentRecordVisible(Cursor, Record))
    Bitmap->ShowRecord(Cursor->CurrentRecordID());
  else
    Bitmap->HideRecord(Cursor->CurrentRecordID());
}

bool TQXLDiskTableData::IsUniqueConstraintFailed(std::int32_t SessionID, std::int32_t IndexID,
                                                 const std::uint8_t* NewRecordBuffer,
                                                 const std::uint8_t* OldRecordBuffer, bool ToInsert,
                                                 const TQXLPageItemID& CurrentRecordID) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  TTableWorkGuard Work(PageState(), SessionID, FTableID);
  return TQXLTableData::IsUniqueConstraintFailed(SessionID, IndexID, NewRecordBuffer, OldRecordBuffer, ToInsert,
                                                 CurrentRecordID);
}

bool TQXLDiskTableData::InsertRecord(TQXLCursor*& Cursor, std::uint8_t* Record) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  qxl::TQXLDiskRecordManager& Records = this->Records(20135);
  if (!Record) throw EQXLException(20136, "Nil pointer occured");
  PrepareChange(Cursor);
  // The caller gave the record its auto-increment values from the counters
  // before they were reloaded: they are not given again.
  FFieldManager->KeepSuppliedAutoincs(Cursor->Session(), Record);
  const std::int32_t SessionID = Cursor->SessionID();
  qxl::TQXLDiskTableChange Change(*this, SessionID, Cursor, Record);
  std::optional<TTableWorkGuard> Work(std::in_place, PageState(), SessionID, FTableID);
  Blobs().WriteBlobs(SessionID, Record);
  TQXLPageItemID RecordID = Cursor->CurrentRecordID();
  if (!Records.AddRecord(SessionID, Record, RecordID)) return false;
  Cursor->SetCurrentRecordID(RecordID);
  FIndexManager->InsertRecord(Cursor, Record);
  AfterChange(Cursor, Work);
  Change.Done();
  ShowChangedRecord(Cursor, Record);
  Cursor->MarkFirstPosition(false);
  Cursor->MarkLastPosition(false);
  return true;
}

void TQXLDiskTableData::KeepCountersOf(TQXLCursor* Cursor, const TQXLBaseFieldManager& Source) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  Records(20135);
  PrepareChange(Cursor);
  const std::int32_t SessionID = Cursor->SessionID();
  qxl::TQXLDiskTableChange Change(*this, SessionID, nullptr, nullptr);
  std::optional<TTableWorkGuard> Work(std::in_place, PageState(), SessionID, FTableID);
  // Counters already as high are left as they are stored: nothing is written.
  if (!FFieldManager->KeepCountersOf(Source)) return;
  AfterChange(Cursor, Work);
  Change.Done();
}

bool TQXLDiskTableData::UpdateRecord(TQXLCursor* Cursor, std::uint8_t* Record) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  qxl::TQXLDiskRecordManager& Records = this->Records(20138);
  if (!Record) throw EQXLException(20139, "Nil pointer occured");
  PrepareChange(Cursor);
  const std::int32_t SessionID = Cursor->SessionID();
  qxl::TQXLDiskTableChange Change(*this, SessionID, Cursor, Record);
  std::optional<TTableWorkGuard> Work(std::in_place, PageState(), SessionID, FTableID);
  FIndexManager->UpdateRecord(Cursor, Record, true);
  Blobs().WriteBlobs(SessionID, Record);
  const bool Done = Records.UpdateRecord(SessionID, Record, Cursor->CurrentRecordID());
  FIndexManager->UpdateRecord(Cursor, Record, false);
  if (!Done) return false;
  AfterChange(Cursor, Work);
  Change.Done();
  ShowChangedRecord(Cursor, Record);
  return true;
}

bool TQXLDiskTableData::FindNeighbour(TQXLCursor* Cursor, TQXLPageItemID& Neighbour) {
  const TQXLPageItemID Kept = Cursor->CurrentRecordID();
  std::unique_ptr<TQXLCursorPosition> Position = Cursor->SavePosition();
  // The neighbour is read into a scratch record, not over the one to delete.
  const TQXLOwnedRecord Scratch(*Cursor);
  TQXLScopeExit Restore([Cursor, Kept, &Position] {
    Cursor->RestorePosition(*Position);
    Cursor->SetCurrentRecordID(Kept);
  });
  bool Found = GetRecordBuffer(Cursor, grmNext, Scratch.Get()) == grrOK;
  if (!Found) {
    Cursor->RestorePosition(*Position);
    Found = GetRecordBuffer(Cursor, grmPrior, Scratch.Get()) == grrOK;
  }
  if (Found) Neighbour = Cursor->CurrentRecordID();
  return Found;
}

bool TQXLDiskTableData::DeleteRecord(TQXLCursor* Cursor, std::uint8_t* Record) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  qxl::TQXLDiskRecordManager& Records = this->Records(20137);
  PrepareChange(Cursor);
  const std::int32_t SessionID = Cursor->SessionID();
  std::optional<TTableWorkGuard> Work(std::in_place, PageState(), SessionID, FTableID);
  TQXLPageItemID Neighbour{};
  const bool HasNeighbour = FindNeighbour(Cursor, Neighbour);
  const std::int32_t StateBefore = Records.TableState();
  TQXLPageItemID RecordID = Cursor->CurrentRecordID();
  {
    qxl::TQXLDiskTableChange Change(*this, SessionID, Cursor, Record);
    if (Record) {
      ClearBLOBFieldsInRecordBuffer(Record);
      Blobs().DeleteBlobs(SessionID, Record);
    }
    FIndexManager->DeleteRecord(Cursor, Record);
    if (!Records.DeleteRecord(SessionID, RecordID)) return false;
    AfterChange(Cursor, Work);
    Change.Done();
  }
  if (TQXLRecordBitmap* Bitmap = Cursor->RecordBitmap(); Bitmap && Bitmap->Active()) {
    Bitmap->HideRecord(RecordID);
    // Nothing but this delete changed since the bitmap was built, so it stays valid.
    if (Bitmap->TableState() == StateBefore && !Cursor->IsDistinctApplied())
      Bitmap->SetTableState(Records.TableState());
  }
  Cursor->MarkFirstPosition(!HasNeighbour);
  Cursor->MarkLastPosition(false);
  if (HasNeighbour) Cursor->SetCurrentRecordID(Neighbour);
  return true;
}

}  // namespace qxl
