/*
 * Runs one search plan as a sequence of steps. Seek fixes the start and decides whether the walk
 * keeps its place. A step with a kept place goes through StepIndexRange (an index position from
 * SeekRange, advanced by StepRange) or StepFullScan (the table's record walk or one-at-a-time
 * reads). Any other step goes through StepBySearch, a fresh search of the table using FSearch.
 * Accept and Deliver decide which buffer each record lands in: the caller's target when one is
 * set, otherwise the lazily allocated work buffer. Record and Fields read the last record only on
 * demand, and PlaceHolds tells whether the kept place is still valid after the table may have
 * changed.
 */
#include "engine/core/search/QXLRecordIterator.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/QXLExpression.h"
#include "engine/core/abstract/QXLFieldManager.h"
#include "engine/core/abstract/QXLIndexManager.h"
#include "engine/core/abstract/QXLRecordManager.h"
#include "engine/core/search/QXLExtractedConditions.h"

namespace qxl {

TQXLRecordIterator::TQXLRecordIterator(TQXLTableData& Table, std::unique_ptr<TQXLSearchPlan> Plan,
                                       std::int32_t SessionID)
    : FTable(Table), FPlan(std::move(Plan)), FSessionID(SessionID) {
  FSearch.SessionID = SessionID;
  // FSearch points into the plan owned by FPlan, so it stays valid as long as the iterator does.
  FSearch.Conditions = &FPlan->Conditions;
  FSearch.ScanConditionNo = FPlan->ScanConditionNo;
  FSearch.ScanEndConditionNo = FPlan->ScanEndConditionNo;
  FSearch.CursorIndexID = FPlan->OrderIndexID;
  FWalkForward = FPlan->GoForward;
}

TQXLRecordIterator::~TQXLRecordIterator() = default;

void TQXLRecordIterator::SetFilter(const TQXLFilterRecordEvent* FilterRecord, TQXLCursor* FilterCursor,
                                   void* Dataset) {
  FSearch.FilterRecord = FilterRecord;
  FSearch.FilterCursor = FilterCursor;
  FSearch.Dataset = Dataset;
}

void TQXLRecordIterator::SetBitmap(TQXLRecordBitmap* Bitmap, bool Rebuild, TQXLIndexPositionCache* PositionCache) {
  FSearch.Bitmap = Bitmap;
  FSearch.RebuildBitmap = Rebuild;
  FSearch.PositionCache = PositionCache;
}

void TQXLRecordIterator::Seek(bool Restart, const TQXLPageItemID& From) {
  FRestart = Restart;
  // On a restart From is ignored and the place is empty.
  FRecordID = Restart ? TQXLPageItemID{} : From;
  FScanCache.Position.reset();
  FScanFrom = FRecordID;
  FPosition.reset();
  FEndPosition.reset();
  FHaveRecord = false;
  const TQXLScanStrategy s = FPlan->Strategy;
  TQXLBaseIndexManager* indexes = FTable.IndexManager();
  // A place is kept only when no bitmap is being rebuilt and the walk is either a full scan or an
  // index range over an index that reports WalksRanges; every other plan searches afresh at each
  // step.
  FKeepsPlace = !FSearch.RebuildBitmap &&
                (s == ssFullScan ||
                 (s == ssOrderIndexRange && indexes && indexes->OpenIndex(FPlan->IndexID)->WalksRanges()));
  FTableState = FTable.RecordManager() ? FTable.RecordManager()->TableState() : -1;
}

std::uint8_t* TQXLRecordIterator::Work() {
  if (!FWork) {
    // Allocated once, on first use, and never smaller than one byte.
    const std::int32_t size = std::max<std::int32_t>(FTable.RecordManager()->RecordBufferSize(), 1);
    FWork.reset(QXLMemoryManager().AllocMem(size));
  }
  return static_cast<std::uint8_t*>(FWork.get());
}

bool TQXLRecordIterator::ReadRecord(const TQXLPageItemID& RecordID, std::uint8_t* Buffer) {
  TQXLNavigationInfo nav;
  nav.GetRecordMode = grmCurrent;
  nav.IndexID = -1;
  nav.RecordID = RecordID;
  nav.RecordBuffer = Buffer;
  // Counted before the read, so a record found gone still counts.
  ++FRecordsRead;
  FTable.ReadRecordBuffer(FSessionID, nav, nullptr, FTable.RecordManager()->TableState());
  return nav.GetRecordResult == grrOK;
}

const std::uint8_t* TQXLRecordIterator::Record() {
  if (!FHaveRecord) {
    // After a restart nothing has been found, so the answer is null; otherwise the record is read
    // once and reused until the next step clears FHaveRecord.
    if (FRestart || !ReadRecord(FRecordID, Work())) return nullptr;
    FRecordAt = Work();
    FHaveRecord = true;
  }
  return FRecordAt;
}

const TQXLFieldAccessor* TQXLRecordIterator::Fields() {
  if (FRestart) return nullptr;
  const TQXLFieldDefs& defs = FTable.FieldManager()->FieldDefs();
  if (!FHaveRecord) {
    TQXLBaseRecordManager& records = *FTable.RecordManager();
    // A record not yet in memory is answered from its stored bytes, without building the memory
    // form.
    if (const std::uint8_t* stored = records.ReadStoredRecord(FSessionID, FRecordID)) {
      if (!FStoredFields) FStoredFields = std::make_unique<TQXLFieldAccessor>(defs, records.StoresMemoryForm());
      FStoredFields->Bind(stored);
      return FStoredFields.get();
    }
  }
  const std::uint8_t* record = Record();
  if (!record) return nullptr;
  if (!FMemoryFields) FMemoryFields = std::make_unique<TQXLFieldAccessor>(defs, true);
  FMemoryFields->Bind(record);
  return FMemoryFields.get();
}

void TQXLRecordIterator::TurnTo(bool GoForward) {
  // The plan's bounds stand in the order of its direction: the start of one
  // direction is the end of the other.
  if (FPlan->ScanConditionNo != -1 && FPlan->ScanEndConditionNo != -1) {
    std::swap(FPlan->ScanConditionNo, FPlan->ScanEndConditionNo);
    FSearch.ScanConditionNo = FPlan->ScanConditionNo;
    FSearch.ScanEndConditionNo = FPlan->ScanEndConditionNo;
  }
  FPlan->GoForward = GoForward;
  FWalkForward = GoForward;
  FPosition.reset();
  FEndPosition.reset();
  // Both walk kinds find their place again from the last record given.
  FScanFrom = FRecordID;
}

bool TQXLRecordIterator::Step(bool GoForward) {
  // Cleared first, so Record and Fields never answer with the previous record after a step.
  FHaveRecord = false;
  if (FPlan->Strategy == ssEmpty) return false;
  if (GoForward != FWalkForward) TurnTo(GoForward);
  if (!FKeepsPlace) return StepBySearch(GoForward);
  TQXLExtractedConditions extracted(FPlan->Conditions, FPlan->ScanConditionNo, FPlan->ScanEndConditionNo);
  std::uint8_t* work = Work();
  // Each condition's expression reads the work buffer, which is where Accept and the full scan
  // read the records they test.
  for (std::int32_t i = 0; i < FPlan->Conditions.Count(); ++i)
    if (TQXLBaseExpression* e = FPlan->Conditions.Item(i)->Expression) e->AssignCursorBuffer(work, false);
  const bool found = FPlan->Strategy == ssFullScan ? StepFullScan(GoForward) : StepIndexRange(GoForward);
  FTableState = FTable.RecordManager()->TableState();
  return found;
}

bool TQXLRecordIterator::Accept(const TQXLPageItemID& RecordID) {
  // With nothing left to test the index entry alone qualifies; the record is read only into a
  // target, and without one nothing is read.
  if (!FPlan->HasResidual) {
    if (FTarget) {
      if (!ReadRecord(RecordID, FTarget)) return false;
      FRecordAt = FTarget;
      FHaveRecord = true;
    }
    return true;
  }
  std::uint8_t* work = Work();
  if (!ReadRecord(RecordID, work) || !FTable.RecordMatchesConditions(FSearch, work, RecordID)) return false;
  return Deliver(RecordID);
}

bool TQXLRecordIterator::Deliver(const TQXLPageItemID& RecordID) {
  std::uint8_t* work = Work();
  FRecordAt = work;
  FHaveRecord = true;
  if (!FTarget) return true;
  // A record of BLOB fields may carry what the buffer owns; it is read again
  // into the target instead of copied.
  TQXLBaseFieldManager* fields = FTable.FieldManager();
  // With BLOB fields the record is read a second time, straight into the target; otherwise the
  // record buffer's bytes are copied.
  if (fields && fields->BlobFieldsPresent()) {
    FHaveRecord = ReadRecord(RecordID, FTarget);
    FRecordAt = FTarget;
    return FHaveRecord;
  }
  std::memcpy(FTarget, work, static_cast<std::size_t>(FTable.RecordManager()->RecordBufferSize()));
  FRecordAt = FTarget;
  return true;
}

bool TQXLRecordIterator::StepIndexRange(bool GoForward) {
  TQXLIndex& index = *FTable.IndexManager()->OpenIndex(FPlan->IndexID);
  bool step = true;
  // With no position yet, the range is entered at its start on a restart, or else at the last
  // given record, read again.
  if (!FPosition) {
    const std::uint8_t* current = nullptr;
    if (!FRestart) {
      if (!ReadRecord(FRecordID, Work())) return false;
      current = Work();
    }
    if (!index.SeekRange(FSessionID, FRestart, GoForward, FPlan->StartCondition(), FPlan->EndCondition(), current,
                         FRecordID, FPosition, FEndPosition, FAtCandidate)) {
      FPosition.reset();
      return false;
    }
    // When SeekRange lands on a record that itself qualifies (FAtCandidate), the first StepRange
    // must not move past it.
    step = !FAtCandidate;
  }
  TQXLPageItemID id{};
  // Entries that fail Accept are passed over; each later pass moves on by one entry.
  while (index.StepRange(FSessionID, GoForward, step, *FPosition, FEndPosition.get(), id)) {
    step = true;
    if (!Accept(id)) continue;
    FRecordID = id;
    FRestart = false;
    return true;
  }
  // Past the range: a later step finds its place again from the last record given.
  FPosition.reset();
  return false;
}

bool TQXLRecordIterator::StepFullScan(bool GoForward) {
  TQXLNavigationInfo nav;
  nav.RecordID = FScanFrom;
  // On a restart the walk begins at the first or last record, by direction.
  nav.FirstPosition = FRestart && GoForward;
  nav.LastPosition = FRestart && !GoForward;
  nav.GetRecordMode = GoForward ? grmNext : grmPrior;
  nav.IndexID = FPlan->OrderIndexID;
  std::uint8_t* work = Work();
  nav.RecordBuffer = work;
  const auto accept = [this, work](const TQXLPageItemID& id) {
    ++FRecordsRead;
    // The records passed over fail the plan, so a later step in this
    // direction goes on from the last one read.
    FScanFrom = id;
    return FTable.RecordMatchesConditions(FSearch, work, id) && Deliver(id);
  };
  // The dataset's filter callback is the user's code, which might change the
  // table: each record is then read on its own, as the callback left the table.
  const bool userFilter = FSearch.FilterRecord && *FSearch.FilterRecord;
  // The bulk walk is used only in physical order and with no user filter callback; an order index
  // or a callback reads one record per call, keeping the order index's place in FScanCache.
  if (nav.IndexID == -1 && !userFilter) {
    if (!FTable.WalkRecordBuffers(FSessionID, nav, accept, FWalkMemo)) return false;
  } else {
    while (true) {
      FTable.ReadRecordBuffer(FSessionID, nav, &FScanCache, FTable.RecordManager()->TableState());
      if (nav.GetRecordResult != grrOK) return false;
      if (accept(nav.RecordID)) break;
    }
  }
  FRecordID = nav.RecordID;
  FRestart = false;
  return true;
}

bool TQXLRecordIterator::StepBySearch(bool GoForward) {
  // The table's search is handed the current place, the restart flag and the direction, and finds
  // the next match in one call.
  FSearch.CurrentRecordID = FRecordID;
  FSearch.Restart = FRestart;
  FSearch.GoForward = GoForward;
  FSearch.FoundRecordID = TQXLPageItemID{};
  TQXLExtractedConditions extracted(FPlan->Conditions, FPlan->ScanConditionNo, FPlan->ScanEndConditionNo);
  if (!FTable.FindRecordByScanConditions(FSearch)) return false;
  FRecordID = FSearch.FoundRecordID;
  FRestart = false;
  if (FTarget) {
    if (!ReadRecord(FRecordID, FTarget)) return false;
    FRecordAt = FTarget;
    FHaveRecord = true;
  }
  return true;
}

bool TQXLRecordIterator::PlaceHolds() {
  if (!FKeepsPlace) return false;
  TQXLBaseRecordManager* records = FTable.RecordManager();
  // Any change of the table's state since the last kept step invalidates the place.
  if (!records || records->TableState() != FTableState) return false;
  // A full scan, or an index range with no position, finds its place again from FRecordID, so only
  // the state needs to match.
  if (FPlan->Strategy != ssOrderIndexRange || !FPosition) return true;
  TQXLBaseIndexManager* indexes = FTable.IndexManager();
  if (!indexes || !indexes->IndexDefs().GetIndexDefByObjectId(FPlan->IndexID)) return false;
  // The index definition must still exist, and the index must confirm that its position still
  // stands on the last record given.
  return indexes->OpenIndex(FPlan->IndexID)->PositionHolds(FSessionID, *FPosition, FRecordID);
}

}  // namespace qxl
