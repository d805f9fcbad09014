#include "engine/datasets/QXLKeyFits.h"

#include <cstring>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

namespace {

// The byte of FieldNo's fit in a key buffer; -1 when it has none.
std::int32_t FitAt(const TQXLRecordLayout& Layout, std::int32_t FieldNo) {
  const std::int32_t at = Layout.KeyOffset + KeyInfoSize + FieldNo;
  return FieldNo >= 0 && at < Layout.KeyBufferSize ? at : -1;
}

}  // namespace

// A field with no fit byte (FitAt gives -1) is not stored; KeyFitOf then reads it as Exact.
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
    case static_cast<std::uint8_t>(TQXLKeyFit::Rows): return TQXLKeyFit::Rows;
    default: return TQXLKeyFit::Exact;
  }
}

// The copy is taken before it is stored; an earlier value for the same field is replaced, not
// added to.
void TQXLGivenKeys::Set(std::int32_t FieldNo, const TQXLVariant& Value) {
  auto copy = std::make_shared<TQXLVariant>();
  copy->Assign(Value, true);
  FValues[FieldNo] = std::move(copy);
}

const TQXLVariant* TQXLGivenKeys::Find(std::int32_t FieldNo) const {
  const auto found = FValues.find(FieldNo);
  return found == FValues.end() ? nullptr : found->second.get();
}

bool TQXLGivenKeys::SameAs(const TQXLGivenKeys& Other) const {
  if (FValues.size() != Other.FValues.size()) return false;
  // std::map iterates in key order and both maps have the same size, so a pair-wise walk compares
  // field for field.
  for (auto a = FValues.begin(), b = Other.FValues.begin(); a != FValues.end(); ++a, ++b) {
    const TQXLVariant& x = *a->second;
    const TQXLVariant& y = *b->second;
    if (a->first != b->first || x.DataType() != y.DataType() || x.IsNull() != y.IsNull() ||
        x.DataSize() != y.DataSize())
      return false;
    // A NULL's bytes are not compared, so two NULLs of the same type and size match.
    if (!x.IsNull() && std::memcmp(x.pData(), y.pData(), static_cast<std::size_t>(x.DataSize())) != 0) return false;
  }
  return true;
}

}  // namespace qxl
