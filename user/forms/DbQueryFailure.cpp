/*
 * Reports a failed database read at Error level, prefixed "Db query failed: ", and returns.
 */
#include "user/forms/DbQueryFailure.h"

#include "Common/MsgUtils.h"
#include "gui/ExceptionGuard.h"

namespace kemu {

void ReportDbQueryFailure(std::exception_ptr Error) {
  TMsg::Error("Db query failed: " + gui::ExceptionMessage(Error), TMsgId(0));
}

}  // namespace kemu
