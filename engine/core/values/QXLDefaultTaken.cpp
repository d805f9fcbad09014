#include "engine/core/values/QXLDefaultTaken.h"

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLIntegerFit.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

namespace {

[[noreturn]] void RefuseDefault(const TQXLVariant& Value, const std::string& FieldName) {
  throw EQXLException(IntegerFitCode, "Value %s does not fit field '%s'", {Value.GetAsAnsiString(), FieldName});
}

// As a row taking it would convert it: a text must spell a whole number, a
// float is taken by its whole part and must lie within 64 bits; then the
// number must lie within the field's type.
void RefuseIntegerDefault(const TQXLVariant& Value, TQXLBaseFieldType Type, const std::string& FieldName) {
  const TQXLBaseFieldType type = Value.DataType();
  if (Value.IsStringDataType()) {
    std::int64_t number = 0;
    if (!WholeNumberOf(Value, number)) RefuseDefault(Value, FieldName);
    RefuseNumberOutsideInteger(number, Type, FieldName);
    return;
  }
  if (IsFloatType(type) || type == bftCurrency) {
    // From 2^63 on, and below -2^63 by a whole number or more, the whole
    // part lies past 64 bits; a NaN has none.
    const long double number = Value.GetAsExtended();
    if (!(number > -9223372036854775809.0L && number < 9223372036854775808.0L)) RefuseDefault(Value, FieldName);
  }
  RefuseValueOutsideInteger(Value, Type, FieldName);
}

bool HasLength(TQXLBaseFieldType Type) {
  return IsStringBaseFieldType(Type) || Type == bftBytes || Type == bftVarBytes;
}

// As a value given to the field is written: made the field's type, then
// bounded by the field's width.
void RefuseConvertedDefault(const TQXLVariant& Value, TQXLBaseFieldType Type, std::int32_t Size,
                            const std::string& FieldName) {
  TQXLVariant converted;
  converted.Assign(Value, true);
  try {
    converted.Cast(Type);
  } catch (const platform::Exception&) {
    RefuseDefault(Value, FieldName);
  }
  // A field of no length is refused for that where it is declared.
  if (HasLength(Type) && Size > 0 && converted.DataSize() > GetDataTypeSize(Type, Size))
    RefuseDefault(Value, FieldName);
}

}  // namespace

void RefuseDefaultTakenOutsideField(const TQXLVariant& Value, TQXLBaseFieldType Type, std::int32_t Size,
                                    const std::string& FieldName) {
  if (Value.IsNull() || IsBlobBaseFieldType(Type)) return;
  if (IsIntegerType(Type))
    RefuseIntegerDefault(Value, Type, FieldName);
  else
    RefuseConvertedDefault(Value, Type, Size, FieldName);
}

}  // namespace qxl
