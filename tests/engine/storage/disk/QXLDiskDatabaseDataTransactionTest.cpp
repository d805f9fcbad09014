// Commit and rollback of the disk database data: a session's pages reach
// other processes only with its commit and go back with its rollback; in
// multi-user mode the commit takes write locks on the transaction's tables
// first and gives up all its table locks afterwards, waiting for them to go.
#include "engine/storage/disk/QXLDiskDatabaseData.h"

#include <functional>
#include <string>

#include "engine/core/QXLLockWait.h"
#include "engine/storage/disk/QXLDiskTransactionSteps.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "platform/Clock.h"
#include "tests/engine/storage/disk/DiskDatabaseTestSupport.h"
#include "tests/engine/storage/files/AnnouncingWorker.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace {

class DiskDatabaseTransactionTest : public ::testing::Test {
protected:
  void SetUp() override { TablePage = CreateFileWithOneTable(Name, N); }
  // The locks file of the one table, opened in D's file.
  std::unique_ptr<TQXLTableLocksFile> Table(TQXLDiskDatabaseData& D) {
    auto File = std::make_unique<TQXLTableLocksFile>(*D.DiskPageManager());
    File->OpenFile(TablePage);
    return File;
  }
  // A transaction's locks on the table, taken at the first try.
  void Lock(TQXLDiskDatabaseData& D, std::int32_t SessionID, TQXLLockType Type, TQXLTableLocksFile& File) {
    ASSERT_TRUE(D.TableLockManager()->LockTable(SessionID, Type, File, 1, 0, false, false));
  }

  static constexpr std::int32_t N = 4;
  TScratchDir Dir;
  std::string Name = Dir.File("tx.qxl");
  std::int32_t TablePage = -1;
};

// Runs Action once the clock has been asked to sleep After times.
class TTriggerClock : public platform::FakeClock {
public:
  TTriggerClock(std::uint64_t After, std::function<void()> Action) : FAfter(After), FAction(std::move(Action)) {}
  void Sleep(std::uint32_t ms) override {
    platform::FakeClock::Sleep(ms);
    if (SleepCount() == FAfter) FAction();
  }

private:
  std::uint64_t FAfter;
  std::function<void()> FAction;
};

}  // namespace

TEST_F(DiskDatabaseTransactionTest, CommitPublishesPagesAndRollbackGivesThemBack) {
  TTwoProcesses Processes(Name);
  auto& [A, B, SA, SB] = Processes;
  const std::int32_t Kept = WriteTaggedPage(*A, SA.FSessionID, "kept");
  A->Commit(SA.FSessionID, true);
  EXPECT_EQ(ReadTag(*B, SB.FSessionID, Kept), "kept");

  const std::int32_t Dropped = WriteTaggedPage(*A, SA.FSessionID, "dropped");
  A->Rollback(SA.FSessionID);
  EXPECT_EQ(A->DiskPageManager()->FindSession(SA.FSessionID)->AddedPageNumbers.ItemCount(), 0);
  // The number is free again: the next page of any process takes it.
  EXPECT_EQ(WriteTaggedPage(*B, SB.FSessionID, "reused"), Dropped);
  B->Commit(SB.FSessionID, false);
  EXPECT_EQ(ReadTag(*A, SA.FSessionID, Dropped), "reused");
  Processes.Disconnect();
}

TEST_F(DiskDatabaseTransactionTest, CommitWaitsForWriteLocksThenCommitsNothing) {
  platform::FakeClock Clock;
  platform::ScopedClock UseClock(Clock);
  TTwoProcesses Processes(Name);
  auto& [A, B, SA, SB] = Processes;
  auto TableA = Table(*A), TableB = Table(*B);
  Lock(*A, SA.FSessionID, ltXIRW, *TableA);
  Lock(*B, SB.FSessionID, ltS, *TableB);
  const std::int32_t Page = WriteTaggedPage(*A, SA.FSessionID, "held back");

  EXPECT_EQ(MessageOf([&] { A->Commit(SA.FSessionID, false); }),
            "Cannot commit changes. Locks of modified tables failed - Native error: 20233");
  EXPECT_GE(Clock.SleepCount(), std::uint64_t(TQXLDatabaseTableLockManager::CommitTries) - 1);
  EXPECT_NE(ReadTag(*B, SB.FSessionID, Page), "held back");
  // The transaction goes on: once the reader leaves, the same commit passes.
  ASSERT_TRUE(B->TableLockManager()->UnlockTable(SB.FSessionID, ltS, *TableB, false, false));
  A->Commit(SA.FSessionID, false);
  EXPECT_EQ(ReadTag(*B, SB.FSessionID, Page), "held back");
  EXPECT_EQ(A->TableLockManager()->SessionLocks(SA.FSessionID).Count(), 0);
  Processes.Disconnect();
}

TEST_F(DiskDatabaseTransactionTest, CommitKeepsReleasingItsLocksUntilTheyGo) {
  TTwoProcesses Processes(Name);
  auto& [A, Blocker, SA, SB] = Processes;
  auto TableA = Table(*A), Held = Table(*Blocker);
  Lock(*A, SA.FSessionID, ltXIRW, *TableA);
  Lock(*A, SA.FSessionID, ltRW, *TableA);
  WriteTaggedPage(*A, SA.FSessionID, "changed");
  // Another process holds the locks file's own lock through one whole round
  // of the lock manager's release tries, and would let go well into the
  // next. A byte given back needs no file lock: the commit's releases do not
  // wait for it at all.
  ASSERT_TRUE(Held->LockFile());
  bool LetGo = false;
  TTriggerClock Clock(3 * TQXLDatabaseTableLockManager::ReleaseTries, [&] {
    LetGo = true;
    Held->UnlockFile();
  });
  platform::ScopedClock UseClock(Clock);

  A->Commit(SA.FSessionID, false);
  EXPECT_EQ(A->TableLockManager()->SessionLocks(SA.FSessionID).Count(), 0);
  EXPECT_FALSE(LetGo);
  if (!LetGo) {
    ASSERT_TRUE(Held->UnlockFile());
  }
  // Nothing of the transaction is left to keep another session out.
  auto TableB = Table(*Blocker);
  EXPECT_TRUE(Blocker->TableLockManager()->LockTable(SB.FSessionID, ltX, *TableB, 1, 0, false, false));
  Blocker->TableLockManager()->UnlockTable(SB.FSessionID, ltX, *TableB, false, false);
  Processes.Disconnect();
}

TEST_F(DiskDatabaseTransactionTest, RollbackDropsTheTransactionsLocksAndPages) {
  TTwoProcesses Processes(Name);
  auto& [A, B, SA, SB] = Processes;
  auto TableA = Table(*A), TableB = Table(*B);
  Lock(*A, SA.FSessionID, ltXIRW, *TableA);
  WriteTaggedPage(*A, SA.FSessionID, "dropped");
  A->Rollback(SA.FSessionID);
  EXPECT_EQ(A->TableLockManager()->SessionLocks(SA.FSessionID).Count(), 0);
  EXPECT_EQ(A->DiskPageManager()->FindSession(SA.FSessionID)->AddedPageNumbers.ItemCount(), 0);
  EXPECT_TRUE(B->TableLockManager()->LockTable(SB.FSessionID, ltXIRW, *TableB, 1, 0, false, false));
  Processes.Disconnect();
}

TEST_F(DiskDatabaseTransactionTest, ASessionLeavingInsideATransactionLeavesNothingToTheNextOfItsNumber) {
  auto D = DiskDatabase(Name, N);
  TTestSession Stays, Leaves, Next;
  Connect(*D, Stays);
  Connect(*D, Leaves);
  const std::int32_t Number = Leaves.FSessionID;
  auto File = Table(*D);
  ASSERT_TRUE(D->TableLockManager()->LockRecord(Number, *File, TQXLPageItemID{5, 1}, 1, 0));
  Lock(*D, Number, ltXIRW, *File);
  const std::int32_t Page = WriteTaggedPage(*D, Number, "uncommitted");
  Leaves.FInTransaction = true;
  D->DisconnectSession(&Leaves);
  EXPECT_EQ(Leaves.Rollbacks, 1);
  EXPECT_FALSE(Leaves.FInTransaction);
  EXPECT_EQ(D->TableLockManager()->SessionLocks(Number).Count(), 0);

  Connect(*D, Next);
  ASSERT_EQ(Next.FSessionID, Number);
  D->Commit(Next.FSessionID, false);
  auto Other = DiskDatabase(Name, N);
  TTestSession Elsewhere;
  Connect(*Other, Elsewhere);
  EXPECT_NE(ReadTag(*Other, Elsewhere.FSessionID, Page), "uncommitted");
  auto OtherFile = Table(*Other);
  EXPECT_FALSE(Other->TableLockManager()->IsRecordLocked(Elsewhere.FSessionID, *OtherFile, TQXLPageItemID{5, 1}));
  EXPECT_TRUE(Other->TableLockManager()->LockTable(Elsewhere.FSessionID, ltX, *OtherFile, 1, 0, false, false));
  Other->TableLockManager()->UnlockTable(Elsewhere.FSessionID, ltX, *OtherFile, false, false);
  Other->DisconnectSession(&Elsewhere);
  D->DisconnectSession(&Next);
  D->DisconnectSession(&Stays);
}

// A rollback beside another process that was stopped while it held the
// table's locks file, under the programs' wait limit: the changes go, the
// locks cannot yet, and the refusal says the table is locked, as a table
// held by another does. Once the other process goes on, the session's next
// lock request gives them back.
TEST_F(DiskDatabaseTransactionTest, ARollbackThatCannotReleaseItsLocksIsRefusedAndTheyGoLater) {
  auto A = DiskDatabase(Name, N);
  TTestSession SA;
  Connect(*A, SA);
  auto File = Table(*A);
  const TQXLPageItemID Record{5, 1};
  ASSERT_TRUE(A->TableLockManager()->LockRecord(SA.FSessionID, *File, Record, 1, 0));
  Lock(*A, SA.FSessionID, ltXIRW, *File);
  WriteTaggedPage(*A, SA.FSessionID, "dropped");
  auto Stopped = StartAnnouncing(Dir, "stopped", {"hold", Name, std::to_string(TablePage), "3", "F"});
  ASSERT_EQ(Stopped.Line, "granted");
  ASSERT_TRUE(Stopped.Worker->AwaitStopped()) << Stopped.Worker->Errors();
  {
    platform::FakeClock Clock;
    platform::ScopedClock UseClock(Clock);
    const TQXLLockWaitLimit Limit(QXLProgramLockWaitLimitMS);
    const EQXLException Refusal = Raised([&] { A->Rollback(SA.FSessionID); });
    EXPECT_EQ(Refusal.NativeError, qxl::RollbackWithLocksLeftCode);
    EXPECT_NE(Refusal.Message.find("is locked"), std::string::npos) << Refusal.Message;
  }
  EXPECT_EQ(A->DiskPageManager()->FindSession(SA.FSessionID)->AddedPageNumbers.ItemCount(), 0);
  EXPECT_TRUE(A->TableLockManager()->SessionLocks(SA.FSessionID).AnyReleasePending());
  EXPECT_EQ(StartAnnouncing(Dir, "before", {"hold", Name, std::to_string(TablePage), "2", "RW"}).Line, "refused");
  Stopped.Worker->Continue();
  ASSERT_TRUE(Stopped.Worker->Succeeds());

  ASSERT_TRUE(A->TableLockManager()->UnlockRecord(SA.FSessionID, *File, Record));
  EXPECT_FALSE(A->TableLockManager()->SessionLocks(SA.FSessionID).AnyReleasePending());
  // What is left is the read lock the locked record kept, as after any
  // transaction's end.
  ASSERT_TRUE(A->TableLockManager()->UnlockTable(SA.FSessionID, ltSIRW, *File, false, false));
  EXPECT_EQ(A->TableLockManager()->SessionLocks(SA.FSessionID).Count(), 0);
  EXPECT_EQ(StartAnnouncing(Dir, "after", {"hold", Name, std::to_string(TablePage), "2", "X"}).Line, "granted");
  A->DisconnectSession(&SA);
}
