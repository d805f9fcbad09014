#include "engine/core/values/QXLDefaultTaken.h"

#include "engine/core/values/QXLIntegerFit.h"

namespace qxl {

void RefuseDefaultTakenOutsideField(const TQXLVariant& Value, TQXLBaseFieldType Type, const std::string& FieldName) {
  RefuseValueOutsideInteger(Value, Type, FieldName);
}

}  // namespace qxl
