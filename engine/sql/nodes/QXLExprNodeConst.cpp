/*
 * Implements the constant node's value reads and the text tests that the LIKE prefix rewrite and
 * index use ask of it. Each text test marks the value inspected before it checks for NULL or a
 * non-text type, so even a test that answers false pins the value against later replacement.
 */
#include "engine/sql/nodes/QXLExprNodeConst.h"

#include "engine/sql/nodes/QXLNodeText.h"
#include "platform/CaseMap.h"

namespace qxl {

TQXLExprNodeConst::TQXLExprNodeConst() : TQXLExprNode(true, false) {}

TQXLVariant* TQXLExprNodeConst::GetDataValue() { return &Value(); }

TQXLAdvancedFieldType TQXLExprNodeConst::GetDataType() { return BaseToAdvancedFieldType(Value().DataType()); }

std::int32_t TQXLExprNodeConst::GetDataSize() {
  const TQXLVariant& v = Value();
  if (v.IsNull() || !v.IsStringDataType()) return 0;
  const std::int32_t length = TextLengthOf(v);
  return v.IsWideStringDataType() ? 2 * length : length;
}

bool TQXLExprNodeConst::CanBeAssigned(TQXLAO*, TQXLAO*, TQXLCursor*, bool) { return true; }

bool TQXLExprNodeConst::IsLikePatternEqualToPartialComparePattern() const {
  MarkValueInspected();
  const TQXLVariant& v = Value();
  if (v.IsNull() || !v.IsStringDataType()) return false;
  const std::u16string text = WideTextOf(v);
  // Example: 'abc%' has its only '%' at index 3, which is size - 1, and no '_', so it qualifies;
  // 'a%c%' finds its first '%' at 1, not 3, so it fails; a lone '%' is too short.
  if (text.size() < 2) return false;
  return text.find(u'%') == text.size() - 1 && text.find(u'_') == std::u16string::npos;
}

void TQXLExprNodeConst::TruncateForPartialCompare() {
  MarkValueInspected();
  TQXLVariant& v = Value();
  if (v.IsNull() || !v.IsStringDataType()) return;
  const TQXLBaseFieldType type = v.DataType();
  if (v.IsWideStringDataType()) {
    std::u16string text = WideTextOf(v);
    // Relies on the LIKE test above having passed: the text then ends in '%' and keeps at least
    // one character once it is dropped.
    text.pop_back();
    // Written back with the type it had, so a fixed or a varying text type stays as it was.
    SetWideText(v, text, type);
  } else {
    std::string text = AnsiTextOf(v);
    text.pop_back();
    SetAnsiText(v, text, type);
  }
}

bool TQXLExprNodeConst::IsUpperCase() const {
  MarkValueInspected();
  const TQXLVariant& v = Value();
  if (v.IsNull() || !v.IsStringDataType()) return false;
  if (v.IsWideStringDataType()) {
    const std::u16string text = WideTextOf(v);
    // A text with no letters equals both of its case forms, so IsUpperCase and IsLowerCase can
    // both be true for it.
    return text == platform::UpperCaseWide(text);
  }
  const std::string text = AnsiTextOf(v);
  return text == platform::UpperCaseAnsi(text);
}

bool TQXLExprNodeConst::IsLowerCase() const {
  MarkValueInspected();
  const TQXLVariant& v = Value();
  if (v.IsNull() || !v.IsStringDataType()) return false;
  if (v.IsWideStringDataType()) {
    const std::u16string text = WideTextOf(v);
    return text == platform::LowerCaseWide(text);
  }
  const std::string text = AnsiTextOf(v);
  return text == platform::LowerCaseAnsi(text);
}

}  // namespace qxl
