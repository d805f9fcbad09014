#pragma once
// How long a wait for a lock that another process holds may last. Each wait
// makes the tries its caller gives it; a program that must answer its user
// in a few seconds sets a limit, and every wait then also ends once that
// much time has passed since it began (after one try at least), refused as
// if its tries had run out. Without a limit (0, the default) the tries
// alone decide, which for some waits is a minute and more: a process
// stopped while it holds a lock would keep a user's save waiting that long.
// Time is the clock seam's tick count, so that a test's clock runs it.
//
// Threads: the limit is process-wide and may be set from any thread; a
// wait belongs to the thread that waits.
#include <cstdint>

namespace qxl {

// The limit of KEMU and KEMUMa: a refusal that tells the user the data is
// in use, in about four seconds.
inline constexpr std::uint32_t QXLProgramLockWaitLimitMS = 4000;

std::uint32_t LockWaitLimitMS();
// Sets the limit (0: none) and answers the one before.
std::uint32_t SetLockWaitLimitMS(std::uint32_t LimitMS);

// One wait, from its construction on.
class TQXLLockWait {
public:
  TQXLLockWait();
  // Whether the limit has passed since the wait began.
  bool Expired() const;

private:
  std::uint32_t FStart;
  std::uint32_t FLimit;
};

// Sets a limit for its scope, the one before coming back at its end.
class TQXLLockWaitLimit {
public:
  explicit TQXLLockWaitLimit(std::uint32_t LimitMS) : FPrevious(SetLockWaitLimitMS(LimitMS)) {}
  ~TQXLLockWaitLimit() { SetLockWaitLimitMS(FPrevious); }
  TQXLLockWaitLimit(const TQXLLockWaitLimit&) = delete;
  TQXLLockWaitLimit& operator=(const TQXLLockWaitLimit&) = delete;

private:
  std::uint32_t FPrevious;
};

}  // namespace qxl
