#include "engine/core/QXLErrorChain.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace qxl;

namespace {

// What Raise throws, as a caller's handler gets it.
std::exception_ptr Caught(const std::function<void()>& Raise) {
  try {
    Raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Raises Outer for what Inner raises.
std::function<void()> Around(const EQXLException& Outer, std::function<void()> Inner) {
  return [Outer, Inner] {
    try {
      Inner();
    } catch (...) {
      RaiseKeepingCause(Outer);
    }
  };
}

}  // namespace

// The wrapper keeps its own code and text; the codes under it are found at
// any depth, also under a link that is no engine error.
TEST(QXLErrorChain, FindsACodeAnywhereUnderTheWrappersItsTextUnchanged) {
  const std::function<void()> Damage = [] { throw EQXLException(30398, "Damaged"); };
  const std::function<void()> Foreign = [Damage] {
    try {
      Damage();
    } catch (...) {
      std::throw_with_nested(platform::Exception("Not the engine's"));
    }
  };
  const EQXLException Open(10303, "Open failed: %s", {"Damaged"});
  struct TCase {
    const char* Name;
    std::function<void()> Raise;
    std::vector<std::int32_t> Held, NotHeld;
  } Cases[] = {
      {"alone", Damage, {30398}, {10303}},
      {"wrapped", Around(Open, Damage), {10303, 30398}, {30250}},
      {"wrapped twice", Around(EQXLException(30250, "Drop"), Around(Open, Damage)), {30250, 10303, 30398}, {1}},
      {"under another error", Around(Open, Foreign), {10303, 30398}, {0}},
      {"a wrapper raised outside a handler", [Open] { RaiseKeepingCause(Open); }, {10303}, {30398}},
      {"no engine error", [] { throw std::runtime_error("x"); }, {}, {0, 30398}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::exception_ptr Error = Caught(Case.Raise);
    for (const std::int32_t Code : Case.Held) EXPECT_TRUE(ErrorChainHolds(Error, Code)) << Code;
    for (const std::int32_t Code : Case.NotHeld) EXPECT_FALSE(ErrorChainHolds(Error, Code)) << Code;
  }
  EXPECT_FALSE(ErrorChainHolds(nullptr, 30398));
  try {
    Around(Open, Damage)();
  } catch (const EQXLException& E) {
    EXPECT_EQ(E.NativeError, 10303);
    EXPECT_EQ(E.Message, "Open failed: Damaged - Native error: 10303");
  }
}
