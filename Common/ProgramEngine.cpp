/*
 * Registers the SQL expressions once the members exist, and unregisters them before the members
 * end.
 */
#include "Common/ProgramEngine.h"

#include "engine/sql/expr/QXLExpressionServices.h"

namespace kemu {

TProgramEngine::TProgramEngine() { qxl::RegisterSQLExpressions(); }

TProgramEngine::~TProgramEngine() { qxl::UnregisterSQLExpressions(); }

}  // namespace kemu
