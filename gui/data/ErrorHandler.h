#pragma once
// How the data widgets hand on an exception that a dataset raised inside a
// Qt frame (a slot, an event override, a model method): to the handler the
// host gives, never further up through Qt. Thread rule: the GUI thread.
#include <QtGlobal>

#include <exception>
#include <functional>
#include <stdexcept>

namespace qxl::gui {

using TErrorHandler = std::function<void(const std::exception&)>;

// Runs Step; an exception goes to Handler (or to Qt's warning output when the
// host set none). Answers whether Step finished.
template <typename F>
bool RunGuarded(const TErrorHandler& Handler, F&& Step) noexcept {
  auto report = [&](const std::exception& Error) noexcept {
    try {
      if (Handler)
        Handler(Error);
      else
        qWarning("%s", Error.what());
    } catch (...) {
      qWarning("The error handler raised while reporting: %s", Error.what());
    }
  };
  try {
    Step();
    return true;
  } catch (const std::exception& Error) {
    report(Error);
  } catch (...) {
    report(std::runtime_error("Unknown exception"));
  }
  return false;
}

}  // namespace qxl::gui
