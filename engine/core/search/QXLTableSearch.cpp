// The record search of a table: one plan of scan conditions, then one of four
// walks (the whole table, the cursor's own index range, an index range in
// physical order, another index's range in the cursor's order), each testing
// what the chosen range leaves open and filling the cursor's bitmap on request.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/containers/QXLOwnedBlock.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/search/QXLCursorWalk.h"
#include "engine/core/search/QXLExtractedConditions.h"
#include "engine/core/search/QXLRecordIterator.h"
#include "engine/core/search/QXLSearchPlanner.h"
#include "engine/core/abstract/QXLRecordBitmap.h"
#include "engine/core/abstract/QXLTableData.h"

namespace qxl {

namespace {

// A record-sized work buffer of the engine memory manager.
class TWorkBuffer {
public:
  // Asks for at least one byte, so a record buffer size of zero still yields a block.
  explicit TWorkBuffer(std::int32_t Size)
      : FBlock(QXLMemoryManager().AllocMem(std::max<std::int32_t>(Size, 1))) {}
  std::uint8_t* Get() const { return static_cast<std::uint8_t*>(FBlock.get()); }

private:
  TQXLOwnedBlock FBlock;
};

// An index's search state, freed on every way out.
class TSearchInfo {
public:
  // Creates the index's search state on construction and gives it back to the same index on
  // destruction, so a throw mid-search, such as NoIndexPosition, still frees it. Copying is
  // deleted so the state is freed once.
  explicit TSearchInfo(TQXLIndex& Index) : FIndex(Index), FInfo(Index.CreateSearchInfo()) {}
  ~TSearchInfo() { FIndex.FreeSearchInfo(FInfo); }
  TSearchInfo(const TSearchInfo&) = delete;
  TSearchInfo& operator=(const TSearchInfo&) = delete;
  void* Get() const { return FInfo; }

private:
  TQXLIndex& FIndex;
  void* FInfo;
};

// Points each expression condition at Buffer, so evaluating it reads whatever record was last read
// into that buffer. Each walk reads its records into the buffer it bound.
void BindExpressions(const TQXLScanSearchConditionArray& Conditions, std::uint8_t* Buffer) {
  for (std::int32_t i = 0; i < Conditions.Count(); ++i)
    if (TQXLBaseExpression* e = Conditions.Item(i)->Expression) e->AssignCursorBuffer(Buffer, false);
}

// Whether a found record lies beyond the reference in the walk's direction.
bool IsAhead(std::int32_t Cmp, bool GoForward) { return GoForward ? Cmp > 0 : Cmp < 0; }

// Throws with the record's page and item numbers. It never returns, so callers use it as the
// failing branch of a check.
[[noreturn]] void NoIndexPosition(std::int32_t Code, std::int32_t IndexID, const TQXLPageItemID& RecordID) {
  const std::int32_t page = RecordID.PageNo;
  const std::int32_t item = RecordID.PageItemNo;
  throw EQXLException(Code, "Cannot find record position in index %d, RecordID = %d %d", {IndexID, page, item});
}

}  // namespace

// Finds the next or prior record that meets the search expression, the key condition and the
// cursor's restrictions, holding the database's critical section throughout. An active bitmap
// answers from its marks. Otherwise a plan is made and walked by a record iterator, which can also
// fill the bitmap. FoundRecordID is written only when a record is found.
bool TQXLTableData::FindRecord(TQXLCursor* Cursor, TQXLBaseExpression* SearchExpression,
                               const TQXLScanSearchCondition* KeyCondition, bool Restart, bool GoForward,
                               TQXLPageItemID* FoundRecordID, TQXLRecordBitmap* Bitmap, bool RebuildBitmap) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // A missing or empty table has nothing to find, and the bitmap is left untouched.
  if (!FRecordManager || FRecordManager->RecordCount() == 0) return false;
  // A rebuild, or a stale bitmap, starts from a cleared bitmap in the cursor's index order.
  if (Bitmap && (RebuildBitmap || Bitmap->Outdated())) ResetRecordBitmap(*Bitmap, Cursor->IndexID());
  bool found = false;
  TQXLPageItemID id{};
  if (Bitmap && Bitmap->Active())
    found = FindRecordInBitmap(Cursor->SessionID(), Restart, GoForward, Cursor->CurrentRecordID(), id, *Bitmap,
                               Cursor->IndexID());
  else {
    TQXLRecordIterator walk(*this,
                            TQXLSearchPlanner(*this).Plan(Cursor, SearchExpression, KeyCondition, Restart, GoForward),
                            Cursor->SessionID());
    walk.SetFilter(&Cursor->FilterRecordEvent(), Cursor, Cursor->FilterDataset());
    walk.SetBitmap(Bitmap, RebuildBitmap, Cursor->IndexPositionCache());
    walk.Seek(Restart, Cursor->CurrentRecordID());
    found = GoForward ? walk.Next() : walk.Prior();
    id = walk.RecordID();
    // A rebuilt bitmap is switched on only after the walk that filled it.
    if (RebuildBitmap && Bitmap) Bitmap->SetActive(true);
    // Distinct is applied only after a restart, and only when the bitmap is active and the cursor
    // distinct.
    if (Restart) ApplyDistinctAfterRestart(Cursor);
  }
  if (found && FoundRecordID) *FoundRecordID = id;
  return found;
}

// Steps a cursor's view one record, reading it into Record and reporting the read through Read.
// The previous step's walk is kept in the cursor and reused while it fits, so steps in a row do
// not plan and seek again. An active bitmap answers instead and drops any kept walk.
bool TQXLTableData::WalkView(TQXLCursor* Cursor, bool Restart, bool GoForward, TQXLPageItemID& Found, bool& Read,
                             std::uint8_t* Record) {
  Read = false;
  if (!FRecordManager || FRecordManager->RecordCount() == 0) return false;
  TQXLRecordBitmap* bitmap = Cursor->RecordBitmap();
  if (bitmap && bitmap->Outdated()) ResetRecordBitmap(*bitmap, Cursor->IndexID());
  if (bitmap && bitmap->Active()) {
    Cursor->FWalk.reset();
    return FindRecordInBitmap(Cursor->SessionID(), Restart, GoForward, Cursor->CurrentRecordID(), Found, *bitmap,
                              Cursor->IndexID());
  }
  // The walk is taken out of the cursor for the step. A walk that does not fit, or cannot be kept,
  // is not left in the cursor.
  std::shared_ptr<TQXLCursorWalk> walk = std::move(Cursor->FWalk);
  // A restart, a missing walk or one that no longer fits is replaced by a fresh plan with no
  // search expression or key condition, so only the cursor's own restrictions apply.
  if (Restart || !walk || !walk->Fits(*this, *Cursor)) {
    walk.reset();
    auto iterator = std::make_unique<TQXLRecordIterator>(
        *this, TQXLSearchPlanner(*this).Plan(Cursor, nullptr, nullptr, Restart, GoForward), Cursor->SessionID());
    iterator->SetFilter(&Cursor->FilterRecordEvent(), Cursor, Cursor->FilterDataset());
    iterator->SetBitmap(bitmap, false, Cursor->IndexPositionCache());
    iterator->Seek(Restart, Cursor->CurrentRecordID());
    walk = std::make_shared<TQXLCursorWalk>(*this, *Cursor, std::move(iterator));
  }
  TQXLRecordIterator& iterator = walk->Iterator();
  // Record is lent to the iterator for this one step and taken back right after, so a kept walk
  // never holds the caller's buffer past the call.
  iterator.SetRecordBuffer(Record);
  const bool found = GoForward ? iterator.Next() : iterator.Prior();
  iterator.SetRecordBuffer(nullptr);
  if (found) {
    Found = iterator.RecordID();
    Read = true;
  }
  if (Restart) ApplyDistinctAfterRestart(Cursor);
  // Only a walk that keeps its place saves anything by being kept.
  if (iterator.KeepsPlace() && TQXLCursorWalk::CanKeep(*Cursor)) Cursor->FWalk = std::move(walk);
  return found;
}

void TQXLTableData::ApplyDistinctAfterRestart(TQXLCursor* Cursor) {
  TQXLRecordBitmap* bitmap = Cursor->RecordBitmap();
  if (!bitmap || !bitmap->Active() || !Cursor->IsDistinctApplied()) return;
  ConditionIndex(Cursor->IndexID(), 20058)
      .ApplyDistinctToRecordBitmap(Cursor->SessionID(), *bitmap, Cursor->DistinctFieldCount());
}

// Runs the walk the chosen bounds call for. No start bound walks the whole table. Otherwise the
// cursor having no index, its own index or another index picks one of the three range walks, the
// same tests TQXLSearchPlanner::Plan uses to name a strategy.
bool TQXLTableData::FindRecordByScanConditions(TQXLRecordSearch& Search) {
  const std::int32_t count = Search.Conditions->Count();
  const std::int32_t no = Search.ScanConditionNo;
  if (no == -1) return FindRecordByFullScan(Search);
  // Condition numbers outside the array are refused before any is used.
  if (no < -1 || no >= count || Search.ScanEndConditionNo < -1 || Search.ScanEndConditionNo >= count)
    throw EQXLException(10382, "Invalid condition number = %d, count = %d", {no, count});
  if (Search.CursorIndexID == -1) return FindRecordByIndexRangeInPhysicalOrder(Search);
  if (Search.Conditions->Item(no)->IndexID == Search.CursorIndexID) return FindRecordByCursorIndexRange(Search);
  return FindRecordByOtherIndexRange(Search);
}

// Marks by record ID, for bitmaps not kept in an index's order.
void TQXLTableData::ShowFound(TQXLRecordSearch& Search, const TQXLPageItemID& RecordID) {
  if (Search.Bitmap) Search.Bitmap->ShowRecord(RecordID);
}

// Reads the record at RecordID in no index order; the result is whether the read returned grrOK.
bool TQXLTableData::ReadRecordByID(std::int32_t SessionID, const TQXLPageItemID& RecordID,
                                   std::uint8_t* RecordBuffer) {
  TQXLNavigationInfo nav;
  nav.GetRecordMode = grmCurrent;
  nav.IndexID = -1;
  nav.RecordID = RecordID;
  nav.RecordBuffer = RecordBuffer;
  ReadRecordBuffer(SessionID, nav, nullptr, FRecordManager ? FRecordManager->TableState() : 0);
  return nav.GetRecordResult == grrOK;
}

// Walks every record from the cursor's place, or from an end on restart, in the cursor's index
// order or physically, and tests each one against every condition. It stops at the first match
// unless the bitmap is being rebuilt. A rebuild marks every match and ends on the read that fails,
// so it returns false.
bool TQXLTableData::FindRecordByFullScan(TQXLRecordSearch& Search) {
  TWorkBuffer buffer(FRecordManager->RecordBufferSize());
  BindExpressions(*Search.Conditions, buffer.Get());
  TQXLNavigationInfo nav;
  nav.RecordID = Search.CurrentRecordID;
  nav.FirstPosition = Search.Restart && Search.GoForward;
  nav.LastPosition = Search.Restart && !Search.GoForward;
  nav.GetRecordMode = Search.GoForward ? grmNext : grmPrior;
  nav.IndexID = Search.CursorIndexID;
  nav.RecordBuffer = buffer.Get();
  TQXLIndexPositionCache cache;
  // A bitmap kept in the cursor's index order needs each match's place in that index, not its
  // record ID.
  const bool byIndex = Search.Bitmap && Search.Bitmap->IndexBased() && Search.CursorIndexID != -1;
  std::unique_ptr<TQXLIndexPosition> position;
  while (true) {
    ReadRecordBuffer(Search.SessionID, nav, &cache, FRecordManager->TableState());
    if (nav.GetRecordResult != grrOK) break;
    const TQXLPageItemID id = nav.RecordID;
    // A record that fails goes round again; nav keeps its ID, so the next read steps past it.
    if (!RecordMatchesConditions(Search, buffer.Get(), id)) continue;
    if (byIndex) {
      TQXLIndex& index = ConditionIndex(Search.CursorIndexID, 20058);
      if (!position) position = index.CreateIndexPosition();
      // The walk's cache holds the place; an index that keeps none is asked.
      const TQXLIndexPosition* at = cache.Position ? cache.Position.get() : position.get();
      if (!cache.Position && !index.GetIndexPosition(Search.SessionID, id, buffer.Get(), *position))
        NoIndexPosition(10432, Search.CursorIndexID, id);
      Search.Bitmap->ShowRecord(Search.CursorIndexID, *at);
    } else
      ShowFound(Search, id);
    if (!Search.RebuildBitmap) break;
  }
  // The result is the last read's success, true only when a match broke the loop.
  Search.FoundRecordID = nav.RecordID;
  return nav.GetRecordResult == grrOK;
}

// Walks the range of the cursor's own index in that index's order, so the first match found is the
// nearest. When nothing beyond the range remains to test, a search going on from a record inside
// the range steps to the index's neighbour instead of searching the index again.
bool TQXLTableData::FindRecordByCursorIndexRange(TQXLRecordSearch& Search) {
  TQXLScanSearchConditionArray& conditions = *Search.Conditions;
  TQXLIndex& index = ConditionIndex(conditions.Item(Search.ScanConditionNo)->IndexID, 20058);
  TWorkBuffer buffer(FRecordManager->RecordBufferSize());
  BindExpressions(conditions, buffer.Get());
  TQXLPageItemID id = Search.CurrentRecordID;
  // Going on from a record needs that record to read back; otherwise nothing is found. Its values,
  // now in buffer, are what CanStepWithinRange tests.
  if (!Search.Restart && !ReadRecordByID(Search.SessionID, id, buffer.Get())) return false;
  TQXLScanSearchCondition* start = conditions.Item(Search.ScanConditionNo);
  TQXLScanSearchCondition* end = Search.ScanEndConditionNo == -1 ? nullptr : conditions.Item(Search.ScanEndConditionNo);
  const bool remaining =
      HasRemainingConditions(conditions, Search.ScanConditionNo, Search.ScanEndConditionNo, Search.FilterRecord);
  if (!remaining && CanStepWithinRange(Search, buffer.Get())) return StepWithinRange(Search, buffer.Get());
  TSearchInfo info(index);
  std::unique_ptr<TQXLIndexPosition> position;
  bool restart = Search.Restart;
  bool found = false;
  // restart holds only for the first FindRecord of a restarted search.
  while ((found = index.FindRecord(Search.SessionID, restart, Search.GoForward, start, end, buffer.Get(), id,
                                   info.Get()))) {
    restart = false;
    // A record is read only when something remains to test; with nothing remaining, every record
    // the range yields matches.
    bool read = remaining && ReadRecordByID(Search.SessionID, id, buffer.Get());
    if (remaining && !(read && RecordMatchesConditions(Search, buffer.Get(), id))) continue;
    // The bitmap is never active here, and whatever activates it resets it
    // first, so only a walk that builds it needs its records placed: for a
    // walk that stops at its first match the placing would cost a read of
    // the record and a descent of the tree for a bit nobody reads.
    if (Search.Bitmap && Search.RebuildBitmap) {
      // The index places a record by its values, which a walk with nothing
      // left to test has not read.
      if (!read) read = ReadRecordByID(Search.SessionID, id, buffer.Get());
      if (!position) position = index.CreateIndexPosition();
      if (!read || !index.GetIndexPosition(Search.SessionID, id, buffer.Get(), *position))
        NoIndexPosition(10432, Search.CursorIndexID, id);
      Search.Bitmap->ShowRecord(Search.CursorIndexID, *position);
    }
    // Without a rebuild the first match ends the walk. A rebuild exhausts the range, so found ends
    // false.
    if (!Search.RebuildBitmap) break;
  }
  Search.FoundRecordID = id;
  return found;
}

// The range is one run of the cursor's index, so from a record inside it the
// next record of the range is the index's next entry or none: a search that
// would descend the index three times to find that out steps once.
bool TQXLTableData::CanStepWithinRange(const TQXLRecordSearch& Search, const std::uint8_t* CurrentRecord) {
  // True only for a search that goes on from a record and builds no bitmap, where the record meets
  // each chosen bound over the whole key. The range's next record is then the index's neighbour,
  // if it has one.
  if (Search.Restart || Search.RebuildBitmap) return false;
  const TQXLScanSearchConditionArray& conditions = *Search.Conditions;
  for (std::int32_t no : {Search.ScanConditionNo, Search.ScanEndConditionNo}) {
    if (no == -1) continue;
    const TQXLScanSearchCondition& c = *conditions.Item(no);
    // A prefix of a text key is not what the whole-key comparison tests.
    if (c.PartialCompare || !IsKeyConditionMet(c, CurrentRecord)) return false;
  }
  return true;
}

// Reads the neighbour in the cursor's index and accepts it only if it still meets both bounds. A
// neighbour outside them ends the range, because the index keeps the range as one run.
bool TQXLTableData::StepWithinRange(TQXLRecordSearch& Search, std::uint8_t* Buffer) {
  TQXLNavigationInfo nav;
  nav.GetRecordMode = Search.GoForward ? grmNext : grmPrior;
  nav.IndexID = Search.CursorIndexID;
  nav.RecordID = Search.CurrentRecordID;
  nav.RecordBuffer = Buffer;
  ReadRecordBuffer(Search.SessionID, nav, Search.PositionCache, FRecordManager->TableState());
  if (nav.GetRecordResult != grrOK) return false;
  const TQXLScanSearchConditionArray& conditions = *Search.Conditions;
  for (std::int32_t no : {Search.ScanConditionNo, Search.ScanEndConditionNo})
    if (no != -1 && !IsKeyConditionMet(*conditions.Item(no), Buffer)) return false;
  Search.FoundRecordID = nav.RecordID;
  return true;
}

// Walks an index range when the cursor has no index, so the order to keep is physical. The index
// yields records in key order, and the match nearest the cursor by record ID in the walk's
// direction is kept. Unless a lookup stops early, the whole range is walked.
bool TQXLTableData::FindRecordByIndexRangeInPhysicalOrder(TQXLRecordSearch& Search) {
  TQXLScanSearchConditionArray& conditions = *Search.Conditions;
  TQXLScanSearchCondition* start = conditions.Item(Search.ScanConditionNo);
  TQXLScanSearchCondition* end = Search.ScanEndConditionNo == -1 ? nullptr : conditions.Item(Search.ScanEndConditionNo);
  TQXLIndex& index = ConditionIndex(start->IndexID, 20058);
  const bool oneColumnEqual = start->Condition == scEqual && index.IndexDef()->ColumnCount() == 1;
  // A one-column equality without a partial compare looks up one key, whose records come in
  // physical order. The first match ahead is therefore the nearest, and the walk stops there.
  const bool uniqueLookup = oneColumnEqual && !start->PartialCompare;
  TWorkBuffer buffer(FRecordManager->RecordBufferSize());
  BindExpressions(conditions, buffer.Get());
  TQXLPageItemID id = Search.CurrentRecordID;
  // Equal keys lie in physical order, so an equality goes on from the current
  // record; one that no longer holds the key lies outside the range, and the
  // range is walked from its start.
  bool restart = Search.Restart || !oneColumnEqual || !ReadRecordByID(Search.SessionID, id, buffer.Get()) ||
                 !IsKeyConditionMet(*start, buffer.Get());
  // A restarted search rebuilds the bitmap in physical order, -1 standing for no index.
  if (Search.Bitmap && Search.Restart) ResetRecordBitmap(*Search.Bitmap, -1);
  const bool remaining =
      HasRemainingConditions(conditions, Search.ScanConditionNo, Search.ScanEndConditionNo, Search.FilterRecord);
  TSearchInfo info(index);
  bool haveBest = false;
  TQXLPageItemID best{};
  while (index.FindRecord(Search.SessionID, restart, Search.GoForward, start, end, buffer.Get(), id, info.Get())) {
    restart = false;
    if (remaining &&
        !(ReadRecordByID(Search.SessionID, id, buffer.Get()) && RecordMatchesConditions(Search, buffer.Get(), id)))
      continue;
    ShowFound(Search, id);
    if (Search.RebuildBitmap) continue;
    // Going on from a record, only matches beyond it in the walk's direction count.
    if (!Search.Restart && !IsAhead(FRecordManager->CompareRecordID(id, Search.CurrentRecordID), Search.GoForward))
      continue;
    // The first candidate is kept, and a later one replaces it when the kept one lies beyond it.
    // Example: going forward from record 10 with matches 40, 15 and 30 in key order, best goes 40,
    // then 15, and stays 15.
    if (!haveBest) {
      haveBest = true;
      best = id;
      if (uniqueLookup) break;
    } else if (IsAhead(FRecordManager->CompareRecordID(best, id), Search.GoForward))
      best = id;
  }
  // A restart that walked the whole range has marked every match, so the bitmap is switched on. A
  // unique lookup may have stopped early, so its bitmap is left off.
  if (Search.Bitmap && Search.Restart && !Search.RebuildBitmap && !uniqueLookup) Search.Bitmap->SetActive(true);
  Search.FoundRecordID = best;
  // A rebuild reports no record, having walked the range only to mark it.
  return haveBest && !Search.RebuildBitmap;
}

// Walks another index's range while the cursor follows its own index. Each record in the range is
// read, tested and placed in the cursor's index, and the place nearest ahead of the cursor's own
// place is kept.
bool TQXLTableData::FindRecordByOtherIndexRange(TQXLRecordSearch& Search) {
  TQXLScanSearchConditionArray& conditions = *Search.Conditions;
  TQXLScanSearchCondition* start = conditions.Item(Search.ScanConditionNo);
  TQXLScanSearchCondition* end = Search.ScanEndConditionNo == -1 ? nullptr : conditions.Item(Search.ScanEndConditionNo);
  const std::int32_t cursorIndexID = Search.CursorIndexID;
  TQXLIndex& order = ConditionIndex(cursorIndexID, 20058);
  TQXLIndex& index = ConditionIndex(start->IndexID, 20058);
  TWorkBuffer buffer(FRecordManager->RecordBufferSize());
  BindExpressions(conditions, buffer.Get());
  std::unique_ptr<TQXLIndexPosition> current = order.CreateIndexPosition();
  // Going on from a record requires that it reads back under the same ID and is found in the
  // cursor's index. Each failure throws with its own code.
  if (!Search.Restart) {
    TQXLNavigationInfo nav;
    nav.RecordID = Search.CurrentRecordID;
    nav.RecordBuffer = buffer.Get();
    ReadRecordBuffer(Search.SessionID, nav, nullptr, FRecordManager->TableState());
    if (nav.GetRecordResult != grrOK) NoIndexPosition(10387, cursorIndexID, Search.CurrentRecordID);
    if (!(nav.RecordID == Search.CurrentRecordID)) NoIndexPosition(10415, cursorIndexID, Search.CurrentRecordID);
    if (!order.GetIndexPosition(Search.SessionID, Search.CurrentRecordID, buffer.Get(), *current))
      NoIndexPosition(10386, cursorIndexID, Search.CurrentRecordID);
    // The nearest match is judged from this place: it must hold the record.
    TQXLPageItemID placed{};
    IndexPositionToRecordID(Search.SessionID, cursorIndexID, *current, placed);
    if (!(placed == Search.CurrentRecordID)) NoIndexPosition(10414, cursorIndexID, Search.CurrentRecordID);
  }
  if (Search.Bitmap && Search.Restart) ResetRecordBitmap(*Search.Bitmap, cursorIndexID);
  TSearchInfo info(index);
  std::unique_ptr<TQXLIndexPosition> position = order.CreateIndexPosition();
  std::unique_ptr<TQXLIndexPosition> best;
  TQXLPageItemID bestID{};
  TQXLPageItemID id = Search.CurrentRecordID;
  // The range is always walked from its start, since its key order says nothing about the cursor's
  // order, so any of its records may be the nearest.
  bool restart = true;
  while (index.FindRecord(Search.SessionID, restart, Search.GoForward, start, end, buffer.Get(), id, info.Get())) {
    restart = false;
    // Every record is read, because placing it in the cursor's index needs its values. It is
    // tested against everything but the chosen bounds.
    if (!ReadRecordByID(Search.SessionID, id, buffer.Get()) || !RecordMatchesConditions(Search, buffer.Get(), id))
      continue;
    if (!order.GetIndexPosition(Search.SessionID, id, buffer.Get(), *position))
      NoIndexPosition(10432, cursorIndexID, id);
    if (Search.Bitmap) Search.Bitmap->ShowRecord(cursorIndexID, *position);
    if (Search.RebuildBitmap) continue;
    if (!Search.Restart && !IsAhead(order.CompareRecordPositionsInIndex(*position, *current), Search.GoForward))
      continue;
    if (best && !IsAhead(order.CompareRecordPositionsInIndex(*best, *position), Search.GoForward)) continue;
    // The new best takes the filled position object and the old best becomes the scratch one, so
    // no position is copied. The first swap leaves position empty, hence the fresh one.
    std::swap(best, position);
    if (!position) position = order.CreateIndexPosition();
    bestID = id;
  }
  if (Search.Bitmap && Search.Restart && !Search.RebuildBitmap) Search.Bitmap->SetActive(true);
  Search.FoundRecordID = bestID;
  // Found only when a match was kept and no rebuild was asked for.
  return best && !Search.RebuildBitmap;
}

// Compares the record's key with the bound's key over the bound's key columns, in the index's
// order. scNone, or any condition not listed, is never met.
bool TQXLTableData::IsKeyConditionMet(const TQXLScanSearchCondition& Condition, const std::uint8_t* RecordBuffer) {
  const std::int32_t cmp = ConditionIndex(Condition.IndexID, 20058)
                               .CompareRecordBuffersByIndex(RecordBuffer, Condition.KeyRecordBuffer,
                                                            Condition.KeyFieldCount);
  switch (Condition.Condition) {
    case scEqual: return cmp == 0;
    case scLower: return cmp < 0;
    case scGreater: return cmp > 0;
    case scLowerEqual: return cmp <= 0;
    case scGreaterEqual: return cmp >= 0;
    default: return false;
  }
}

// Tests a record against every condition except the chosen start and end bounds, which the walk
// already keeps. Index bounds are checked by key and non-empty expressions are evaluated, then the
// filter event runs if one is set. Expressions read the buffer BindExpressions bound, so
// RecordBuffer must be that buffer.
bool TQXLTableData::RecordMatchesConditions(const TQXLRecordSearch& Search, std::uint8_t* RecordBuffer,
                                            const TQXLPageItemID& RecordID) {
  const TQXLScanSearchConditionArray& conditions = *Search.Conditions;
  for (std::int32_t i = 0; i < conditions.Count(); ++i) {
    if (i == Search.ScanConditionNo || i == Search.ScanEndConditionNo) continue;
    const TQXLScanSearchCondition& c = *conditions.Item(i);
    if (!c.Expression) {
      if (!IsKeyConditionMet(c, RecordBuffer)) return false;
    } else if (!c.Expression->IsEmpty() && !c.Expression->GetResult())
      return false;
  }
  return !Search.FilterRecord || !*Search.FilterRecord || PassesFilterRecord(Search, RecordBuffer, RecordID);
}

// Hands the record to the filter event in a buffer of the filter cursor's layout, with the record
// ID written as its bookmark.
bool TQXLTableData::PassesFilterRecord(const TQXLRecordSearch& Search, const std::uint8_t* RecordBuffer,
                                       const TQXLPageItemID& RecordID) {
  TQXLCursor* handle = Search.FilterCursor;
  std::uint8_t* buffer = handle->AllocateRecordBuffer();
  // Every way out, a throw from the event included, clears the buffer's blob cache and frees it.
  TQXLScopeExit release([this, handle, &buffer] {
    ClearBlobsCacheInRecordBuffer(buffer);
    handle->FreeRecordBuffer(buffer);
  });
  // The dataset's buffer holds the record and, after it, the bookmark.
  const std::int32_t size = std::min(FRecordManager->RecordBufferSize(), handle->Layout().RecordBufferSize);
  if (size > 0) std::memcpy(buffer, RecordBuffer, static_cast<std::size_t>(size));
  // The 6-byte ID is written only where the bookmark lies after the copied record and fits in the
  // buffer. Example: 100-byte records, a 120-byte buffer and bookmark offset 100 put the ID in
  // bytes 100 to 105.
  if (handle->Layout().BookmarkOffset >= size && handle->Layout().BookmarkOffset + 6 <= handle->Layout().RecordBufferSize)
    std::memcpy(buffer + handle->Layout().BookmarkOffset, &RecordID, 6);
  return (*Search.FilterRecord)(buffer, Search.Dataset);
}

}  // namespace qxl
