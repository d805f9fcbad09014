// Releases of this process's own locks beside another process that was
// stopped (SIGSTOP, as a suspended laptop is) while it held the table's locks
// file: under the programs' lock wait limit the release runs out. The lock
// must then stay what its owner's list says, held and known to be held, and
// go at the owner's next lock action, transaction end or session end once
// the other process has gone on.
#include <algorithm>
#include <functional>
#include <string>

#include "engine/core/QXLLockWait.h"
#include "platform/Clock.h"
#include "tests/engine/storage/files/AnnouncingWorker.h"
#include "tests/engine/storage/locks/LocksTestSupport.h"

using namespace qxl;

namespace {

const TQXLPageItemID Record1{10, 1};
const TQXLPageItemID Record2{10, 2};

class LockReleaseRunOutTest : public LocksTest {
protected:
  // Whether session 0 of H has Type on table A in its list.
  bool Listed(THandle& H, TQXLLockType Type) const {
    const auto& Items = H.Manager->SessionLocks(0).Items();
    return std::any_of(Items.begin(), Items.end(), [&](const TQXLTableLockItem& Item) {
      return Item.LockType == Type && Item.LocksFilePageNo == TablePageA;
    });
  }
  // Another process's one try at Lock on table A as session 2.
  std::string OtherTries(const std::string& Tag, const std::string& Lock) {
    return StartAnnouncing(Dir, Tag, {"hold", Name, std::to_string(TablePageA), "2", Lock}).Line;
  }
  // Runs Release with the programs' limit on a test clock while another
  // process, stopped, holds table A's locks file; then lets that process go
  // on and end.
  void RunOut(const std::string& Tag, const std::function<void()>& Release) {
    auto Stopped = StartAnnouncing(Dir, Tag, {"hold", Name, std::to_string(TablePageA), "3", "F"});
    ASSERT_EQ(Stopped.Line, "granted");
    ASSERT_TRUE(Stopped.Worker->AwaitStopped()) << Stopped.Worker->Errors();
    {
      platform::FakeClock Clock;
      platform::ScopedClock UseClock(Clock);
      const TQXLLockWaitLimit Limit(QXLProgramLockWaitLimitMS);
      Release();
      // Each wait ended at the limit, not after its full tries.
      EXPECT_LE(Clock.SleptMs(), 2u * QXLProgramLockWaitLimitMS + 100u);
    }
    Stopped.Worker->Continue();
    ASSERT_TRUE(Stopped.Worker->Succeeds());
  }
};

TEST_F(LockReleaseRunOutTest, ARecordLockWhoseReleaseRanOutGoesAtTheOwnersNextStep) {
  const struct {
    const char* Next;
    std::function<void(THandle&)> Step;
    std::function<void(THandle&)> Undo;  // gives back what Step took
    bool OwnsRecord2;                    // Step locked record 10.2
  } Cases[] = {
      {"a table lock on another table",
       [](THandle& H) { EXPECT_TRUE(H.Manager->LockTable(0, ltIS, H.B, 1, 0, false, false)); },
       [](THandle& H) { EXPECT_TRUE(H.Manager->UnlockTable(0, ltIS, H.B, false, false)); }, false},
      {"a transaction's end", [](THandle& H) { EXPECT_TRUE(H.Manager->ClearTransactionLocks(0)); }, [](THandle&) {},
       false},
      {"the session's end", [](THandle& H) { EXPECT_TRUE(H.Manager->ReleaseLeftLocks(0)); }, [](THandle&) {}, false},
      {"another record lock on the same table",
       [](THandle& H) { EXPECT_TRUE(H.Manager->LockRecord(0, H.A, Record2, 1, 0)); },
       [](THandle& H) { EXPECT_TRUE(H.Manager->UnlockRecord(0, H.A, Record2)); }, true},
  };
  int Round = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Next);
    const std::string Tag = "record" + std::to_string(++Round);
    auto H = Open();
    ASSERT_TRUE(H->Manager->LockRecord(0, H->A, Record1, 1, 0));
    RunOut(Tag, [&] { EXPECT_FALSE(H->Manager->UnlockRecord(0, H->A, Record1)); });
    // The record stays locked for every other process, and its owner knows it.
    EXPECT_TRUE(ByteHeld(0, ltU));
    EXPECT_TRUE(Listed(*H, ltU));
    EXPECT_TRUE(H->Manager->HoldsAnyLock(0, TablePageA));
    EXPECT_EQ(OtherTries(Tag + "before", "R10.1"), "refused");

    Case.Step(*H);
    EXPECT_EQ(OtherTries(Tag + "after", "R10.1"), "granted");
    EXPECT_EQ(OtherTries(Tag + "second", "R10.2"), Case.OwnsRecord2 ? "refused" : "granted");
    EXPECT_EQ(ByteHeld(0, ltU), Case.OwnsRecord2);
    EXPECT_EQ(Listed(*H, ltU), Case.OwnsRecord2);
    Case.Undo(*H);
    EXPECT_FALSE(ByteHeld(0, ltU));
    EXPECT_NO_THROW(H->Manager->CheckNoLocks());
  }
}

// A transaction's XIRW (and at a commit its RW) on a table where a record
// stays locked: their release needs the locks file to hand the read lock
// that the record keeps its own byte.
TEST_F(LockReleaseRunOutTest, TransactionLocksWhoseReleaseRanOutGoAtTheOwnersNextLockAction) {
  for (const bool Commit : {true, false}) {
    SCOPED_TRACE(Commit ? "commit" : "rollback");
    const std::string Tag = Commit ? "commit" : "rollback";
    auto H = Open();
    ASSERT_TRUE(H->Manager->LockTable(0, ltXIRW, H->A, 1, 0, false, true));
    ASSERT_TRUE(H->Manager->LockRecord(0, H->A, Record1, 1, 0));
    if (Commit) {
      ASSERT_TRUE(H->Manager->AddRWLocksBeforeCommit(0));
    }
    RunOut(Tag, [&] { EXPECT_FALSE(H->Manager->ClearTransactionLocks(0)); });
    for (const TQXLLockType Type : {ltXIRW, ltRW}) {
      EXPECT_EQ(ByteHeld(0, Type), Listed(*H, Type)) << int(Type);
    }
    EXPECT_EQ(OtherTries(Tag + "before", "RW"), "refused");

    ASSERT_TRUE(H->Manager->LockTable(0, ltIS, H->B, 1, 0, false, false));
    EXPECT_EQ(OtherTries(Tag + "after", "RW"), "granted");
    for (const TQXLLockType Type : {ltXIRW, ltRW}) {
      EXPECT_FALSE(ByteHeld(0, Type)) << int(Type);
      EXPECT_FALSE(Listed(*H, Type)) << int(Type);
    }
    // The locked record keeps its table's read lock, on a byte of its own now.
    EXPECT_TRUE(ByteHeld(0, ltSIRW));
    EXPECT_TRUE(ByteHeld(0, ltU));
    EXPECT_TRUE(H->Manager->UnlockTable(0, ltIS, H->B, false, false));
    EXPECT_TRUE(H->Manager->UnlockRecord(0, H->A, Record1));
    EXPECT_TRUE(H->Manager->UnlockTable(0, ltSIRW, H->A, false, false));
    EXPECT_NO_THROW(H->Manager->CheckNoLocks());
  }
}

}  // namespace
