#include "engine/core/QXLLockWait.h"

#include <atomic>

#include "platform/Clock.h"

namespace qxl {

namespace {

std::atomic<std::uint32_t> Limit{0};

}  // namespace

std::uint32_t LockWaitLimitMS() { return Limit.load(std::memory_order_relaxed); }

std::uint32_t SetLockWaitLimitMS(std::uint32_t LimitMS) { return Limit.exchange(LimitMS, std::memory_order_relaxed); }

TQXLLockWait::TQXLLockWait() : FStart(platform::GetTickCount()), FLimit(LockWaitLimitMS()) {}

bool TQXLLockWait::Expired() const {
  // Unsigned difference: the tick count wraps.
  return FLimit > 0 && platform::GetTickCount() - FStart >= FLimit;
}

}  // namespace qxl
