#include "user/logic/ExceptionPolicy.h"

#include "Common/MsgExceptions.h"
#include "engine/core/QXLErrorChain.h"
#include "engine/core/QXLException.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "gui/ExceptionGuard.h"
#include "user/logic/UserFailure.h"

namespace kemu {

namespace {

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

// KEMU does not repair a file; the person is told which program does,
// also when the damage lies under the error of the step that met it (a
// statement's table open).
bool NeedsRepair(std::exception_ptr Error) { return qxl::ErrorChainHolds(Error, qxl::TQXLTableListFile::DamagedCode); }

}  // namespace

TExceptionVerdict JudgeException(std::exception_ptr Error) {
  const std::string Message = gui::ExceptionMessage(Error);
  if (const std::optional<std::string> Cause = ActionableCause(Error))
    return {false, *Cause, "Application exception message: " + Message};
  if (!IsFatal(Error)) return {false, Message, "Application exception message: " + Message};
  const std::string Advice = NeedsRepair(Error) ? std::string(NeedsRepairAdvice) + "\r\n" : std::string();
  const std::string Text = Message + "\r\n" + Advice + "Application will be closed after fatal error!";
  return {true, Text, "Application exception: " + Text};
}

}  // namespace kemu
