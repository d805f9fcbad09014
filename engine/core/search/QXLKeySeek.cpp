/*
 * Runs equality seeks of a cursor's index, one key after another, over one kept walk. The
 * constructor checks the key field count against the cursor's current index and allocates a blank
 * key record. First and Next go through TQXLTableData::StepKeySeek, which holds the database's
 * critical section while Step runs. On a restart, Step either copies the new key into the kept
 * plan's condition (when PlanHolds) or plans again (Plan), then seeks the walk back to its start.
 * Each step reads one record into the caller's buffer and places the cursor on it.
 */
#include "engine/core/search/QXLKeySeek.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/search/QXLRecordIterator.h"
#include "engine/core/search/QXLSearchPlanner.h"

namespace qxl {

namespace {

// Answers 0 when the cursor has no index definitions, no index (-1), or an unknown index ID; the
// constructor then refuses every count, since none is both at least 1 and at most 0.
std::int32_t IndexColumnCount(const TQXLCursor& Cursor) {
  const TQXLIndexDefs* defs = Cursor.IndexDefs();
  const TQXLIndexDef* def = defs && Cursor.IndexID() != -1 ? defs->GetIndexDefByObjectId(Cursor.IndexID()) : nullptr;
  return def ? def->ColumnCount() : 0;
}

}  // namespace

TQXLKeySeek::TQXLKeySeek(TQXLCursor& Cursor, std::int32_t KeyFieldCount)
    : FCursor(Cursor), FKeyFieldCount(KeyFieldCount), FIndexID(Cursor.IndexID()), FKeySize(Cursor.Layout().KeyBufferSize) {
  const std::int32_t columns = IndexColumnCount(Cursor);
  // With a 3-column index, counts 1 to 3 pass; 0 or 4 throw 10439, as does a cursor layout without
  // a key buffer.
  if (KeyFieldCount < 1 || KeyFieldCount > columns || FKeySize <= 0)
    throw EQXLException(10439, "Invalid key field count - KeyFieldCount = %d, index columns = %d",
                        {KeyFieldCount, columns});
  FKey.reset(Cursor.AllocateKeyRecordBuffer());
  Cursor.InternalInitKeyBuffer(Key());
}

TQXLKeySeek::~TQXLKeySeek() = default;

bool TQXLKeySeek::First(std::uint8_t* Record) {
  TQXLTableData* table = FCursor.TableData();
  if (!table) throw EQXLException(10260, "Nil pointer occured");
  return table->StepKeySeek(&FCursor, *this, true, Record);
}

bool TQXLKeySeek::Next(std::uint8_t* Record) {
  // No walk exists before the first First, or after a restart on an empty table, so Next answers
  // false.
  if (!FWalk) return false;
  TQXLTableData* table = FCursor.TableData();
  if (!table) throw EQXLException(10260, "Nil pointer occured");
  return table->StepKeySeek(&FCursor, *this, false, Record);
}

// The in-place rewrite needs all four: a walk, a plan reduced to the key's single condition, the
// same index as at construction, and a table state unchanged since Plan.
bool TQXLKeySeek::PlanHolds(TQXLTableData& Table) const {
  return FWalk && LPlannedKey && FCursor.IndexID() == FIndexID && Table.RecordManager() &&
         Table.RecordManager()->TableState() == FTableState;
}

void TQXLKeySeek::Plan(TQXLTableData& Table) {
  // The key was laid out for the index held at construction; if the cursor has since switched
  // index, the seek is refused.
  if (FCursor.IndexID() != FIndexID)
    throw EQXLException(10439, "Invalid key field count - KeyFieldCount = %d, index columns = %d",
                        {FKeyFieldCount, IndexColumnCount(FCursor)});
  FWalk.reset();
  LPlannedKey = nullptr;
  TQXLScanSearchCondition key(true);
  key.KeyRecordBuffer = Key();
  key.KeyRecordBufferSize = FKeySize;
  key.KeyFieldCount = FKeyFieldCount;
  key.Condition = scEqual;
  key.IndexID = FIndexID;
  // The walk starts at an end of the index: the cursor's own record plays no part.
  const TQXLCursorPosition start{true, false, {}};
  // The position is restored on both paths, so planning leaves the cursor where the caller had it.
  const std::unique_ptr<TQXLCursorPosition> saved = FCursor.SavePosition();
  FCursor.RestorePosition(start);
  std::unique_ptr<TQXLSearchPlan> plan;
  try {
    plan = TQXLSearchPlanner(Table).Plan(&FCursor, nullptr, &key, true, true);
  } catch (...) {
    FCursor.RestorePosition(*saved);
    throw;
  }
  FCursor.RestorePosition(*saved);
  // The key alone, walked as the index's range: the next key takes its place.
  if (plan->Strategy == ssOrderIndexRange && plan->Conditions.Count() == 1 && plan->ScanConditionNo == 0 &&
      plan->ScanEndConditionNo == -1 && !plan->HasResidual)
    LPlannedKey = plan->Conditions.Item(0);
  FWalk = std::make_unique<TQXLRecordIterator>(Table, std::move(plan), FCursor.SessionID());
  FWalk->SetFilter(&FCursor.FilterRecordEvent(), &FCursor, FCursor.FilterDataset());
  // Any later change of this state makes PlanHolds false and forces a new plan.
  FTableState = Table.RecordManager() ? Table.RecordManager()->TableState() : -1;
}

bool TQXLKeySeek::Step(TQXLTableData& Table, bool Restart, std::uint8_t* Record) {
  if (Restart) {
    // An empty table has nothing to plan a walk for; no step goes on from
    // an earlier key either.
    if (!Table.RecordManager() || Table.RecordManager()->RecordCount() == 0) {
      FWalk.reset();
      LPlannedKey = nullptr;
      return false;
    }
    if (PlanHolds(Table)) {
      // The planned condition was built with KeyRecordBufferSize = FKeySize, so exactly that many
      // bytes are copied.
      std::memcpy(LPlannedKey->KeyRecordBuffer, Key(), static_cast<std::size_t>(FKeySize));
    } else {
      Plan(Table);
    }
    FWalk->Seek(true, TQXLPageItemID{});
  }
  if (!FWalk) return false;
  const std::int64_t before = FWalk->RecordsRead();
  // The caller's buffer is lent only for this one step and is cleared on both paths, so the walk
  // never keeps it between calls.
  FWalk->SetRecordBuffer(Record);
  bool found = false;
  try {
    found = FWalk->Next();
  } catch (...) {
    FWalk->SetRecordBuffer(nullptr);
    // Reads are counted as the walk's growth over the step, including for a step that throws.
    FRecordsRead += FWalk->RecordsRead() - before;
    throw;
  }
  FWalk->SetRecordBuffer(nullptr);
  FRecordsRead += FWalk->RecordsRead() - before;
  if (!found) return false;
  // Only a found record moves the cursor; on false the cursor and Record stay as they were.
  FCursor.SetCurrentRecordID(FWalk->RecordID());
  FCursor.MarkFirstPosition(false);
  FCursor.MarkLastPosition(false);
  return true;
}

bool TQXLTableData::StepKeySeek(TQXLCursor* /*Cursor*/, TQXLKeySeek& Seek, bool Restart, std::uint8_t* Record) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  return Seek.Step(*this, Restart, Record);
}

}  // namespace qxl
