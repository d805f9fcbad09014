#pragma once
// Scope guards of the dataset's calls into its cursor: the cursor's position
// kept across a temporary move, and a scratch record freed through the
// cursor. The dataset hands its own record buffers to the cursor's
// record-taking calls; they never become the cursor's, which would free
// them on close.
// Thread rule: the cursor's thread.
#include <cstdint>
#include <memory>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLOwnedRecord.h"

namespace qxl {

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
