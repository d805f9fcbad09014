#pragma once
// Scope guards of the dataset's calls into its cursor: the record buffer the
// cursor works on for one call (the dataset's buffers never become the
// cursor's, which would free them on close), the cursor's position kept
// across a temporary move, and a scratch record freed through the cursor.
// Thread rule: the cursor's thread.
#include <cstdint>
#include <memory>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLOwnedRecord.h"

namespace qxl {

// The dataset's record lent to its cursor for one call (the cursor's lend).
using TQXLRecordUse = TQXLCursor::TRecordLend;

class TQXLPositionKeeper {
public:
  explicit TQXLPositionKeeper(TQXLCursor& Cursor) : FCursor(Cursor), FPosition(Cursor.SavePosition()) {}
  ~TQXLPositionKeeper() { FCursor.RestorePosition(*FPosition); }
  TQXLPositionKeeper(const TQXLPositionKeeper&) = delete;
  TQXLPositionKeeper& operator=(const TQXLPositionKeeper&) = delete;

private:
  TQXLCursor& FCursor;
  std::unique_ptr<TQXLCursorPosition> FPosition;
};

}  // namespace qxl
