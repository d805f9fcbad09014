/*
 * Takes a snapshot of one disk table change and either keeps it or puts it back. The constructor
 * copies the table state, the counter bytes, and the cursor's record, record ID and BLOB caches.
 * It then opens a page savepoint for the database pages and, if present, for the temporary pages.
 * Done releases both savepoints; without Done, the destructor calls PutBack, which destroys the
 * savepoints and then writes the copies back.
 */
#include "engine/storage/disk/QXLDiskTableChange.h"

#include <cstring>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/temporary/QXLTemporaryPageManager.h"

namespace qxl {

TQXLDiskTableChange::TQXLDiskTableChange(TQXLDiskTableData& Table, std::int32_t SessionID, TQXLCursor* Cursor,
                                         std::uint8_t* Record)
    : FTable(Table),
      FCursor(Cursor),
      FRecord(Record),
      FSessionID(SessionID),
      FLastUsedTableState(Table.FLastUsedTableState) {
  // Counters are copied only when both managers exist; an empty copy leaves the counters untouched
  // in PutBack.
  if (Table.FRecordManager && Table.FFieldManager) FCounters = Table.MostUpdatedBytes();
  if (Cursor && Record) {
    const auto Size = static_cast<std::size_t>(Table.GetRecordBufferSize());
    FRecordBuffer.assign(Record, Record + Size);
    FRecordID = Cursor->CurrentRecordID();
    if (Table.FBlobManager) FBlobCaches = Table.FBlobManager->SnapshotModifiedCaches(Record);
  }
  // The database savepoint comes before the temporary one, and PutBack destroys them in reverse
  // order.
  FPages.emplace(Table.DiskPageManager(), SessionID);
  if (Table.FTemporaryPageManager) FTemporaryPages.emplace(*Table.FTemporaryPageManager, SessionID);
}

TQXLDiskTableChange::~TQXLDiskTableChange() {
  // The step's own error is the one to report.
  if (!FDone) QXLRunQuietly([this] { PutBack(); });
}

void TQXLDiskTableChange::Done() {
  // Set before the releases, so a throwing Release still keeps the destructor from putting
  // anything back.
  FDone = true;
  if (FTemporaryPages) FTemporaryPages->Release();
  if (FPages) FPages->Release();
}

void TQXLDiskTableChange::PutBack() {
  // The savepoints go first (the temporary one was taken last), then what
  // lives outside the pages.
  FTemporaryPages.reset();
  FPages.reset();
  FTable.FLastUsedTableState = FLastUsedTableState;
  if (!FCounters.empty() && FTable.FRecordManager && FTable.FFieldManager) FTable.SetMostUpdatedBytes(FCounters);
  // An empty buffer means the constructor had no cursor or record, so nothing is written back.
  if (FCursor && FRecord && !FRecordBuffer.empty()) {
    std::memcpy(FRecord, FRecordBuffer.data(), FRecordBuffer.size());
    FCursor->SetCurrentRecordID(FRecordID);
    if (FTable.FBlobManager) FTable.FBlobManager->RestoreCaches(FBlobCaches);
  }
}

}  // namespace qxl
