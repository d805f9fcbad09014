#include "engine/datasets/QXLKeyFits.h"

#include "engine/core/abstract/QXLCursor.h"

namespace qxl {

namespace {

// The byte of FieldNo's fit in a key buffer; -1 when it has none.
std::int32_t FitAt(const TQXLRecordLayout& Layout, std::int32_t FieldNo) {
  const std::int32_t at = Layout.KeyOffset + KeyInfoSize + FieldNo;
  return FieldNo >= 0 && at < Layout.KeyBufferSize ? at : -1;
}

}  // namespace

void StoreKeyFit(std::uint8_t* Key, const TQXLRecordLayout& Layout, std::int32_t FieldNo, TQXLKeyFit Fit) {
  if (const std::int32_t at = FitAt(Layout, FieldNo); at >= 0) Key[at] = static_cast<std::uint8_t>(Fit);
}

TQXLKeyFit KeyFitOf(const std::uint8_t* Key, const TQXLRecordLayout& Layout, std::int32_t FieldNo) {
  const std::int32_t at = FitAt(Layout, FieldNo);
  if (at < 0) return TQXLKeyFit::Exact;
  switch (Key[at]) {
    case static_cast<std::uint8_t>(TQXLKeyFit::Above): return TQXLKeyFit::Above;
    case static_cast<std::uint8_t>(TQXLKeyFit::Below): return TQXLKeyFit::Below;
    case static_cast<std::uint8_t>(TQXLKeyFit::None): return TQXLKeyFit::None;
    default: return TQXLKeyFit::Exact;
  }
}

}  // namespace qxl
