// A rollback whose drop of the session's changes fails (a page of the
// session still in use, as a stream left open holds one): the drop's own
// error is raised, the changes stay the session's and the transaction keeps
// its locks, so that the session still has a transaction to roll back and
// nothing of it goes out with a later commit as if it were over. So also
// beside another process stopped (SIGSTOP) while it held the table's locks
// file, whose release would have run out: "table is locked" (20251) is the
// refusal of a rollback whose changes went, never of one whose did not.
#include <optional>
#include <string>

#include "engine/core/QXLLockWait.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "platform/Clock.h"
#include "tests/engine/storage/disk/DiskDatabaseTestSupport.h"
#include "tests/engine/storage/files/AnnouncingWorker.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace {

class DiskRollbackFaultTest : public ::testing::Test {
protected:
  void SetUp() override { TablePage = CreateFileWithOneTable(Name, N); }
  // Whether the session holds Type on the table, listed and not given up.
  bool Holds(TQXLDiskDatabaseData& D, std::int32_t SessionID, TQXLLockType Type) const {
    for (const TQXLTableLockItem& Item : D.TableLockManager()->SessionLocks(SessionID).Items())
      if (Item.LockType == Type && Item.LocksFilePageNo == TablePage) return !Item.ReleasePending;
    return false;
  }
  // Another process's one try at Lock on the table as session 3.
  std::string OtherTries(const std::string& Tag, const std::string& Lock) {
    return StartAnnouncing(Dir, Tag, {"hold", Name, std::to_string(TablePage), "3", Lock}).Line;
  }

  static constexpr std::int32_t N = 4;
  TScratchDir Dir;
  std::string Name = Dir.File("rollback.qxl");
  std::int32_t TablePage = -1;
};

TEST_F(DiskRollbackFaultTest, ARollbackWhoseDropFailsRaisesTheDropsErrorAndKeepsTheChangesAndTheirLocks) {
  for (const bool Stopped : {false, true}) {
    SCOPED_TRACE(Stopped ? "beside a process stopped holding the locks file" : "alone");
    const std::string Tag = Stopped ? "stopped" : "alone";
    auto D = DiskDatabase(Name, N);
    TTestSession S;
    Connect(*D, S);
    const std::int32_t ID = S.FSessionID;
    {
      TQXLTableLocksFile File(*D->DiskPageManager());
      File.OpenFile(TablePage);
      // A locked record makes the transaction's release need the locks file.
      ASSERT_TRUE(D->TableLockManager()->LockRecord(ID, File, TQXLPageItemID{5, 1}, 1, 0));
      ASSERT_TRUE(D->TableLockManager()->LockTable(ID, ltXIRW, File, 1, 0, false, true));
    }
    const std::int32_t Changed = WriteTaggedPage(*D, ID, "rolled back");
    TQXLPage* InUse = D->DiskPageManager()->GetPage(ID, Changed, ptAny, false);

    std::optional<TAnnouncingWorker> Holder;
    if (Stopped) {
      Holder = StartAnnouncing(Dir, Tag, {"hold", Name, std::to_string(TablePage), "2", "F"});
      ASSERT_EQ(Holder->Line, "granted");
      ASSERT_TRUE(Holder->Worker->AwaitStopped()) << Holder->Worker->Errors();
    }
    {
      platform::FakeClock Clock;
      platform::ScopedClock UseClock(Clock);
      const TQXLLockWaitLimit Limit(QXLProgramLockWaitLimitMS);
      EXPECT_EQ(NativeCodeOf([&] { D->Rollback(ID); }), 20088);
    }
    if (Holder) {
      Holder->Worker->Continue();
      ASSERT_TRUE(Holder->Worker->Succeeds());
    }
    EXPECT_TRUE(D->DiskPageManager()->HasChanges(ID));
    // The transaction's lock is still the session's, and keeps others out.
    EXPECT_TRUE(Holds(*D, ID, ltXIRW));
    EXPECT_EQ(OtherTries(Tag + "during", "RW"), "refused");

    // Once the page is given back, the session's next rollback drops the
    // changes and ends the transaction.
    D->DiskPageManager()->PutPage(InUse);
    EXPECT_NO_THROW(D->Rollback(ID));
    EXPECT_FALSE(D->DiskPageManager()->HasChanges(ID));
    EXPECT_FALSE(Holds(*D, ID, ltXIRW));
    EXPECT_EQ(OtherTries(Tag + "after", "RW"), "granted");
    D->DisconnectSession(&S);
  }
}

}  // namespace
