/*
 * Sets up and runs a memory table. The table is wired to a page manager of its own, with temp
 * files off. CreateTable builds the field, index, constraint and record managers in order. Record
 * numbers, counts and bitmap positions come from the memory record manager, where a record's ID is
 * its position, kept in PageNo. Operations on records take the database lock for their whole run.
 */
#include "engine/storage/memory/QXLMemoryTableData.h"

#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLFormEditorMode.h"
#include "engine/storage/memory/QXLMemoryPageManager.h"
#include "engine/storage/memory/QXLMemoryRecordManager.h"

namespace qxl {

TQXLMemoryTableData::TQXLMemoryTableData(TQXLDatabaseData* aDatabaseData, std::int32_t AllocRecordsBy,
                                         TQXLIndexFactory* IndexFactory)
    : TQXLVolatileTableData(aDatabaseData, IndexFactory),
      FAllocRecordsBy(AllocRecordsBy),
      FMemoryPageManager(std::make_unique<TQXLMemoryPageManager>()) {
  SetPageManager(FMemoryPageManager.get());
  SetDisableTempFiles(true);
}

TQXLMemoryTableData::~TQXLMemoryTableData() { TearDown(); }

TQXLMemoryRecordManager& TQXLMemoryTableData::Records(std::int32_t NilCode) const {
  return RecordsAs<TQXLMemoryRecordManager>(NilCode);
}

void TQXLMemoryTableData::RefuseInTransaction(const TQXLCursor* Cursor, const char* Operation) {
  // Only a cursor whose session is in a transaction is refused; a null cursor or a null session
  // passes.
  if (Cursor && Cursor->Session() && Cursor->Session()->FInTransaction)
    throw EQXLException(20182, "Cannot perform '%s' operation on a database in transaction", {Operation});
}

void TQXLMemoryTableData::CreateRecordManager() {
  // The former manager is freed before the new one is made, so the two are never alive at once.
  FRecordManager.reset();
  FRecordManager = std::make_unique<TQXLMemoryRecordManager>(GetRecordBufferSize(), FAllocRecordsBy);
}

void TQXLMemoryTableData::CreateConstraintManager(TQXLConstraintDefs& ConstraintDefs) {
  for (std::int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    const TQXLConstraintType t = ConstraintDefs.GetDef(i)->ConstraintType;
    // Any other constraint type throws before the former constraint manager is dropped, so a
    // refused definition leaves it in place.
    if (t != ctPK && t != ctUnique && t != ctNotNull && t != ctCheck) throw EQXLException(30040, "Not implemented yet");
  }
  FConstraintManager.reset();
  TQXLTableData::CreateConstraintManager(ConstraintDefs);
}

void TQXLMemoryTableData::CreateTable(TQXLCursor* Cursor, TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                                      TQXLConstraintDefs& ConstraintDefs) {
  if (FieldDefs.Count() == 0 && !FormEditorMode)
    throw EQXLException(10025, "Error creating table - no fields were specified");
  if (Cursor) SetTableName(Cursor->TableName());
  CreateFieldManager(FieldDefs);
  CreateIndexManager(IndexDefs);
  CreateConstraintManager(ConstraintDefs);
  // The record manager is sized by GetRecordBufferSize, so it comes after the field manager.
  // Indexes are built only once records exist and the cursor's record size is set.
  CreateRecordManager();
  if (Cursor) InitCursorRecordSize(Cursor);
  FIndexManager->CreateIndexesByIndexDefs(Cursor);
  ApplyOwnPages(Cursor);
}

void TQXLMemoryTableData::EmptyTable(TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  RefuseInTransaction(Cursor, "EmptyTable");
  // The transaction check has already used the cursor; the base class empties with none.
  TQXLTableData::EmptyTable(nullptr);
  if (!FRecordManager) return;
  auto& records = static_cast<TQXLMemoryRecordManager&>(*FRecordManager);
  // Before the records go, each stored record releases its hold on its BLOB blocks. Positions
  // between first and last that hold no record return null and are skipped.
  if (FFieldManager && FFieldManager->BlobFieldsPresent())
    for (std::int64_t p = records.FirstRecordID(); records.RecordCount() > 0 && p <= records.LastRecordID(); ++p)
      if (const std::uint8_t* stored = records.StoredRecord(p))
        for (void* b : BlobsOf(stored)) FBlobBlocks.ReleaseStoredRef(b);
  // The records are emptied, and page changes applied, as the system session rather than the
  // cursor's session.
  records.Empty(QXLSystemSessionID);
  FMemoryPageManager->ApplyChanges(QXLSystemSessionID);
}

std::int64_t TQXLMemoryTableData::GetRecordBitmapSize(std::int32_t) {
  if (!FRecordManager || FRecordManager->RecordCount() == 0) return 0;
  // With positions starting at 0, a last record ID of 9 gives a bitmap of 10 bits.
  return std::int64_t{static_cast<TQXLMemoryRecordManager&>(*FRecordManager).LastRecordID()} + 1;
}

std::int64_t TQXLMemoryTableData::RecordIDToBitNo(const TQXLPageItemID& RecordID) { return RecordID.PageNo; }

TQXLPageItemID TQXLMemoryTableData::BitNoToRecordID(std::int64_t BitNo) {
  // Only the low 32 bits of BitNo are kept, and the item part is always 0, which matches
  // RecordIDToBitNo reading PageNo alone.
  return TQXLPageItemID{static_cast<std::int32_t>(BitNo & 0xFFFFFFFF), 0};
}

void TQXLMemoryTableData::InternalSetRecNo(TQXLCursor* Cursor, std::int64_t RecNo) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // RecNo counts from 1 and positions from 0. A result of -1 leaves the cursor where it was.
  const std::int64_t p = Records(10074).RecNoToRecordPosition(RecNo - 1);
  if (p != -1) Cursor->SetCurrentRecordID(TQXLPageItemID{static_cast<std::int32_t>(p), 0});
}

std::int64_t TQXLMemoryTableData::InternalGetRecNo(TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  return Records(10033).RecordPositionToRecNo(Cursor->CurrentRecordID().PageNo);
}

std::int64_t TQXLMemoryTableData::InternalGetRecordCount(TQXLCursor*) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  return Records(10009).RecordCount();
}

std::int64_t TQXLMemoryTableData::LastAutoincValue(std::int32_t FieldNo, TQXLBaseSession* Session) {
  // Read from the field manager alone, without the table lock or the record manager.
  return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

}  // namespace qxl
