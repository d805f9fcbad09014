#pragma once
// The text of a number, date, time, date-time or Boolean value written
// straight from its bytes: what reading the value as 8-bit text gives (UTF-8,
// by the process-wide format settings in force), without the converted block
// the general conversion builds. Row-by-row readers of result columns as text
// take this path.
// Thread rule: as the format settings, read-only after start-up.
#include <cstdint>
#include <string>

#include "engine/core/values/QXLTypes.h"

namespace qxl {

// Sets Text to the value's text and returns true for a value of a fixed-size
// type (Size bytes at Data, padded with zeros when short). Returns false,
// Text unspecified, for other types and for a value whose conversion fails:
// the general conversion then gives the text or raises its error.
bool FixedValueText(TQXLBaseFieldType Type, const void* Data, std::int32_t Size, std::string& Text);

}  // namespace qxl
