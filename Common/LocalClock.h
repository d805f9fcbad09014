#pragma once
// The local date and time now, behind a seam, so that log lines and backup
// names can be checked at a fixed moment.
// Thread rule: the system clock may be used from any thread; a fixed clock
// belongs to its test.
#include "platform/DateTime.h"

namespace kemu {

class TLocalClock {
public:
  virtual ~TLocalClock() = default;
  virtual platform::TDateTime Now() = 0;
};

// platform::Now().
TLocalClock& SystemLocalClock();

// Always the moment it was given (tests).
class TFixedLocalClock : public TLocalClock {
public:
  explicit TFixedLocalClock(platform::TDateTime aNow) : Moment(aNow) {}
  platform::TDateTime Now() override { return Moment; }
  platform::TDateTime Moment;
};

}  // namespace kemu
