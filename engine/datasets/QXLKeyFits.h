#pragma once
// Where a dataset's key buffer keeps the fit (engine/core/search/QXLSearchKey.h)
// of each value written into it: a byte per field after the key info
// (TQXLKeyInfo), so that a key search, a nearest search or a range made from
// the buffer later, or from a copy of it, meets the records the values as
// given meet, not those of the key the field could hold.
//
// Threads: the dataset's.
#include <cstdint>

#include "engine/core/search/QXLSearchKey.h"

namespace qxl {

struct TQXLRecordLayout;

// The dataset layer's key info: modified, exclusive and the key field count.
constexpr std::int32_t KeyInfoSize = 6;

// The size of a key buffer whose key info lies at KeyOffset, for FieldCount fields.
constexpr std::int32_t KeyBufferSizeFor(std::int32_t KeyOffset, std::int32_t FieldCount) {
  return KeyOffset + KeyInfoSize + FieldCount;
}

// The fit of field FieldNo's value in Key; a field past the buffer's fits
// (none is kept for it) counts as Exact.
void StoreKeyFit(std::uint8_t* Key, const TQXLRecordLayout& Layout, std::int32_t FieldNo, TQXLKeyFit Fit);
TQXLKeyFit KeyFitOf(const std::uint8_t* Key, const TQXLRecordLayout& Layout, std::int32_t FieldNo);

}  // namespace qxl
