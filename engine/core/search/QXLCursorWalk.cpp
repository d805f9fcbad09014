/*
 * Keeps a record walk over a table for reuse by a cursor whose position and search state have not
 * changed. The constructor takes a snapshot of the cursor's session, index, range, filter settings
 * and range key bytes; Fits compares a cursor against that snapshot and checks that the iterator
 * still sits on the cursor's record before the walk may be reused.
 */
#include "engine/core/search/QXLCursorWalk.h"

#include <cstring>

#include "engine/core/abstract/QXLCursor.h"

namespace qxl {

namespace {

std::vector<std::uint8_t> KeyCopy(const std::uint8_t* Buffer, std::int32_t Size) {
  // No buffer or no key size is kept as an empty copy.
  if (!Buffer || Size <= 0) return {};
  return {Buffer, Buffer + Size};
}

bool SameKey(const std::vector<std::uint8_t>& Kept, const std::uint8_t* Buffer, std::int32_t Size) {
  // A missing buffer matches only a walk that kept no bytes.
  if (!Buffer || Size <= 0) return Kept.empty();
  return Kept.size() == static_cast<std::size_t>(Size) && std::memcmp(Kept.data(), Buffer, Kept.size()) == 0;
}

}  // namespace

// The range buffers are kept both as pointers and as copies of their KeyBufferSize bytes, so Fits
// notices a range rewritten in the same buffer as well as a new buffer.
TQXLCursorWalk::TQXLCursorWalk(const TQXLTableData& Table, const TQXLCursor& Cursor,
                               std::unique_ptr<TQXLRecordIterator> Iterator)
    : FTable(&Table),
      FIterator(std::move(Iterator)),
      FSessionID(Cursor.SessionID()),
      FIndexID(Cursor.IndexID()),
      FRangeStart(Cursor.Range().StartBuffer),
      FRangeEnd(Cursor.Range().EndBuffer),
      FStartCount(Cursor.Range().StartKeyFieldCount),
      FEndCount(Cursor.Range().EndKeyFieldCount),
      FStartExclusive(Cursor.Range().StartExclusive),
      FEndExclusive(Cursor.Range().EndExclusive),
      FFilterRecord(static_cast<bool>(Cursor.FilterRecordEvent())),
      LSQLFilter(Cursor.SQLFilterExpression()),
      FStartKey(KeyCopy(Cursor.Range().StartBuffer, Cursor.Layout().KeyBufferSize)),
      FEndKey(KeyCopy(Cursor.Range().EndBuffer, Cursor.Layout().KeyBufferSize)),
      FRowCheck(Cursor.Range().RowCheck) {}

bool TQXLCursorWalk::CanKeep(const TQXLCursor& Cursor) {
  return !Cursor.FilterExpression() && !Cursor.IsDistinctApplied();
}

bool TQXLCursorWalk::Fits(const TQXLTableData& Table, const TQXLCursor& Cursor) {
  // A filter expression or DISTINCT rules reuse out, and so does a cursor at either end of its
  // walk.
  if (&Table != FTable || !CanKeep(Cursor) || Cursor.AtFirstPosition() || Cursor.AtLastPosition()) return false;
  if (Cursor.SessionID() != FSessionID || Cursor.IndexID() != FIndexID ||
      Cursor.Range().StartBuffer != FRangeStart || Cursor.Range().EndBuffer != FRangeEnd ||
      Cursor.Range().StartKeyFieldCount != FStartCount || Cursor.Range().EndKeyFieldCount != FEndCount ||
      Cursor.Range().StartExclusive != FStartExclusive || Cursor.Range().EndExclusive != FEndExclusive ||
      Cursor.Range().RowCheck != FRowCheck ||
      static_cast<bool>(Cursor.FilterRecordEvent()) != FFilterRecord || Cursor.SQLFilterExpression() != LSQLFilter)
    return false;
  if (!SameKey(FStartKey, Cursor.Range().StartBuffer, Cursor.Layout().KeyBufferSize) ||
      !SameKey(FEndKey, Cursor.Range().EndBuffer, Cursor.Layout().KeyBufferSize))
    return false;
  return FIterator->RecordID() == Cursor.CurrentRecordID() && FIterator->PlaceHolds();
}

}  // namespace qxl
