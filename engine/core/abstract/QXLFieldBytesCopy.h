#pragma once
// A field copied between two records of fixed layouts as its bytes: the null
// bit and the value's place in each, as a cursor's CopyFieldValue copies a
// field of one memory form (the cursor's FieldBytesCopy finds it). A caller
// copying many rows finds it once and applies it to each row.
// Thread rule: a plain value; the records are the caller's.
#include <cstdint>
#include <cstring>

#include "engine/core/containers/QXLBitBuffer.h"

namespace qxl {

struct TQXLFieldBytesCopy {
  std::int32_t SourceBit = 0;
  std::int32_t SourceOffset = 0;
  std::int32_t Size = 0;
  std::int32_t DestBit = 0;
  std::int32_t DestOffset = 0;

  // NULL sets only the destination's null bit, as CopyFieldValue does.
  // Inline: a result table applies it to every column of every row.
  void Apply(const std::uint8_t* Record, std::uint8_t* DestRecord) const {
    if (GetBitInBuffer(SourceBit, Record)) {
      SetBitInBuffer(true, DestBit, DestRecord);
      return;
    }
    std::memcpy(DestRecord + DestOffset, Record + SourceOffset, static_cast<std::size_t>(Size));
    SetBitInBuffer(false, DestBit, DestRecord);
  }
};

}  // namespace qxl
