#pragma once
// Text fields wider than WideTextFieldBytes (a CAST to a long VARCHAR, a
// column declared hundreds of megabytes wide) mostly hold far less than their
// width. Every writer keeps such a field's bytes after its terminator zero,
// so that clearing a record, finding its used bytes or copying the field
// costs the value, not the width. Narrower fields are taken whole, as before.
// Free functions without state; callers serialise access to the buffer.
#include <cstddef>
#include <cstdint>

#include "engine/core/values/QXLTypes.h"

namespace qxl {

class TQXLFieldDef;
class TQXLFieldDefs;

inline constexpr std::int32_t WideTextFieldBytes = 64 * 1024;

bool IsWideTextField(const TQXLFieldDef& Field);
// Bytes of the text at Data (Size bytes) up to and with its terminator (one
// byte, or a 16-bit unit for wide text); Size without a terminator.
std::int32_t HeldTextBytes(TQXLBaseFieldType Type, const std::uint8_t* Data, std::int32_t Size);
// The bytes of Buffer (Size long) up to its last byte that is not zero,
// found from the end a block at a time.
std::size_t UsedBytes(const std::uint8_t* Buffer, std::size_t Size);
// The first Size bytes of Record up to their last byte that is not zero,
// taking a wide text field's bytes after its terminator as zero.
std::int64_t RecordUsedBytes(const TQXLFieldDefs& Defs, const std::uint8_t* Record, std::int64_t Size);
// Zeroes bytes From to To of Record, a record of Defs whose first To bytes
// hold a record or zeros: a wide text field only as far as its value.
void ClearRecordBytes(const TQXLFieldDefs& Defs, std::uint8_t* Record, std::int64_t From, std::int64_t To);
// Writes Bytes bytes of text into a wide text field at Field and zeroes what
// the text it replaces held beyond them.
void ReplaceWideText(const TQXLFieldDef& Def, std::uint8_t* Field, const void* Text, std::int32_t Bytes);

}  // namespace qxl
