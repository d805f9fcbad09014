// The lock wait limit over the tries: each wait for a lock that another
// handle holds (a table lock, one taken along another, a record lock, the
// release of a record lock that needs the locks file, the header and the
// other file locks) ends once the limit has passed, however many tries its
// caller gave it; without a limit the tries alone decide.
#include <functional>

#include "engine/core/QXLLockWait.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/pager/QXLDatabaseFile.h"
#include "platform/Clock.h"
#include "tests/engine/storage/locks/LocksTestSupport.h"

using namespace qxl;

namespace locklimit {
namespace {

constexpr std::uint32_t LimitMS = 300;

TEST_F(LocksTest, EveryWaitForAnotherHandlesLockEndsAtTheLimit) {
  auto Holder = Open(), Waiter = Open();
  const TQXLPageItemID Record{10, 1};
  ASSERT_TRUE(Try(*Holder, 0, ltS));
  ASSERT_TRUE(Holder->Manager->LockRecord(0, Holder->A, Record, 1, 0));
  // The waiter's own record lock on another table, whose release then waits
  // for that locks file, held by the holder.
  ASSERT_TRUE(Waiter->Manager->LockRecord(1, Waiter->B, Record, 1, 0));
  ASSERT_TRUE(Holder->B.LockFile());
  const struct {
    const char* Wait;
    std::uint32_t Pause;  // the longest single pause of the wait
    std::function<bool()> Call;
  } Cases[] = {
      {"a table lock", 99, [&] { return Waiter->Manager->LockTable(1, ltRW, Waiter->A, 900, 100, false, true); }},
      {"a lock taken along another", 99,
       [&] {
         bool Along = false;
         return Waiter->Manager->LockTableWith(1, ltRW, ltXIRW, Waiter->A, 900, 100, Along);
       }},
      {"a record lock", 100, [&] { return Waiter->Manager->LockRecord(1, Waiter->A, Record, 15, 100); }},
      {"the release of a record lock", 20, [&] { return Waiter->Manager->UnlockRecord(1, Waiter->B, Record); }},
      {"a file lock", 20,
       [&] { return TryRepeatedly(QXLLockTries, QXLLockDelayMS, [&] { return Waiter->B.LockFile(); }); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Wait);
    platform::FakeClock Clock;
    platform::ScopedClock UseClock(Clock);
    const TQXLLockWaitLimit Limit(LimitMS);
    EXPECT_FALSE(Case.Call());
    EXPECT_GE(Clock.SleptMs(), LimitMS);
    EXPECT_LT(Clock.SleptMs(), LimitMS + Case.Pause);
  }
  // Without a limit the tries decide: the record lock's 15 pauses of 100 ms.
  platform::FakeClock Clock;
  platform::ScopedClock UseClock(Clock);
  EXPECT_FALSE(Waiter->Manager->LockRecord(1, Waiter->A, Record, 15, 100));
  EXPECT_EQ(Clock.SleptMs(), 1500u);
  Holder->B.UnlockFile();
}

TEST(LockWaitLimit, AWaitExpiresOnceTheLimitHasPassedSinceItBegan) {
  platform::FakeClock Clock(0xFFFFFF00u);  // the tick count wraps within the wait
  platform::ScopedClock UseClock(Clock);
  const TQXLLockWait Unlimited;
  {
    const TQXLLockWaitLimit Limit(LimitMS);
    const TQXLLockWait Wait;
    Clock.Advance(LimitMS - 1);
    EXPECT_FALSE(Wait.Expired());
    Clock.Advance(1);
    EXPECT_TRUE(Wait.Expired());
  }
  EXPECT_EQ(LockWaitLimitMS(), 0u);
  Clock.Advance(24u * 3600u * 1000u);
  EXPECT_FALSE(Unlimited.Expired());
}

}  // namespace
}  // namespace locklimit
