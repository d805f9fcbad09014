/*
 * Turns an exception no form caught into a verdict for the box and the debug window. An actionable
 * cause is shown in its own words and work goes on. Otherwise the message gains repair advice when
 * NeedsRepair says so, and only engine and EMsg exceptions make it fatal.
 */
#include "user/logic/ExceptionPolicy.h"

#include "Common/MsgExceptions.h"
#include "engine/core/QXLException.h"
#include "gui/ExceptionGuard.h"
#include "user/logic/UserFailure.h"

namespace kemu {

namespace {

// A null pointer or any other exception type counts as not fatal.
bool IsFatal(std::exception_ptr Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const qxl::EQXLException&) {
    return true;
  } catch (const EMsg&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace

TExceptionVerdict JudgeException(std::exception_ptr Error) {
  const std::string Message = gui::ExceptionMessage(Error);
  if (const std::optional<std::string> Cause = ActionableCause(Error))
    return {false, *Cause, "Application exception message: " + Message};
  const std::string Advice = NeedsRepair(Error) ? std::string("\r\n") + NeedsRepairAdvice : std::string();
  if (!IsFatal(Error)) return {false, Message + Advice, "Application exception message: " + Message};
  const std::string Text = Message + Advice + "\r\nApplication will be closed after fatal error!";
  return {true, Text, "Application exception: " + Text};
}

}  // namespace kemu
