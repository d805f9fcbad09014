/*
 * Supplies one shared system clock, a function-local static that reads platform::Now() on each
 * call.
 */
#include "Common/LocalClock.h"

namespace kemu {
namespace {

class TSystemLocalClock : public TLocalClock {
public:
  platform::TDateTime Now() override { return platform::Now(); }
};

}  // namespace

TLocalClock& SystemLocalClock() {
  static TSystemLocalClock clock;
  return clock;
}

}  // namespace kemu
