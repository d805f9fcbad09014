/*
 * Builds and runs one temporary table. CreateTable assembles the page manager, field, index,
 * constraint and record managers, and the BLOB file, in an order where each part finds what it
 * reads already there. An insert goes through ChangeWhole, which pairs the record append with an
 * undo that removes the record and restores the cursor. Bitmap bits are the record manager's
 * record numbers, and RecNo is that number plus one. Delete and update always report false.
 */
#include "engine/storage/temporary/QXLTemporaryTableData.h"

#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLFieldManager.h"
#include "engine/storage/temporary/QXLTemporaryPageManager.h"
#include "engine/storage/temporary/QXLTemporaryRecordManager.h"
#include "engine/core/abstract/QXLWideText.h"

namespace qxl {

TQXLTemporaryTableData::TQXLTemporaryTableData(TQXLDatabaseData* aDatabaseData, std::int32_t RecordsPerPage,
                                               std::int32_t AllocRecordsBy, TQXLIndexFactory* IndexFactory,
                                               TQXLFreeMemorySource FreeMemory)
    : TQXLVolatileTableData(aDatabaseData, IndexFactory),
      FRecordsPerPage(RecordsPerPage),
      FAllocRecordsBy(AllocRecordsBy),
      FFreeMemory(std::move(FreeMemory)) {}

TQXLTemporaryTableData::~TQXLTemporaryTableData() { TearDown(); }

TQXLTemporaryRecordManager& TQXLTemporaryTableData::Records(std::int32_t NilCode) const {
  return RecordsAs<TQXLTemporaryRecordManager>(NilCode);
}

void TQXLTemporaryTableData::CreateRecordManager() {
  // The old manager is released first, so its cache and spill file are freed before FFreeMemory()
  // is asked how much memory the new one may take.
  FRecordManager.reset();
  const std::int32_t size = GetRecordBufferSize();
  auto records = std::make_unique<TQXLTemporaryRecordManager>(size, FRecordsPerPage, FAllocRecordsBy,
                                                              DisableTempFiles(), FFreeMemory());
  // The fields tell a wide record's used bytes from its values, not its width.
  records->SetRecordUsedBytes([this, size](const std::uint8_t* Record) {
    // Before a field manager exists, trailing zero bytes are found from the record's end.
    if (!FFieldManager) return UsedBytes(Record, static_cast<std::size_t>(size));
    return static_cast<std::size_t>(RecordUsedBytes(FFieldManager->FieldDefs(), Record, size));
  });
  FRecordManager = std::move(records);
}

void TQXLTemporaryTableData::CreateConstraintManager(TQXLConstraintDefs& ConstraintDefs) {
  FConstraintManager.reset();
  TQXLTableData::CreateConstraintManager(ConstraintDefs);
}

void TQXLTemporaryTableData::CreateTable(TQXLCursor* Cursor, TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                                         TQXLConstraintDefs& ConstraintDefs) {
  if (FieldDefs.Count() == 0) throw EQXLException(10132, "Error creating table - no fields were specified");
  if (Cursor) {
    SetTableName(Cursor->TableName());
    // The cursor's temporary-file setting is applied before the page manager, record manager and
    // BLOB file are made, since each of them reads DisableTempFiles().
    SetDisableTempFiles(Cursor->TempFilesDisabled());
  }
  // The indexes of an earlier definition use the pages about to go.
  FIndexManager.reset();
  SetPageManager(nullptr);
  FTemporaryPageManager = std::make_unique<TQXLTemporaryPageManager>(DisableTempFiles(), FFreeMemory());
  SetPageManager(FTemporaryPageManager.get());
  CreateFieldManager(FieldDefs);
  CreateIndexManager(IndexDefs);
  CreateConstraintManager(ConstraintDefs);
  // The record manager comes after the field manager because its used-bytes callback reads the
  // field definitions.
  CreateRecordManager();
  if (Cursor) InitCursorRecordSize(Cursor);
  // CreateBLOBFile needs the field manager to tell whether BLOB fields exist.
  CreateBLOBFile();
  FIndexManager->CreateIndexesByIndexDefs(Cursor);
  ApplyOwnPages(Cursor);
}

void TQXLTemporaryTableData::EmptyTable(TQXLCursor*) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  TQXLTableData::EmptyTable(nullptr);
  if (FRecordManager) FRecordManager->Empty(QXLSystemSessionID);
  if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(QXLSystemSessionID);
}

std::int64_t TQXLTemporaryTableData::GetRecordBitmapSize(std::int32_t) {
  // One bit for each counted record, repeats included.
  return FRecordManager ? FRecordManager->RecordCount() : 0;
}

std::int64_t TQXLTemporaryTableData::RecordIDToBitNo(const TQXLPageItemID& RecordID) {
  return TemporaryRecordNo(RecordID);
}

TQXLPageItemID TQXLTemporaryTableData::BitNoToRecordID(std::int64_t BitNo) { return TemporaryRecordID(BitNo); }

bool TQXLTemporaryTableData::InsertRecord(TQXLCursor*& Cursor, std::uint8_t* Record) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  TQXLTemporaryRecordManager& records = Records(10134);
  if (!Record) throw EQXLException(10135, "Nil pointer occured");
  // The cursor's position is saved so that the undo can put it back.
  const TQXLPageItemID before = Cursor->CurrentRecordID();
  const bool done = ChangeWhole(Cursor, [&](const TUndo& undo) {
    TQXLPageItemID id{};
    if (!records.AddRecord(Cursor->SessionID(), Record, id)) return false;
    undo([&records, Cursor, before] {
      records.RemoveLastRecord();
      Cursor->SetCurrentRecordID(before);
    });
    Cursor->SetCurrentRecordID(id);
    // Whether the record belongs to a restricted view is for the search to
    // judge: the bitmap's table state now lags, so the next search rebuilds it.
    FIndexManager->InsertRecord(Cursor, Record);
    return true;
  });
  if (!done) return false;
  // Once the insert has held, the cursor is neither before the first record nor after the last.
  Cursor->MarkFirstPosition(false);
  Cursor->MarkLastPosition(false);
  ApplyOwnPages(Cursor);
  return true;
}

bool TQXLTemporaryTableData::RepeatLastRecord(TQXLCursor*, std::int64_t Times) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  TQXLTemporaryRecordManager& records = Records(10134);
  if (FIndexManager && FIndexManager->OpenIndexCount() > 0) return false;
  return records.RepeatLastRecord(Times);
}

bool TQXLTemporaryTableData::DeleteRecord(TQXLCursor*, std::uint8_t*) { return false; }

bool TQXLTemporaryTableData::UpdateRecord(TQXLCursor*, std::uint8_t*) { return false; }

void TQXLTemporaryTableData::InternalSetRecNo(TQXLCursor* Cursor, std::int64_t RecNo) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // Called only so that a table without a record manager raises 10136.
  Records(10136);
  // RecNo is 1-based: RecNo 1 selects record 0, and so do 0 and negative values.
  Cursor->SetCurrentRecordID(TemporaryRecordID(std::max<std::int64_t>(RecNo - 1, 0)));
}

std::int64_t TQXLTemporaryTableData::InternalGetRecNo(TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  Records(10137);
  // The inverse of InternalSetRecNo: record 0 reads as RecNo 1.
  return TemporaryRecordNo(Cursor->CurrentRecordID()) + 1;
}

std::int64_t TQXLTemporaryTableData::InternalGetRecordCount(TQXLCursor*) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  return Records(10133).RecordCount();
}

}  // namespace qxl
