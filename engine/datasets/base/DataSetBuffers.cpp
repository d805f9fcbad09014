// The ring of record buffers: allocation, fetching into the ring, navigation
// and bookmarks.
#include <algorithm>
#include <optional>

#include "engine/datasets/base/DataSet.h"
#include "engine/datasets/base/DatabaseError.h"

namespace qxl {

// Frees any old ring first, so calling this again after the buffer count changes replaces the
// ring; it allocates FBufferCount + 1 ring buffers plus the scratch buffer, and FreeBuffers leaves
// the ring empty with the active record at 0.
void TDataSet::AllocateBuffers() {
  FreeBuffers();
  // One spare slot: a record is fetched into it before the ring turns.
  for (std::int32_t i = 0; i <= FBufferCount; ++i) FBuffers.push_back(AllocRecordBuffer());
  FTempBuffer = AllocRecordBuffer();
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : FBuffers) FreeRecordBuffer(b);
  FBuffers.clear();
  if (FTempBuffer) FreeRecordBuffer(FTempBuffer);
  FTempBuffer = nullptr;
  FBufferRecords = 0;
  FActiveRecord = 0;
}

// A value below 1 becomes 1. While closed or opening, only the count is stored. Otherwise edits
// are posted, the cursor is put on the active record and the ring is rebuilt and refilled around
// that record.
void TDataSet::SetBufferCount(std::int32_t Value) {
  Value = std::max(Value, 1);
  if (Value == FBufferCount) return;
  FBufferCount = Value;
  if (!Active() || FState == dsOpening) return;
  CheckBrowseMode();
  UpdateCursorPos();
  AllocateBuffers();
  Resync(false, true);
}

// Empties the ring without freeing it; BOF and EOF are cleared, and each caller sets them to fit
// what it then reads.
void TDataSet::ClearBuffers() {
  FBufferRecords = 0;
  FActiveRecord = 0;
  FBOF = FEOF = false;
}

TDataSet::TFetchRun::TFetchRun(TDataSet& DataSet) : FDataSet(DataSet) {
  // Only the outermost run asks the descendant to hold; FHeld remembers its answer, so EndFetches
  // follows only a BeginFetches that answered true.
  FHeld = FDataSet.FFetchRuns == 0 && FDataSet.BeginFetches();
  ++FDataSet.FFetchRuns;
}

TDataSet::TFetchRun::~TFetchRun() {
  --FDataSet.FFetchRuns;
  if (FHeld) FDataSet.EndFetches();
}

TGetResult TDataSet::Fetch(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) {
  TGetResult result = GetRecord(Buffer, Mode, DoCheck);
  // Calculated fields are computed only for a record actually read.
  if (result == grOK) CalculateFields(Buffer);
  return result;
}

// With a full ring, slot is index FBufferCount, the spare. The cursor goes to the last buffered
// record so that gmNext reads the one after it; with an empty ring it reads from wherever the
// cursor stands. Example, count 3: A B C plus spare S; D is read into S, the rotation gives B C D
// A (A becomes the spare), and an active index of 2 (C) becomes 1, still C.
bool TDataSet::GetNextRecord() {
  const std::int32_t slot = FBufferRecords;  // the spare slot when the ring is full
  if (FBufferRecords > 0) InternalSetToRecord(Buffer(FBufferRecords - 1));
  if (Fetch(Buffer(slot), gmNext, true) != grOK) return false;
  if (FBufferRecords < FBufferCount) {
    ++FBufferRecords;
  } else {
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    FActiveRecord = std::max(FActiveRecord - 1, 0);
  }
  return true;
}

// Example, count 3: A B C plus spare S; Z is read into S and rotated to the front, giving Z A B C,
// and C falls out as the new spare. An active index of 0 (A) becomes 1, so the active record stays
// the same.
bool TDataSet::GetPriorRecord() {
  const bool hadRecords = FBufferRecords > 0;
  if (hadRecords) InternalSetToRecord(Buffer(0));
  if (Fetch(Buffer(FBufferCount), gmPrior, true) != grOK) return false;
  // The spare slot comes to the front; the last record drops out of a full ring.
  std::rotate(FBuffers.begin(), FBuffers.begin() + FBufferCount, FBuffers.end());
  if (FBufferRecords < FBufferCount) ++FBufferRecords;
  if (hadRecords) FActiveRecord = std::min(FActiveRecord + 1, FBufferRecords - 1);
  return true;
}

std::int32_t TDataSet::GetNextRecords() {
  std::int32_t n = 0;
  while (FBufferRecords < FBufferCount && GetNextRecord()) ++n;
  return n;
}

std::int32_t TDataSet::GetPriorRecords() {
  std::int32_t n = 0;
  while (FBufferRecords < FBufferCount && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::UpdateCursorPos() {
  // Only a buffer flagged bfCurrent stands for a record of the cursor; other buffers, such as a
  // new record, leave the cursor where it is.
  if (FBufferRecords > 0 && GetBookmarkFlag(Buffer(FActiveRecord)) == bfCurrent)
    InternalSetToRecord(Buffer(FActiveRecord));
}

void TDataSet::Resync(bool Exact, bool Center) {
  // The optional lets the run end before the links hear deDataSetChange; if the exact check
  // raises, the guard ends the run during unwinding.
  std::optional<TFetchRun> fetches(std::in_place, *this);
  ClearBuffers();
  TRecordBuffer first = Buffer(0);
  if (Fetch(first, gmCurrent, false) != grOK) {
    if (Exact) DatabaseError("Record not found", this);
    if (Fetch(first, gmNext, false) != grOK && Fetch(first, gmPrior, false) != grOK) {
      FBOF = FEOF = true;
      fetches.reset();
      DataEvent(deDataSetChange);
      return;
    }
  }
  FBufferRecords = 1;
  FActiveRecord = 0;
  // Example: 5 buffers read 2 records before the current one. Then the ring fills forward, and
  // backward again if the end came first.
  if (Center)
    for (std::int32_t i = 0; i < (FBufferCount - 1) / 2 && GetPriorRecord(); ++i) {}
  GetNextRecords();
  GetPriorRecords();
  fetches.reset();
  DataEvent(deDataSetChange);
}

void TDataSet::First() {
  CheckBrowseMode();
  Run(BeforeScroll);
  ClearBuffers();
  {
    TFetchRun fetches(*this);
    InternalFirst();
    GetNextRecords();
  }
  FBOF = true;
  // BOF is set even when records follow; EOF only when nothing was read.
  FEOF = FBufferRecords == 0;
  DataEvent(deDataSetChange);
  Run(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Run(BeforeScroll);
  ClearBuffers();
  {
    TFetchRun fetches(*this);
    InternalLast();
    GetPriorRecords();
  }
  FActiveRecord = std::max(FBufferRecords - 1, 0);
  FEOF = true;
  FBOF = FBufferRecords == 0;
  DataEvent(deDataSetChange);
  Run(AfterScroll);
}

std::int32_t TDataSet::MoveBy(std::int32_t Distance) {
  CheckBrowseMode();
  // A move toward an end already reached, or of zero, does nothing and fires no scroll events.
  if ((Distance > 0 && FEOF) || (Distance < 0 && FBOF) || Distance == 0) return 0;
  Run(BeforeScroll);
  FBOF = FEOF = false;
  // A step of one fetches at most one record, which holds what it needs itself.
  std::optional<TFetchRun> fetches;
  if (Distance > 1 || Distance < -1) fetches.emplace(*this);
  std::int32_t moved = 0;
  while (moved != Distance) {
    if (Distance > 0) {
      if (FActiveRecord + 1 < FBufferRecords) {
        ++FActiveRecord;
      } else if (GetNextRecord()) {
        // A full ring turned by GetNextRecord, so the new record is the last buffered one.
        FActiveRecord = FBufferRecords - 1;
      } else {
        FEOF = true;
        break;
      }
      ++moved;
    } else {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else if (GetPriorRecord()) {
        FActiveRecord = 0;
      } else {
        FBOF = true;
        break;
      }
      --moved;
    }
  }
  fetches.reset();
  DataEvent(deDataSetScroll);
  Run(AfterScroll);
  // Can fall short of Distance at an end: asked for 5 with 2 records left, it answers 2 and sets
  // EOF.
  return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::Refresh() {
  CheckBrowseMode();
  Run(BeforeRefresh);
  UpdateCursorPos();
  InternalRefresh();
  // Not exact: if the record is gone, the ring is rebuilt from the next or prior record.
  Resync(false, false);
  Run(AfterRefresh);
}

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark for a closed or empty dataset, or for an active buffer that is not flagged
  // bfCurrent.
  if (FState == dsInactive || IsEmpty() || GetBookmarkFlag(Buffer(FActiveRecord)) != bfCurrent) return {};
  return GetBookmarkData(Buffer(FActiveRecord));
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  Run(BeforeScroll);
  InternalGotoBookmark(Bookmark);
  // Raises "Record not found" when the bookmarked record cannot be read; AfterScroll is then
  // skipped.
  Resync(true, true);
  Run(AfterScroll);
}

std::int32_t TDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // Empty bookmarks sort after any other; otherwise the order is TBookmark's own ==/<, which a
  // descendant may replace with the records' order.
  if (Bookmark1.empty()) return Bookmark2.empty() ? 0 : 1;
  if (Bookmark2.empty()) return -1;
  return Bookmark1 == Bookmark2 ? 0 : Bookmark1 < Bookmark2 ? -1 : 1;
}

}  // namespace qxl
