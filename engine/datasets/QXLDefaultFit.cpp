/*
 * Checks a field definition's declared default against the field that will hold it. It first works
 * out the default's value: a constant expression is evaluated here, and any other default is taken
 * as it stands. It then passes that value, the field's base type, its created size and its name to
 * RefuseDefaultTakenOutsideField, which raises when the value does not fit.
 */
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
    // A default that is no expression is checked as the literal it is.
    value.Assign(Default, true);
    return value;
  }
  try {
    std::unique_ptr<TQXLBaseExpression> expression = CreateExpression();
    // A parse that fails leaves value NULL, and a NULL default passes the check, so the expression
    // is judged later, when a row takes it.
    if (!expression || !expression->ParseForDefaultValueExpression(Default.GetAsAnsiString())) return value;
    if (const TQXLVariant* result = expression->GetValue(true)) value.Assign(*result, true);
  } catch (const platform::Exception&) {
    // An evaluation that raises also gives NULL, so the default passes here instead of stopping
    // the definition.
    value.Clear();
  }
  return value;
}

}  // namespace

void RefuseDefaultOutsideField(const TQXLAdvFieldDef& Def) {
  const TQXLBaseFieldType base = AdvancedToBaseFieldType(Def.DataType);
  // A field of unknown base type, or one with no default, has nothing to check.
  if (base == bftUnknown || Def.DefaultValue.IsNull()) return;
  // An empty text declares no default.
  if (Def.DefaultValue.IsStringDataType() && Def.DefaultValue.GetAsAnsiString().empty()) return;
  RefuseDefaultTakenOutsideField(ValueOfDefault(Def.DefaultValue), base, CreatedFieldSize(Def), Def.Name);
}

void RefuseDefaultsOutsideFields(const TQXLAdvFieldDefs& Defs) {
  // The loop stops at the first field that raises, so later fields go unchecked.
  for (std::int32_t i = 0; i < Defs.Count(); ++i) RefuseDefaultOutsideField(Defs.Defs(i));
}

}  // namespace qxl
