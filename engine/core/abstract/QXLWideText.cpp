/*
 * Measures and clears record bytes so that a text field wider than WideTextFieldBytes costs only
 * its value. A field's terminator bounds its text, and a zero tail is trimmed a block at a time.
 * The record's used length is found by walking the field definitions from the last one backward.
 * Clearing and replacing then touch bytes only as far as those measures reach.
 */
#include "engine/core/abstract/QXLWideText.h"

#include <algorithm>
#include <cstring>

#include "engine/core/schema/QXLFieldDef.h"

namespace qxl {

bool IsWideTextField(const TQXLFieldDef& Field) {
  return IsStringBaseFieldType(Field.BaseFieldType) && Field.MemoryDataSize > WideTextFieldBytes;
}

std::int32_t HeldTextBytes(TQXLBaseFieldType Type, const std::uint8_t* Data, std::int32_t Size) {
  if (Size <= 0) return 0;
  if (!IsWideStringBaseFieldType(Type)) {
    const void* end = std::memchr(Data, 0, static_cast<std::size_t>(Size));
    // For example, Size 10 with a zero at offset 3 gives 4, terminator counted; with no zero it
    // gives 10.
    return end ? static_cast<std::int32_t>(static_cast<const std::uint8_t*>(end) - Data) + 1 : Size;
  }
  std::int32_t n = 0;
  while (n + 2 <= Size && (Data[n] | Data[n + 1])) n += 2;
  // Wide text steps a 16-bit unit at a time and a zero unit adds 2. The result is capped at Size,
  // so Size 5 without a terminator stops at n 4 and gives 5.
  return std::min(n + 2, Size);
}

std::size_t UsedBytes(const std::uint8_t* Buffer, std::size_t Size) {
  // The zero tail is compared a block at a time against zeros (memcmp runs
  // at memory speed), then the block holding the last byte set byte by byte.
  static constexpr std::size_t Block = 4096;
  static constexpr std::uint8_t Zeros[Block] = {};
  std::size_t Used = Size;
  while (Used >= Block && std::memcmp(Buffer + Used - Block, Zeros, Block) == 0) Used -= Block;
  while (Used > 0 && Buffer[Used - 1] == 0) --Used;
  return Used;
}

std::int64_t RecordUsedBytes(const TQXLFieldDefs& Defs, const std::uint8_t* Record, std::int64_t Size) {
  // From the end: the bytes after a wide field are looked at byte by byte,
  // the wide field itself only up to its terminator.
  std::int64_t end = Size;
  for (std::int32_t i = Defs.Count() - 1; i >= 0; --i) {
    const TQXLFieldDef& f = *Defs.GetDef(i);
    const std::int64_t fieldEnd = std::int64_t{f.MemoryOffset} + f.MemoryDataSize;
    // Narrow fields, and a wide field ending past what is still to be scanned, are left to the
    // byte scans.
    if (!IsWideTextField(f) || fieldEnd > end) continue;
    const std::size_t after = UsedBytes(Record + fieldEnd, static_cast<std::size_t>(end - fieldEnd));
    // A set byte after the field ends the search there, so the field's own text is never measured.
    if (after > 0) return fieldEnd + static_cast<std::int64_t>(after);
    const std::uint8_t* field = Record + f.MemoryOffset;
    const std::int32_t held = HeldTextBytes(f.BaseFieldType, field, f.MemoryDataSize);
    const std::size_t text = UsedBytes(field, static_cast<std::size_t>(held));
    // With text found, the used bytes end inside the field; its bytes past the terminator count as
    // unused.
    if (text > 0) return f.MemoryOffset + static_cast<std::int64_t>(text);
    // An empty wide field: the scan goes on before it, skipping its whole width.
    end = f.MemoryOffset;
  }
  return static_cast<std::int64_t>(UsedBytes(Record, static_cast<std::size_t>(end)));
}

void ClearRecordBytes(const TQXLFieldDefs& Defs, std::uint8_t* Record, std::int64_t From, std::int64_t To) {
  if (To <= From) return;
  // Ranges up to WideTextFieldBytes are zeroed whole. A longer range is zeroed only up to the
  // record's used bytes, since the bytes beyond them are zero already.
  const std::int64_t used = To - From > WideTextFieldBytes ? std::min(RecordUsedBytes(Defs, Record, To), To) : To;
  if (used > From) std::memset(Record + From, 0, static_cast<std::size_t>(used - From));
}

void ReplaceWideText(const TQXLFieldDef& Def, std::uint8_t* Field, const void* Text, std::int32_t Bytes) {
  const std::int32_t old = HeldTextBytes(Def.BaseFieldType, Field, Def.MemoryDataSize);
  std::memcpy(Field, Text, static_cast<std::size_t>(Bytes));
  // Only what the old text held past the new one is cleared; the field's bytes past the old
  // terminator are zero already.
  if (old > Bytes) std::memset(Field + Bytes, 0, static_cast<std::size_t>(old - Bytes));
}

}  // namespace qxl
