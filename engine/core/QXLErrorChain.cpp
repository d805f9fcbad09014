/*
 * Wraps an error with the one being handled as its cause, and walks such chains by rethrowing each
 * link and following std::nested_exception to its cause until a native code matches.
 */
#include "engine/core/QXLErrorChain.h"

namespace qxl {

namespace {

// The cause an exception keeps; null when it keeps none.
std::exception_ptr CauseOf(const std::exception& E) {
  const auto* Nested = dynamic_cast<const std::nested_exception*>(&E);
  return Nested ? Nested->nested_ptr() : nullptr;
}

}  // namespace

void RaiseKeepingCause(const EQXLException& Wrapper) { std::throw_with_nested(Wrapper); }

bool ErrorChainHolds(std::exception_ptr Error, std::int32_t NativeCode) {
  while (Error) {
    try {
      std::rethrow_exception(Error);
    } catch (const EQXLException& E) {
      if (E.NativeError == NativeCode) return true;
      Error = CauseOf(E);
    } catch (const std::exception& E) {
      Error = CauseOf(E);
    } catch (...) {
      // A link not derived from std::exception has no code or reachable cause, so the walk stops
      // with false.
      return false;
    }
  }
  return false;
}

}  // namespace qxl
