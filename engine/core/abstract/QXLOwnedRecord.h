#pragma once
// A scratch record of a cursor's layout, made and freed through the cursor,
// for a caller that reads a record without touching the cursor's current one.
// Thread rule: the cursor's thread.
#include <cstdint>

#include "engine/core/abstract/QXLCursor.h"

namespace qxl {

class TQXLOwnedRecord {
public:
  explicit TQXLOwnedRecord(TQXLCursor& Cursor) : FCursor(Cursor), FBuffer(Cursor.AllocateRecordBuffer()) {}
  ~TQXLOwnedRecord() {
    try {
      FCursor.FreeRecordBuffer(FBuffer);
    } catch (...) {
      // A damaged guard block cannot be reported from here.
    }
  }
  TQXLOwnedRecord(const TQXLOwnedRecord&) = delete;
  TQXLOwnedRecord& operator=(const TQXLOwnedRecord&) = delete;
  std::uint8_t* Get() const { return FBuffer; }

private:
  TQXLCursor& FCursor;
  std::uint8_t* FBuffer;
};

}  // namespace qxl
