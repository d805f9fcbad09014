#include "engine/core/QXLLockWait.h"

#include <atomic>

#include "platform/Clock.h"

namespace qxl {

namespace {

std::atomic<std::uint32_t> Limit{0};

}  // namespace

std::uint32_t LockWaitLimitMS() { return Limit.load(std::memory_order_relaxed); }

std::uint32_t SetLockWaitLimitMS(std::uint32_t LimitMS) { return Limit.exchange(LimitMS, std::memory_order_relaxed); }

// Without a limit the clock is not read: a wait is then what its tries make it.
TQXLLockWait::TQXLLockWait() : FStart(0), FLimit(LockWaitLimitMS()) {
  if (FLimit > 0) FStart = platform::GetTickCount();
}

bool TQXLLockWait::Expired() const {
  // Unsigned difference: the tick count wraps.
  return FLimit > 0 && platform::GetTickCount() - FStart >= FLimit;
}

}  // namespace qxl
