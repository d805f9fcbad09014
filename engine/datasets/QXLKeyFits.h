#pragma once
// Where a dataset's key buffer keeps the fit (engine/core/search/QXLSearchKey.h)
// of each value written into it: a byte per field after the key info
// (TQXLKeyInfo), so that a key search, a nearest search or a range made from
// the buffer later, or from a copy of it, meets the records the values as
// given meet, not those of the key the field could hold. A value no key
// holds as the comparison orders it (fit Rows: a text for a number) is kept
// beside the buffer, as given (TQXLGivenKeys).
//
// Threads: the dataset's.
#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/search/QXLSearchKey.h"

namespace qxl {

struct TQXLRecordLayout;
class TQXLVariant;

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

// The values of fit Rows one key buffer was given, by field number: copied
// with the buffer, cleared with it.
class TQXLGivenKeys {
public:
  // Keeps a copy of Value for FieldNo.
  void Set(std::int32_t FieldNo, const TQXLVariant& Value);
  void Forget(std::int32_t FieldNo) { FValues.erase(FieldNo); }
  // The value given for FieldNo; nullptr when none is kept.
  const TQXLVariant* Find(std::int32_t FieldNo) const;
  void Clear() { FValues.clear(); }
  // The same fields, given values of the same types and bytes.
  bool SameAs(const TQXLGivenKeys& Other) const;

private:
  // Shared between copies: a kept value never changes.
  std::map<std::int32_t, std::shared_ptr<const TQXLVariant>> FValues;
};

}  // namespace qxl
