// Moving a cursor through a table: reads in physical or index order, the
// restricted view through the search and the record bitmap, Locate and
// FindKey, counts and record numbers of the view.
#include <algorithm>
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/containers/QXLOwnedBlock.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLRecordBitmap.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"

namespace qxl {

// Serves a cursor's navigation requests against one table. Plain moves go to the index manager
// when the cursor has an index and is moving, and otherwise to the record manager by record ID.
// When the cursor reports a restricted view, moves instead search that view, through FindRecord
// with the cursor's record bitmap or through WalkView, and then read the record found. The bitmap
// is rebuilt when stale and gives the counts and record numbers of a restricted view, keyed by
// record ID without an index and by index position with one. Locate and FindKey save the cursor
// position and restore it unless they succeed.
void TQXLTableData::ReadRecordBuffer(std::int32_t SessionID, TQXLNavigationInfo& NavigationInfo,
                                     TQXLIndexPositionCache* IndexPositionCache, std::int32_t TableState) {
  if (!FRecordManager) throw EQXLException(10015, "Nil pointer occured");
  if (!FIndexManager) throw EQXLException(10380, "Nil pointer occured");
  if (!NavigationInfo.RecordBuffer) throw EQXLException(10016, "Nil pointer occured");
  // A grmCurrent read always goes to the record manager by record ID, index or not; only moves use
  // index order.
  if (NavigationInfo.IndexID != -1 && NavigationInfo.GetRecordMode != grmCurrent)
    FIndexManager->GetRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
  else
    FRecordManager->GetRecordBuffer(SessionID, NavigationInfo);
}

// Hands a visitor-driven walk to the record manager with the caller's Memo, and passes its result
// through unchanged.
bool TQXLTableData::WalkRecordBuffers(std::int32_t SessionID, TQXLNavigationInfo& NavigationInfo,
                                      const TQXLRecordVisit& Visit, TQXLRecordWalkMemo& Memo) {
  if (!FRecordManager) throw EQXLException(10015, "Nil pointer occured");
  if (!FIndexManager) throw EQXLException(10380, "Nil pointer occured");
  if (!NavigationInfo.RecordBuffer) throw EQXLException(10016, "Nil pointer occured");
  return FRecordManager->WalkRecords(SessionID, NavigationInfo, Visit, Memo);
}

bool TQXLTableData::FindRecordInBitmap(std::int32_t SessionID, bool Restart, bool GoForward,
                                       const TQXLPageItemID& CurrentRecordID, TQXLPageItemID& FoundRecordID,
                                       TQXLRecordBitmap& Bitmap, std::int32_t IndexID) {
  // A bitmap keyed by record ID is searched directly; an index-based one is keyed by index
  // position, so IDs are converted going in and coming out.
  if (!Bitmap.IndexBased()) return Bitmap.FindRecord(Restart, GoForward, CurrentRecordID, FoundRecordID);
  TQXLIndex& index = ConditionIndex(IndexID, 20058);
  std::unique_ptr<TQXLIndexPosition> current = index.CreateIndexPosition();
  std::unique_ptr<TQXLIndexPosition> found = index.CreateIndexPosition();
  // On restart the search begins at an end and needs no current position; otherwise an unreadable
  // current record makes the search return false.
  if (!Restart && !RecordIDToIndexPosition(SessionID, IndexID, CurrentRecordID, *current)) return false;
  if (!Bitmap.FindRecord(Restart, GoForward, Restart ? nullptr : current.get(), *found, IndexID)) return false;
  IndexPositionToRecordID(SessionID, IndexID, *found, FoundRecordID);
  return true;
}

bool TQXLTableData::RecordIDToIndexPosition(std::int32_t SessionID, std::int32_t IndexID,
                                            const TQXLPageItemID& RecordID, TQXLIndexPosition& IndexPos) {
  // At least one byte is requested, even when the record buffer size is zero.
  TQXLOwnedBlock buffer(QXLMemoryManager().AllocMem(std::max<std::int32_t>(FRecordManager->RecordBufferSize(), 1)));
  auto* bytes = static_cast<std::uint8_t*>(buffer.get());
  if (!ReadRecordByID(SessionID, RecordID, bytes)) return false;
  // The record's bytes supply the key fields the index needs to place it.
  return ConditionIndex(IndexID, 20058).GetIndexPosition(SessionID, RecordID, bytes, IndexPos);
}

void TQXLTableData::IndexPositionToRecordID(std::int32_t SessionID, std::int32_t IndexID,
                                            const TQXLIndexPosition& IndexPos, TQXLPageItemID& RecordID) {
  ConditionIndex(IndexID, 20058).GetRecordIDByIndexPosition(SessionID, IndexPos, RecordID);
}

void TQXLTableData::ResetRecordBitmap(TQXLRecordBitmap& Bitmap, std::int32_t IndexID) {
  Bitmap.Clear();
  // The bitmap records the table state it was built for; -1 is used when there is no record
  // manager.
  Bitmap.SetTableState(FRecordManager ? FRecordManager->TableState() : -1);
  Bitmap.SetIndexBased(IndexID != -1);
}

void TQXLTableData::RefreshRecordBitmap(TQXLCursor* Cursor) {
  TQXLRecordBitmap* bitmap = Cursor->RecordBitmap();
  if (!bitmap) return;
  // An active bitmap is rebuilt only when outdated, and an inactive one only for a restricted
  // view, so unrestricted cursors never build one.
  if (bitmap->Active() ? bitmap->Outdated() : Cursor->IsViewRestricted()) RebuildRecordBitmap(Cursor);
}

void TQXLTableData::RebuildRecordBitmap(TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  TQXLRecordBitmap* bitmap = Cursor->RecordBitmap();
  if (!bitmap) return;
  bitmap->Clear();
  bitmap->SetSize(GetRecordBitmapSize(Cursor->SessionID()));
  // An empty table returns here with the bitmap cleared and sized.
  if (!FRecordManager || FRecordManager->RecordCount() == 0) return;
  // The walk must not overwrite the record the cursor shows.
  const std::unique_ptr<TQXLCursorPosition> saved = Cursor->SavePosition();
  TQXLScopeExit position([Cursor, &saved] { Cursor->RestorePosition(*saved); });
  // Together with restart, standing before the first record makes the forward search cover the
  // whole table; the saved position undoes these marks on exit.
  Cursor->MarkFirstPosition(true);
  Cursor->MarkLastPosition(false);
  FindRecord(Cursor, nullptr, nullptr, true, true, nullptr, bitmap, true);
}

bool TQXLTableData::IsCurrentRecordInRange(TQXLCursor* Cursor, std::uint8_t* Record) {
  if (!Cursor->IsRangeApplied()) return true;
  TQXLIndex& index = ConditionIndex(Cursor->IndexID(), 20058);
  const TQXLCursorRange& range = Cursor->Range();
  if (range.StartBuffer) {
    const std::int32_t cmp =
        index.CompareRecordBuffersByIndex(Record, range.StartBuffer, range.StartKeyFieldCount);
    // An exclusive start rejects a record equal to it: with a start key of 10, a record keyed 10
    // compares 0 and fails, while an inclusive start keeps it and drops only keys below 10.
    if (range.StartExclusive ? cmp <= 0 : cmp < 0) return false;
  }
  if (range.EndBuffer) {
    const std::int32_t cmp =
        index.CompareRecordBuffersByIndex(Record, range.EndBuffer, range.EndKeyFieldCount);
    // The end test mirrors the start, so an exclusive end of 20 drops 20 itself; a null end buffer
    // leaves the range open above.
    if (range.EndExclusive ? cmp >= 0 : cmp > 0) return false;
  }
  return IsExpressionTrue(range.RowCheck.get(), Record);
}

bool TQXLTableData::IsExpressionTrue(TQXLBaseExpression* Expression, std::uint8_t* RecordBuffer) {
  // A null expression counts as true, so an absent filter never hides a record.
  if (!Expression) return true;
  Expression->AssignCursorBuffer(RecordBuffer, false);
  return Expression->GetResult();
}

bool TQXLTableData::IsCurrentRecordVisible(TQXLCursor* Cursor, std::uint8_t* Record) {
  // The tests stop at the first failure, so the filter event is called only for records that
  // passed the range and both filters.
  return IsCurrentRecordInRange(Cursor, Record) && IsExpressionTrue(Cursor->FilterExpression(), Record) &&
         IsExpressionTrue(Cursor->SQLFilterExpression(), Record) &&
         (!Cursor->FilterRecordEvent() || Cursor->FilterRecordEvent()(Record, Cursor->FilterDataset()));
}

TQXLGetRecordResult TQXLTableData::InternalGetRecordBuffer(TQXLCursor* Cursor, TQXLGetRecordMode GetRecordMode,
                                                           bool RebuildBitmap, std::uint8_t* Record) {
  const std::int32_t session = Cursor->SessionID();
  // Restricted moves search the view; grmCurrent and every move in an unrestricted view take the
  // plain path below.
  if (GetRecordMode != grmCurrent && Cursor->IsViewRestricted()) {
    const bool forward = GetRecordMode == grmNext;
    const TQXLGetRecordResult end = forward ? grrEOF : grrBOF;
    // Before the first record nothing lies behind, after the last nothing ahead.
    if ((forward && Cursor->AtLastPosition()) || (!forward && Cursor->AtFirstPosition())) return end;
    TQXLPageItemID found{};
    // A forward restart can only come from the first position and a backward one only from the
    // last, because the other cases returned above.
    const bool restart = Cursor->AtFirstPosition() || Cursor->AtLastPosition();
    bool read = false;
    if (RebuildBitmap) {
      if (!FindRecord(Cursor, nullptr, nullptr, restart, forward, &found, Cursor->RecordBitmap(), true))
        return end;
    } else {
      std::lock_guard guard(FDatabaseData->CriticalSection());
      if (!WalkView(Cursor, restart, forward, found, read, Record)) return end;
    }
    // When WalkView reports the record read, the cursor just moves onto it.
    if (read) {
      Cursor->SetCurrentRecordID(found);
      Cursor->MarkFirstPosition(false);
      Cursor->MarkLastPosition(false);
      return grrOK;
    }
    TQXLNavigationInfo nav;
    nav.RecordID = found;
    nav.RecordBuffer = Record;
    // The cursor moves only if reading the found record succeeds, so a failed read leaves it where
    // it was.
    ReadRecordBuffer(session, nav, nullptr, FRecordManager->TableState());
    if (nav.GetRecordResult == grrOK) {
      Cursor->SetCurrentRecordID(found);
      Cursor->MarkFirstPosition(false);
      Cursor->MarkLastPosition(false);
    }
    return nav.GetRecordResult;
  }
  TQXLNavigationInfo nav;
  nav.GetRecordMode = GetRecordMode;
  nav.IndexID = Cursor->IndexID();
  nav.RecordID = Cursor->CurrentRecordID();
  nav.RecordBuffer = Record;
  nav.FirstPosition = Cursor->AtFirstPosition();
  nav.LastPosition = Cursor->AtLastPosition();
  ReadRecordBuffer(session, nav, Cursor->IndexPositionCache(), FRecordManager->TableState());
  // In a restricted view only grmCurrent reaches here; a current record that fails the view gives
  // grrError and leaves the cursor untouched.
  if (nav.GetRecordResult == grrOK && Cursor->IsViewRestricted() && !IsCurrentRecordVisible(Cursor, Record))
    return grrError;
  // Record ID and both end flags are copied back from the manager whatever the result.
  Cursor->SetCurrentRecordID(nav.RecordID);
  Cursor->MarkFirstPosition(nav.FirstPosition);
  Cursor->MarkLastPosition(nav.LastPosition);
  return nav.GetRecordResult;
}

TQXLGetRecordResult TQXLTableData::GetRecordBuffer(TQXLCursor* Cursor, TQXLGetRecordMode GetRecordMode,
                                                   std::uint8_t* Record) {
  // An empty or absent record manager answers grrEOF for every mode, grmCurrent included.
  if (!FRecordManager || FRecordManager->RecordCount() == 0) return grrEOF;
  // From either end there is no current key to skip past, so distinct handling applies only to
  // moves from a record.
  const bool distinct = Cursor->IsDistinctApplied() && GetRecordMode != grmCurrent && !Cursor->AtFirstPosition() &&
                        !Cursor->AtLastPosition();
  if (!distinct) return InternalGetRecordBuffer(Cursor, GetRecordMode, false, Record);
  // The current record's key bounds the search so that its repeats are skipped.
  Cursor->SetDistinctRecordBuffer(Cursor->AllocateRecordBuffer());
  // The field is cleared before the buffer is freed, on return or exception, so the cursor never
  // points at freed memory.
  TQXLScopeExit release([Cursor] {
    std::uint8_t* buffer = Cursor->DistinctRecordBuffer();
    Cursor->SetDistinctRecordBuffer(nullptr);
    Cursor->FreeRecordBuffer(buffer);
  });
  // Without the current record's key there is nothing to compare, so the move fails with grrError.
  if (!ReadRecordByID(Cursor->SessionID(), Cursor->CurrentRecordID(), Cursor->DistinctRecordBuffer())) return grrError;
  return InternalGetRecordBuffer(Cursor, GetRecordMode, false, Record);
}

bool TQXLTableData::Locate(TQXLCursor* Cursor, TQXLBaseExpression* SearchExpression, std::uint8_t* Record) {
  if (!SearchExpression) throw EQXLException(10272, "Nil pointer occured");
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // The cursor goes back where it stood unless the search finds a record.
  const std::unique_ptr<TQXLCursorPosition> saved = Cursor->SavePosition();
  TQXLScopeExit position([Cursor, &saved] { Cursor->RestorePosition(*saved); });
  TQXLPageItemID found{};
  // The scan restarts and runs forward, so the first match found from the start wins.
  if (!FindRecord(Cursor, SearchExpression, nullptr, true, true, &found, nullptr, false)) return false;
  Cursor->MarkFirstPosition(false);
  Cursor->MarkLastPosition(false);
  Cursor->SetCurrentRecordID(found);
  GetRecordBuffer(Cursor, grmCurrent, Record);
  position.Dismiss();
  return true;
}

bool TQXLTableData::FindKey(TQXLCursor* Cursor, TQXLSearchCondition SearchCondition) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  const std::unique_ptr<TQXLCursorPosition> saved = Cursor->SavePosition();
  TQXLScopeExit position([Cursor, &saved] { Cursor->RestorePosition(*saved); });
  // Unlike Locate, a successful key search moves the cursor but fills no record buffer.
  TQXLScanSearchCondition key(true);
  key.KeyRecordBuffer = Cursor->KeyBuffer();
  key.KeyFieldCount = Cursor->KeyFieldCount();
  key.KeyRecordBufferSize = Cursor->Layout().KeyBufferSize;
  key.Condition = SearchCondition;
  key.IndexID = Cursor->IndexID();
  TQXLPageItemID found{};
  if (!FindRecord(Cursor, nullptr, &key, true, true, &found, nullptr, false)) return false;
  Cursor->MarkFirstPosition(false);
  Cursor->MarkLastPosition(false);
  Cursor->SetCurrentRecordID(found);
  position.Dismiss();
  return true;
}

std::int64_t TQXLTableData::GetRecordCount(TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // Unrestricted cursors, and restricted ones without a bitmap, count through
  // InternalGetRecordCount.
  if (!Cursor->IsViewRestricted() || !Cursor->RecordBitmap()) return InternalGetRecordCount(Cursor);
  RefreshRecordBitmap(Cursor);
  return Cursor->RecordBitmap()->GetRecordCount();
}

void TQXLTableData::SetRecNo(TQXLCursor* Cursor, std::int64_t RecNo) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // Already inside the engine's read of the table.
  const std::int64_t count = TQXLTableData::GetRecordCount(Cursor);
  if (count == 0) return;
  // With 50 records, 0 becomes 1 and 80 becomes 50; an empty view leaves the cursor where it was.
  RecNo = std::clamp<std::int64_t>(RecNo, 1, count);
  Cursor->MarkFirstPosition(false);
  Cursor->MarkLastPosition(false);
  const bool restricted = Cursor->IsViewRestricted() && Cursor->RecordBitmap();
  const std::int32_t indexID = Cursor->IndexID();
  if (indexID == -1) {
    if (restricted)
      Cursor->SetCurrentRecordID(Cursor->RecordBitmap()->GetRecordIDByRecNo(RecNo));
    else
      InternalSetRecNo(Cursor, RecNo);
    return;
  }
  TQXLIndex& index = ConditionIndex(indexID, 20058);
  if (!restricted) {
    Cursor->SetCurrentRecordID(index.GetRecordIDByRecNo(Cursor->SessionID(), RecNo));
    return;
  }
  std::unique_ptr<TQXLIndexPosition> position = index.CreateIndexPosition();
  // An index-based bitmap numbers records by index position, which is then turned into a record
  // ID.
  Cursor->RecordBitmap()->GetIndexPosByRecNo(indexID, RecNo, *position);
  TQXLPageItemID id = Cursor->CurrentRecordID();
  IndexPositionToRecordID(Cursor->SessionID(), indexID, *position, id);
  Cursor->SetCurrentRecordID(id);
}

std::int64_t TQXLTableData::GetRecNo(TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // -1 means there is no record number: the cursor is before the first or after the last record,
  // or the view is empty.
  if (Cursor->AtFirstPosition() || Cursor->AtLastPosition() || TQXLTableData::GetRecordCount(Cursor) == 0) return -1;
  RefreshRecordBitmap(Cursor);
  const bool restricted = Cursor->IsViewRestricted() && Cursor->RecordBitmap();
  const std::int32_t indexID = Cursor->IndexID();
  if (indexID == -1)
    return restricted ? Cursor->RecordBitmap()->GetRecNoByRecordID(Cursor->CurrentRecordID()) : InternalGetRecNo(Cursor);
  // The buffer fits either size the table reports and is never zero bytes.
  const std::int32_t size = std::max({GetRecordBufferSize(), FRecordManager->RecordBufferSize(), 1});
  TQXLOwnedBlock buffer(QXLMemoryManager().AllocMem(size));
  auto* bytes = static_cast<std::uint8_t*>(buffer.get());
  if (!ReadRecordByID(Cursor->SessionID(), Cursor->CurrentRecordID(), bytes)) return -1;
  TQXLIndex& index = ConditionIndex(indexID, 20058);
  if (!restricted) return index.GetRecNoByRecordID(Cursor->SessionID(), Cursor->CurrentRecordID(), bytes);
  std::unique_ptr<TQXLIndexPosition> position = index.CreateIndexPosition();
  // The record is read again to find its index position; an unreadable record yields -1 here too.
  if (!RecordIDToIndexPosition(Cursor->SessionID(), indexID, Cursor->CurrentRecordID(), *position)) return -1;
  return Cursor->RecordBitmap()->GetRecNoByIndexPos(indexID, *position);
}

}  // namespace qxl
