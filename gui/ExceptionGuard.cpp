/*
 * Turns a captured exception into readable text, and passes exceptions to the guard's handler or,
 * when there is none or it throws, to standard error.
 */
#include "gui/ExceptionGuard.h"

#include <iostream>

#include "platform/Exception.h"

namespace gui {

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const platform::Exception& e) {
    return e.Message;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown exception";
}

void TExceptionGuard::Post(QObject* context, std::function<void()> body) {
  QMetaObject::invokeMethod(
      context, [this, body = std::move(body)] { Run(body); }, Qt::QueuedConnection);
}

void TExceptionGuard::Handle(std::exception_ptr error) noexcept {
  try {
    if (FHandler) {
      FHandler(error);
      return;
    }
  } catch (...) {
    // A handler that throws has its own exception reported instead of the one it was given.
    error = std::current_exception();
  }
  try {
    std::cerr << "Unhandled exception: " << ExceptionMessage(error) << std::endl;
  } catch (...) {
  }
}

}  // namespace gui
