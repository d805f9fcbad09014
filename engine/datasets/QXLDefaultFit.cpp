#include "engine/datasets/QXLDefaultFit.h"

#include <memory>

#include "engine/core/QXLExpression.h"
#include "engine/core/values/QXLDefaultTaken.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "platform/Exception.h"

namespace qxl {

namespace {

// The value Default stands for: an expression's value, else itself; NULL
// when an expression gives none here.
TQXLVariant ValueOfDefault(const TQXLVariant& Default) {
  TQXLVariant value;
  if (!IsDefaultValueExpression(Default)) {
    value.Assign(Default, true);
    return value;
  }
  try {
    std::unique_ptr<TQXLBaseExpression> expression = CreateExpression();
    if (!expression || !expression->ParseForDefaultValueExpression(Default.GetAsAnsiString())) return value;
    if (const TQXLVariant* result = expression->GetValue(true)) value.Assign(*result, true);
  } catch (const platform::Exception&) {
    value.Clear();
  }
  return value;
}

}  // namespace

void RefuseDefaultsOutsideFields(const TQXLAdvFieldDefs& Defs) {
  for (std::int32_t i = 0; i < Defs.Count(); ++i) {
    const TQXLAdvFieldDef& def = Defs.Defs(i);
    const TQXLBaseFieldType base = AdvancedToBaseFieldType(def.DataType);
    if (base == bftUnknown || def.DefaultValue.IsNull()) continue;
    // An empty text declares no default.
    if (def.DefaultValue.IsStringDataType() && def.DefaultValue.GetAsAnsiString().empty()) continue;
    RefuseDefaultTakenOutsideField(ValueOfDefault(def.DefaultValue), base, CreatedFieldSize(def), def.Name);
  }
}

}  // namespace qxl
