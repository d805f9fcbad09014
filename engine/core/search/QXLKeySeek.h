#pragma once
// Equality searches of a cursor's index, key after key, as a join that seeks
// its inner table for each outer row makes them: the records whose leading
// index columns hold the key, in the index's order. The search planner plans
// the walk once, for the cursor's view and the first key; a later key is
// written into that plan's key and the walk starts again from the index, so
// that a seek costs a descent of the index and the reads of the records it
// gives, with nothing planned and no range of the cursor's set. A plan that
// is more than the range of the key (the view has a range, filter or
// DISTINCT of its own, or the table changed) is made again at each seek.
//
// The steps run through the cursor's table data (StepKeySeek), which takes
// the engine's locks as its other reads do.
// Thread rule: the cursor's.
#include <cstdint>
#include <memory>

#include "engine/core/containers/QXLOwnedBlock.h"

namespace qxl {

class TQXLCursor;
class TQXLRecordIterator;
class TQXLScanSearchCondition;
class TQXLTableData;

class TQXLKeySeek {
public:
  // KeyFieldCount leading columns of the cursor's index (the index it has
  // now) make the key: 10439 when the cursor has no index or the count is
  // not one of its columns' counts.
  TQXLKeySeek(TQXLCursor& Cursor, std::int32_t KeyFieldCount);
  ~TQXLKeySeek();
  TQXLKeySeek(const TQXLKeySeek&) = delete;
  TQXLKeySeek& operator=(const TQXLKeySeek&) = delete;

  // The key: a blank record of the cursor's table, whose index fields the
  // caller sets (by the table's field numbers) before First.
  std::uint8_t* Key() const { return static_cast<std::uint8_t*>(FKey.get()); }
  std::int32_t KeySize() const { return FKeySize; }
  // First: the first record of the key; Next: the record after the last one
  // given, within the key. The record is read into Record, a record of the
  // cursor's layout, and the cursor stands on it; false when there is none,
  // Record then left as it was. The cursor's current record plays no part.
  // Next before a First answers false.
  bool First(std::uint8_t* Record);
  bool Next(std::uint8_t* Record);
  // Records the seeks read so far, for tests that count the work.
  std::int64_t RecordsRead() const { return FRecordsRead; }

  // One step into Record, for the table data under its lock.
  bool Step(TQXLTableData& Table, bool Restart, std::uint8_t* Record);

private:
  // A new plan and walk for the key and the cursor's view; whether the plan
  // can take the next key in place.
  void Plan(TQXLTableData& Table);
  bool PlanHolds(TQXLTableData& Table) const;

  TQXLCursor& FCursor;
  std::int32_t FKeyFieldCount;
  std::int32_t FIndexID;
  std::int32_t FKeySize;
  TQXLOwnedBlock FKey;
  std::unique_ptr<TQXLRecordIterator> FWalk;
  // The plan's own copy of the key, rewritten for each seek while the plan
  // holds; null when each seek plans afresh.
  TQXLScanSearchCondition* LPlannedKey = nullptr;
  std::int32_t FTableState = -1;
  std::int64_t FRecordsRead = 0;
};

}  // namespace qxl
