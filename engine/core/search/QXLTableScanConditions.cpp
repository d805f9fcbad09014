// Search planning of a table: what restricts a cursor's records, gathered as
// scan conditions; bounds on one index intersected; and the cheapest range
// of one index, or the whole table, chosen to walk.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/abstract/QXLBasePageManager.h"
#include "engine/core/search/QXLExtractedConditions.h"
#include "engine/core/abstract/QXLTableData.h"

namespace qxl {

namespace {

// Adds a bound over the first KeyFieldCount columns of IndexID, copying Buffer.
void AddBound(TQXLScanSearchConditionArray& Conditions, std::int32_t IndexID, TQXLSearchCondition Condition,
              std::uint8_t* Buffer, std::int32_t BufferSize, std::int32_t KeyFieldCount) {
  TQXLScanSearchCondition bound(true);
  bound.IndexID = IndexID;
  bound.Condition = Condition;
  bound.KeyRecordBuffer = Buffer;
  bound.KeyRecordBufferSize = BufferSize;
  bound.KeyFieldCount = KeyFieldCount;
  Conditions.AddCondition(bound);
}

// A bound on an index's keys, not an expression to evaluate. A condition with index -1 and no
// expression is neither, and MergeScanConditions drops it.
bool IsIndexCondition(const TQXLScanSearchCondition& Condition) {
  return !Condition.Expression && Condition.IndexID != -1;
}

// What intersecting two bounds on one index gives.
enum TMerge : std::uint8_t {
  // The two bounds meet no key, so the range is empty.
  mEmpty,
  mC1,
  mC2,
  // Whichever bound has fewer key columns; with equal counts, c1 (see Resolve).
  mFewer,
  // Whichever bound has more key columns; with equal counts, c1.
  mMore,
  // The bound with more key columns, turned into an equality.
  mMoreEq,
  // Neither bound implies the other, so both stay.
  mBoth,
  mC1IfC1Max,     // c1 when c1 has Max, else both
  mC2IfC2Max,     // c2 when c2 has Max, else both
  mEmptyIfC1Min,  // empty when c1 has Min, else both
  mEmptyIfC2Min,  // empty when c2 has Min, else both
  mMoreEqIfSame,  // more as equal when Min = Max, else both
};

using TMergeCell = std::array<TMerge, 3>;  // cmp < 0, cmp = 0, cmp > 0

// Rows c1, columns c2, both in the order scEqual, scLower, scGreater,
// scLowerEqual, scGreaterEqual.
constexpr TMergeCell MergeTable[5][5] = {
    {{mEmpty, mMore, mEmpty},
     {mC1, mEmpty, mEmpty},
     {mEmpty, mEmpty, mC1},
     {mC1, mC1IfC1Max, mEmpty},
     {mEmpty, mC1IfC1Max, mC1}},
    {{mEmpty, mEmpty, mC2},
     {mC1, mFewer, mC2},
     {mEmpty, mEmpty, mBoth},
     {mC1, mC1, mC2},
     {mEmpty, mEmptyIfC1Min, mBoth}},
    {{mC2, mEmpty, mEmpty},
     {mBoth, mEmpty, mEmpty},
     {mC2, mFewer, mC1},
     {mBoth, mEmptyIfC1Min, mEmpty},
     {mC2, mC1, mC1}},
    {{mEmpty, mC2IfC2Max, mC2},
     {mC1, mBoth, mC2},
     {mEmpty, mEmptyIfC2Min, mBoth},
     {mC1, mMore, mC2},
     {mEmpty, mMoreEqIfSame, mBoth}},
    {{mC2, mC2IfC2Max, mEmpty},
     {mBoth, mEmptyIfC2Min, mEmpty},
     {mC2, mC2, mC1},
     {mBoth, mMoreEqIfSame, mEmpty},
     {mC2, mMore, mC1}},
};

// Resolves the conditional outcomes to plain ones.
TMerge Resolve(TMerge Outcome, std::int32_t Count1, std::int32_t Count2) {
  // Count1 and Count2 are the two bounds' key column counts. A tie makes each count both Min and
  // Max, so mFewer and mMore then give c1, and mMoreEqIfSame gives mMoreEq.
  const std::int32_t lo = std::min(Count1, Count2);
  const std::int32_t hi = std::max(Count1, Count2);
  switch (Outcome) {
    case mC1IfC1Max: return Count1 == hi ? mC1 : mBoth;
    case mC2IfC2Max: return Count2 == hi ? mC2 : mBoth;
    case mEmptyIfC1Min: return Count1 == lo ? mEmpty : mBoth;
    case mEmptyIfC2Min: return Count2 == lo ? mEmpty : mBoth;
    case mMoreEqIfSame: return lo == hi ? mMoreEq : mBoth;
    case mFewer: return Count1 == lo ? mC1 : mC2;
    case mMore: return Count1 == hi ? mC1 : mC2;
    default: return Outcome;
  }
}

}  // namespace

// Collects every restriction on the cursor's records into Conditions. These are the key search's
// bound, the search, filter and SQL filter expressions, the cursor's range as bounds on its index
// plus the range's row check, and a distinct bound. Each index bound is then checked against its
// index definition.
void TQXLTableData::AddCursorScanConditions(TQXLCursor* Cursor, TQXLScanSearchConditionArray& Conditions,
                                            const TQXLScanSearchCondition* KeyCondition,
                                            TQXLBaseExpression* SearchExpression, bool GoForward) {
  // A key search needs an index, so a key condition without one stops with an error before
  // anything is added.
  if (KeyCondition) {
    if (KeyCondition->IndexID == -1)
      throw EQXLException(20258,
                          "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
    Conditions.AddCondition(*KeyCondition);
  }
  if (SearchExpression) Conditions.AddExpression(SearchExpression);
  if (Cursor->FilterExpression()) Conditions.AddExpression(Cursor->FilterExpression());
  if (Cursor->SQLFilterExpression()) Conditions.AddExpression(Cursor->SQLFilterExpression());
  const std::int32_t index = Cursor->IndexID();
  // An excluded range end becomes a strict bound: the start gives scGreater or scGreaterEqual, the
  // end scLower or scLowerEqual. Both bounds use the cursor's index and its key buffer size.
  if (Cursor->IsRangeApplied()) {
    const TQXLCursorRange& range = Cursor->Range();
    if (range.StartBuffer)
      AddBound(Conditions, index, range.StartExclusive ? scGreater : scGreaterEqual, range.StartBuffer,
               Cursor->Layout().KeyBufferSize, range.StartKeyFieldCount);
    if (range.EndBuffer)
      AddBound(Conditions, index, range.EndExclusive ? scLower : scLowerEqual, range.EndBuffer, Cursor->Layout().KeyBufferSize,
               range.EndKeyFieldCount);
    if (range.RowCheck) Conditions.AddExpression(range.RowCheck.get());
  }
  // Once the walk has left both ends of the cursor, the next distinct value lies strictly past the
  // buffered record over the distinct columns, in the walk's direction. At either end no such
  // bound is added.
  if (Cursor->IsDistinctApplied() && Cursor->DistinctRecordBuffer() && !Cursor->AtFirstPosition() &&
      !Cursor->AtLastPosition())
    AddBound(Conditions, index, GoForward ? scGreater : scLower, Cursor->DistinctRecordBuffer(),
             Cursor->Layout().RecordBufferSize, Cursor->DistinctFieldCount());
  // A bound over more columns than its index has, or without its key, would
  // compare beyond the key.
  for (std::int32_t i = 0; i < Conditions.Count(); ++i) {
    const TQXLScanSearchCondition& c = *Conditions.Item(i);
    if (!IsIndexCondition(c)) continue;
    const TQXLIndexDef* def = FIndexManager ? FIndexManager->IndexDefs().GetIndexDefByObjectId(c.IndexID) : nullptr;
    // Example: a two-column index accepts counts 0 to 2. A count of 3, or a count of 1 with no key
    // buffer, throws.
    if (!def || c.KeyFieldCount < 0 || c.KeyFieldCount > def->ColumnCount() || (c.KeyFieldCount > 0 && !c.KeyRecordBuffer))
      throw EQXLException(10388, "Invalid scan condition - indexID = %d, count = %d", {c.IndexID, c.KeyFieldCount});
  }
}

// An equality over fewer columns is not intersected with a strict bound over more columns.
// Compared over the shorter prefix, A = 5 and (A, B) > (5, 3) tie, and the merge table's cell for
// that tie is mEmpty, yet (5, 4) meets both.
bool TQXLTableData::CanIntersectScanConditions(const TQXLScanSearchCondition& Condition1,
                                               const TQXLScanSearchCondition& Condition2) const {
  auto strict = [](TQXLSearchCondition c) { return c == scLower || c == scGreater; };
  auto blocks = [&](const TQXLScanSearchCondition& eq, const TQXLScanSearchCondition& other) {
    return eq.Condition == scEqual && strict(other.Condition) && eq.KeyFieldCount < other.KeyFieldCount;
  };
  return !blocks(Condition1, Condition2) && !blocks(Condition2, Condition1);
}

// Intersects two bounds on one index. When one bound settles the intersection, the result is left
// in Condition1 and IsMerged tells the caller that Condition2 is absorbed. mBoth leaves both
// untouched, and mEmpty sets IsEmptyRange.
void TQXLTableData::IntersectScanConditions(TQXLScanSearchCondition& Condition1, TQXLScanSearchCondition& Condition2,
                                            bool& IsEmptyRange, bool& IsMerged) {
  IsEmptyRange = false;
  IsMerged = false;
  // A bound of scNone has no key to compare, so nothing is intersected.
  if (Condition1.Condition == scNone || Condition2.Condition == scNone) return;
  // Keys are compared over the shorter key only, which is why the conditional cells ask which
  // bound has more columns.
  const std::int32_t lo = std::min(Condition1.KeyFieldCount, Condition2.KeyFieldCount);
  const std::int32_t cmp = ConditionIndex(Condition1.IndexID, 20058)
                               .CompareRecordBuffersByIndex(Condition1.KeyRecordBuffer, Condition2.KeyRecordBuffer, lo);
  // Needs scEqual through scGreaterEqual to be five consecutive values in the table's order.
  // Example: c1 x > 5 against c2 x < 3 gives cmp > 0 and mEmpty. c1 x < 3 against c2 x < 5 gives
  // cmp < 0 and mC1, the tighter bound.
  const TMergeCell& cell = MergeTable[Condition1.Condition - scEqual][Condition2.Condition - scEqual];
  const TMerge outcome =
      Resolve(cell[cmp < 0 ? 0 : cmp == 0 ? 1 : 2], Condition1.KeyFieldCount, Condition2.KeyFieldCount);
  if (outcome == mEmpty) {
    IsEmptyRange = true;
    return;
  }
  if (outcome == mBoth) return;
  IsMerged = true;
  if (outcome == mC2) Condition1.Assign(Condition2);
  // Reached only with equal key counts, as in x <= 5 and x >= 5, which meet in x = 5; Condition1
  // becomes that equality.
  if (outcome == mMoreEq) {
    if (Condition2.KeyFieldCount > Condition1.KeyFieldCount) Condition1.Assign(Condition2);
    Condition1.Condition = scEqual;
  }
}

// Equal means the same index, condition and key count, with keys equal over that count. A scNone
// bound never equals anything, so it is never dropped as a duplicate.
bool TQXLTableData::AreScanConditionsEqual(const TQXLScanSearchCondition& Condition1,
                                           const TQXLScanSearchCondition& Condition2) {
  if (Condition1.IndexID != Condition2.IndexID || Condition1.Condition != Condition2.Condition ||
      Condition1.Condition == scNone || Condition1.KeyFieldCount != Condition2.KeyFieldCount)
    return false;
  return ConditionIndex(Condition1.IndexID, 20058)
             .CompareRecordBuffersByIndex(Condition1.KeyRecordBuffer, Condition2.KeyRecordBuffer,
                                          Condition1.KeyFieldCount) == 0;
}

// Deletes a bound while another equal to it remains, so one of each group of equal bounds stays. i
// advances only past a kept bound, because a deletion shifts the next bound into place.
void TQXLTableData::RemoveDuplicateScanConditions(TQXLScanSearchConditionArray& Conditions) {
  std::int32_t i = 0;
  while (i < Conditions.Count() && Conditions.Count() > 1) {
    bool duplicate = false;
    for (std::int32_t j = 0; j < Conditions.Count() && !duplicate; ++j)
      duplicate = j != i && AreScanConditionsEqual(*Conditions.Item(i), *Conditions.Item(j));
    if (duplicate)
      Conditions.Delete(i);
    else
      ++i;
  }
}

// Rebuilds Conditions as the intersected index bounds, grouped by index in the order the indexes
// first appear, followed by every expression condition. Each bound is intersected with every kept
// bound on its index it may meet, and a bound absorbed by none is kept. Bounds that cannot both
// hold set IsEmptyRange and return at once, leaving Conditions as it was.
void TQXLTableData::MergeScanConditions(TQXLScanSearchConditionArray& Conditions, bool& IsEmptyRange) {
  IsEmptyRange = false;
  std::vector<std::int32_t> indexes;
  for (std::int32_t i = 0; i < Conditions.Count(); ++i) {
    const TQXLScanSearchCondition& c = *Conditions.Item(i);
    if (IsIndexCondition(c) && std::find(indexes.begin(), indexes.end(), c.IndexID) == indexes.end())
      indexes.push_back(c.IndexID);
  }
  TQXLScanSearchConditionArray merged;
  for (std::int32_t index : indexes)
    for (std::int32_t i = 0; i < Conditions.Count(); ++i) {
      TQXLScanSearchCondition& c2 = *Conditions.Item(i);
      if (!IsIndexCondition(c2) || c2.IndexID != index) continue;
      bool mergedIntoAny = false;
      for (std::int32_t j = 0; j < merged.Count(); ++j) {
        TQXLScanSearchCondition& c1 = *merged.Item(j);
        if (c1.IndexID != index || !CanIntersectScanConditions(c1, c2)) continue;
        bool isMerged = false;
        IntersectScanConditions(c1, c2, IsEmptyRange, isMerged);
        // Each intersection resets IsEmptyRange, so the flag is checked after every call, not once
        // at the end.
        if (IsEmptyRange) return;
        mergedIntoAny = mergedIntoAny || isMerged;
      }
      // A bound absorbed into several kept bounds has tightened each of them and is not added
      // again.
      if (!mergedIntoAny) merged.AddCondition(c2);
    }
  RemoveDuplicateScanConditions(merged);
  for (std::int32_t i = 0; i < Conditions.Count(); ++i)
    if (Conditions.Item(i)->Expression) merged.AddCondition(*Conditions.Item(i));
  // The choosers that follow rely on bounds of one index standing side by side, as this order
  // leaves them.
  Conditions = std::move(merged);
}

// Opens a condition's index. It throws with the caller's code NilCode when the table has no index
// manager or no such index.
TQXLIndex& TQXLTableData::ConditionIndex(std::int32_t IndexID, std::int32_t NilCode) {
  if (!FIndexManager || !FIndexManager->IndexDefs().GetIndexDefByObjectId(IndexID))
    throw EQXLException(NilCode, "Pointer is nil");
  return *FIndexManager->OpenIndex(IndexID);
}

// True for a unique or primary index. An index whose first column is an autoincrement field also
// counts.
bool TQXLTableData::IsUniqueKeyIndex(std::int32_t IndexID) {
  const TQXLIndexDef* def = FIndexManager ? FIndexManager->IndexDefs().GetIndexDefByObjectId(IndexID) : nullptr;
  if (!def) return false;
  if (def->Unique || def->Primary) return true;
  if (def->ColumnCount() == 0 || !FFieldManager) return false;
  const TQXLFieldDef* field = FFieldManager->FieldDefs().GetFieldDefByName(def->GetIndexColumn(0).FieldName);
  return field && qxl::IsAutoincFieldType(field->AdvancedFieldType);
}

// True when a record found by the chosen range still needs testing: a filter event is set, or some
// condition other than the chosen start and end is left. Bounds built from expressions are not
// counted, and neither are empty expressions, which test nothing.
bool TQXLTableData::HasRemainingConditions(const TQXLScanSearchConditionArray& Conditions,
                                           std::int32_t ScanConditionNo, std::int32_t ScanEndConditionNo,
                                           const TQXLFilterRecordEvent* FilterRecord) const {
  if (FilterRecord && *FilterRecord) return true;
  for (std::int32_t i = 0; i < Conditions.Count(); ++i) {
    if (i == ScanConditionNo || i == ScanEndConditionNo) continue;
    const TQXLScanSearchCondition& c = *Conditions.Item(i);
    if (c.CreatedFromExpression || (c.Expression && c.Expression->IsEmpty())) continue;
    return true;
  }
  return false;
}

// Picks a range without pricing. An equality on a one-column unique index wins at once. Failing
// that, a lone index bound on the cursor's own index is taken.
bool TQXLTableData::ChooseObviousScanCondition(TQXLScanSearchConditionArray& Conditions, std::int32_t CursorIndexID,
                                               std::int32_t& ScanConditionNo) {
  std::int32_t indexConditions = 0;
  std::int32_t lone = -1;
  for (std::int32_t i = 0; i < Conditions.Count(); ++i) {
    const TQXLScanSearchCondition& c = *Conditions.Item(i);
    if (!IsIndexCondition(c)) continue;
    ++indexConditions;
    lone = i;
    const TQXLIndexDef* def = FIndexManager->IndexDefs().GetIndexDefByObjectId(c.IndexID);
    if (c.Condition == scEqual && def && def->ColumnCount() == 1 && IsUniqueKeyIndex(c.IndexID)) {
      ScanConditionNo = i;
      return true;
    }
  }
  // With no index bound, more than one, or a lone bound on another index, the choice is left to
  // the other choosers.
  if (indexConditions != 1 || Conditions.Item(lone)->IndexID != CursorIndexID) return false;
  ScanConditionNo = lone;
  return true;
}

// Takes two index bounds as the range when they are the only index bounds, are both on the
// cursor's index and stand adjacent, as a kept pair does. PutInScanOrder later settles which one
// starts the walk.
bool TQXLTableData::ChooseCursorIndexRange(const TQXLScanSearchConditionArray& Conditions,
                                           std::int32_t CursorIndexID, std::int32_t& ScanConditionNo,
                                           std::int32_t& ScanEndConditionNo) {
  if (CursorIndexID == -1) return false;
  std::int32_t first = -1;
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < Conditions.Count(); ++i) {
    const TQXLScanSearchCondition& c = *Conditions.Item(i);
    if (!IsIndexCondition(c)) continue;
    // A merged pair stands side by side; anything else is left to the costs.
    if (++count > 2 || c.IndexID != CursorIndexID || (count == 2 && i != first + 1)) return false;
    if (count == 1) first = i;
  }
  if (count != 2) return false;
  ScanConditionNo = first;
  ScanEndConditionNo = first + 1;
  return true;
}

double TQXLTableData::PageDataSize() const { return FPageManager ? FPageManager->PageDataSize() : 0.0; }

// Bytes one index entry takes: the index's own figure when it is positive, otherwise an estimate.
// Example: columns of 4 and 8 bytes give 6 + 5 + 9 = 20.
double TQXLTableData::IndexEntrySize(TQXLIndex& Index) {
  if (const std::int32_t size = Index.KeyEntrySize(); size > 0) return size;
  // Each column's value and its NULL flag, and the 6-byte record reference.
  double size = 6;
  const TQXLIndexDef* def = Index.IndexDef();
  for (std::int32_t i = 0; def && FFieldManager && i < def->ColumnCount(); ++i)
    if (const TQXLFieldDef* f = FFieldManager->FieldDefs().GetFieldDefByName(def->GetIndexColumn(i).FieldName))
      size += f->MemoryDataSize + 1;
  return size;
}

// Prices the walk of the range Start to End (equal for a single bound) in pages read. The cost
// counts the range's index entries. It adds the records when they must be read to test what
// remains or to place them in another order, and a second index's entries for that order.
double TQXLTableData::CandidateCost(std::int32_t SessionID, TQXLScanSearchConditionArray& Conditions,
                                    std::int32_t Start, std::int32_t End, std::int32_t CursorIndexID,
                                    const TQXLFilterRecordEvent* FilterRecord) {
  const std::int32_t indexID = Conditions.Item(Start)->IndexID;
  TQXLIndex& index = ConditionIndex(indexID, 20058);
  const double pages = PageDataSize();
  // n is the index's estimate of the records in the range, out of the table's count.
  const double n = static_cast<double>(index.GetApproxRangeRecordCount(
      SessionID, FRecordManager->RecordCount(), Conditions.Item(Start), Conditions.Item(End)));
  const double entry = IndexEntrySize(index);
  const double record = FFieldManager ? FFieldManager->FieldDefs().GetDiskRecordBufferSize() : 0;
  const bool otherOrder = CursorIndexID != -1 && CursorIndexID != indexID;
  // Example: 1000 records in range, 20-byte entries and 4000-byte pages give 5. 200-byte records
  // that must be read add 50, and another order adds 5 more, 60 in all.
  double cost = n * entry / pages;
  bool remaining = false;
  {
    // While extracted lives, the expressions lose what this candidate settles, so the test judges
    // only what it would leave. A single bound passes -1 as its end.
    qxl::TQXLExtractedConditions extracted(Conditions, Start, End == Start ? -1 : End);
    remaining = HasRemainingConditions(Conditions, Start, End, FilterRecord);
  }
  if (remaining || otherOrder) cost += record / pages * n;
  if (otherOrder) cost += n * entry / pages;
  return cost;
}

// A walk of the whole table reads the records between where it starts and
// the end it goes to: all of them from an end of the table, else those after
// (going backward, before) the cursor's record.
double TQXLTableData::FullScanCost(std::int32_t SessionID, std::int32_t CursorIndexID,
                                   const TQXLPageItemID& CurrentRecordID, bool Restart, bool GoForward) {
  // The whole count is read unless the walk goes on from a record the table can place. Example:
  // with 1000 records and the cursor near record 400, going forward leaves 600 and going backward
  // 399.
  const std::int64_t count = FRecordManager->RecordCount();
  std::int64_t ahead = count;
  if (!Restart) {
    const std::int64_t recNo = FRecordManager->GetApproximateRecNo(SessionID, CurrentRecordID);
    // A record the table cannot place leaves the whole table to read.
    if (recNo >= 1 && recNo <= count) ahead = GoForward ? count - recNo : recNo - 1;
  }
  const double m = static_cast<double>(ahead);
  // A walk in the cursor's index order is priced at one unit per record. A physical walk is priced
  // in pages of packed records.
  if (CursorIndexID != -1) return m;
  const double record = FFieldManager ? FFieldManager->FieldDefs().GetDiskRecordBufferSize() : 0;
  return m * record / PageDataSize();
}

// Prices each index bound, or adjacent pair on one index, and keeps the cheapest that costs less
// than the table's record count. A winner is dropped again when walking the whole table from the
// cursor costs even less. Both numbers must come in as -1, and they stay -1 when nothing wins.
void TQXLTableData::ChooseCheapestScanCondition(std::int32_t SessionID, TQXLScanSearchConditionArray& Conditions,
                                                std::int32_t CursorIndexID, const TQXLPageItemID& CurrentRecordID,
                                                bool Restart, bool GoForward,
                                                const TQXLFilterRecordEvent* FilterRecord,
                                                std::int32_t& ScanConditionNo, std::int32_t& ScanEndConditionNo) {
  // Without a page size no figure means anything: the table is walked.
  if (PageDataSize() <= 0) return;
  double best = static_cast<double>(FRecordManager->RecordCount());
  for (std::int32_t i = 0; i < Conditions.Count(); ++i) {
    const TQXLScanSearchCondition& c = *Conditions.Item(i);
    if (!IsIndexCondition(c)) continue;
    // A pair is a bound and its neighbour on the same index, since merged bounds of one index are
    // adjacent.
    const bool pair = i + 1 < Conditions.Count() && IsIndexCondition(*Conditions.Item(i + 1)) &&
                      Conditions.Item(i + 1)->IndexID == c.IndexID;
    const std::int32_t end = pair ? i + 1 : i;
    const double cost = CandidateCost(SessionID, Conditions, i, end, CursorIndexID, FilterRecord);
    if (cost < best) {
      best = cost;
      ScanConditionNo = i;
      ScanEndConditionNo = pair ? end : -1;
    }
    // Skips the pair's second bound, which was priced with the first.
    i = end;
  }
  if (ScanConditionNo != -1 && FullScanCost(SessionID, CursorIndexID, CurrentRecordID, Restart, GoForward) < best) {
    ScanConditionNo = -1;
    ScanEndConditionNo = -1;
  }
}

// Turns a chosen pair so that ScanConditionNo names the bound the walk starts from: the lower
// bound going forward, the upper bound going backward.
void TQXLTableData::PutInScanOrder(TQXLScanSearchConditionArray& Conditions, bool GoForward,
                                   std::int32_t& ScanConditionNo, std::int32_t& ScanEndConditionNo) {
  TQXLScanSearchCondition* start = Conditions.Item(ScanConditionNo);
  TQXLScanSearchCondition* end = Conditions.Item(ScanEndConditionNo);
  TQXLIndex& index = ConditionIndex(start->IndexID, 20273);
  // An equality bounds the range on both sides; the bound paired with it
  // tells which side the equality stands for.
  const std::int32_t cmp = index.CompareConditions(start, end);
  // When the first comparison ties, the reversed comparison decides.
  const bool startIsLower = cmp < 0 || (cmp == 0 && index.CompareConditions(end, start) > 0);
  if (startIsLower != GoForward) std::swap(ScanConditionNo, ScanEndConditionNo);
}

// Chooses the range to walk: the obvious choice, else the cursor's own pair, else the cheapest by
// cost. A pair is then ordered for the walk's direction, and both numbers stay -1 for a walk of
// the whole table.
void TQXLTableData::ChooseScanConditions(std::int32_t SessionID, TQXLScanSearchConditionArray& Conditions,
                                         std::int32_t CursorIndexID, const TQXLPageItemID& CurrentRecordID,
                                         bool Restart, bool GoForward, const TQXLFilterRecordEvent* FilterRecord,
                                         std::int32_t& ScanConditionNo, std::int32_t& ScanEndConditionNo) {
  ScanConditionNo = -1;
  ScanEndConditionNo = -1;
  if (ChooseObviousScanCondition(Conditions, CursorIndexID, ScanConditionNo)) return;
  // The walk of the cursor's own range is the cheapest walk in its order
  // whatever the figures say, and pricing it costs two descents of the index
  // at every step through the range.
  if (!ChooseCursorIndexRange(Conditions, CursorIndexID, ScanConditionNo, ScanEndConditionNo))
    ChooseCheapestScanCondition(SessionID, Conditions, CursorIndexID, CurrentRecordID, Restart, GoForward, FilterRecord,
                                ScanConditionNo, ScanEndConditionNo);
  if (ScanConditionNo != -1 && ScanEndConditionNo != -1)
    PutInScanOrder(Conditions, GoForward, ScanConditionNo, ScanEndConditionNo);
}

}  // namespace qxl
