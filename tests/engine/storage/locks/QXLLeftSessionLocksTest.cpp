// A session that closes while another process, stopped (SIGSTOP, as a
// suspended laptop is) while it holds a table's locks file, keeps it from
// giving back its locks on that table: under the programs' lock wait limit
// the releases run out. The close succeeds all the same and its locks become
// its process's: still held, with the session's number taken so that nobody
// is given it along with them, until the next lock action of any session of
// the process, or the file's close, gives them back once the other process
// has gone on. A third process then takes the row.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/QXLLockWait.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "platform/Clock.h"
#include "tests/engine/storage/disk/DiskDatabaseTestSupport.h"
#include "tests/engine/storage/files/AnnouncingWorker.h"

using namespace qxl;

namespace {

const TQXLPageItemID LeftRecord{5, 1};

class LeftSessionLocksTest : public ::testing::Test {
public:
  // The table's locks file, opened in D's file.
  std::unique_ptr<TQXLTableLocksFile> Table(TQXLDiskDatabaseData& D) {
    auto File = std::make_unique<TQXLTableLocksFile>(*D.DiskPageManager());
    File->OpenFile(TablePage);
    return File;
  }

protected:
  void SetUp() override { TablePage = CreateFileWithOneTable(Name, N); }
  // Another process's one try at Lock on the table as session 3.
  std::string OtherTries(const std::string& Tag, const std::string& Lock) {
    return StartAnnouncing(Dir, Tag, {"hold", Name, std::to_string(TablePage), "3", Lock}).Line;
  }
  // Runs Close with the programs' limit on a test clock while another
  // process, stopped, holds the table's locks file; then lets it go on and end.
  void RunOut(const std::string& Tag, const std::function<void()>& Close) {
    auto Stopped = StartAnnouncing(Dir, Tag, {"hold", Name, std::to_string(TablePage), "2", "F"});
    ASSERT_EQ(Stopped.Line, "granted");
    ASSERT_TRUE(Stopped.Worker->AwaitStopped()) << Stopped.Worker->Errors();
    {
      platform::FakeClock Clock;
      platform::ScopedClock UseClock(Clock);
      const TQXLLockWaitLimit Limit(QXLProgramLockWaitLimitMS);
      Close();
    }
    Stopped.Worker->Continue();
    ASSERT_TRUE(Stopped.Worker->Succeeds());
  }

  static constexpr std::int32_t N = 4;
  TScratchDir Dir;
  std::string Name = Dir.File("left.qxl");
  std::int32_t TablePage = -1;
};

TEST_F(LeftSessionLocksTest, LocksAClosedSessionCouldNotGiveBackGoAtItsProcesssNextLockActionOrWithTheFile) {
  // Gives back, by a step of the session that stays, what the other left.
  using TGiveBack = std::function<void(LeftSessionLocksTest&, TQXLDiskDatabaseData&, TTestSession&)>;
  const struct {
    const char* Name;
    bool InTransaction;  // the close rolls back a transaction on the table too
    bool Alone;          // the session is the file's last
    TGiveBack GiveBack;  // nullptr: the close itself closes the file
  } Cases[] = {
      {"a record lock; another session's table lock", false, false,
       [](LeftSessionLocksTest& T, TQXLDiskDatabaseData& D, TTestSession& Stays) {
         auto File = T.Table(D);
         EXPECT_TRUE(D.TableLockManager()->LockTable(Stays.FSessionID, ltIS, *File, 1, 0, false, false));
         EXPECT_TRUE(D.TableLockManager()->UnlockTable(Stays.FSessionID, ltIS, *File, false, false));
       }},
      {"a transaction's locks; another session's record lock", true, false,
       [](LeftSessionLocksTest& T, TQXLDiskDatabaseData& D, TTestSession& Stays) {
         auto File = T.Table(D);
         const TQXLPageItemID Other{5, 2};
         EXPECT_TRUE(D.TableLockManager()->LockRecord(Stays.FSessionID, *File, Other, 1, 0));
         EXPECT_TRUE(D.TableLockManager()->UnlockRecord(Stays.FSessionID, *File, Other));
       }},
      {"a transaction's locks; the close of the file's last session", true, false,
       [](LeftSessionLocksTest&, TQXLDiskDatabaseData& D, TTestSession& Stays) { D.DisconnectSession(&Stays); }},
      {"a record lock of the file's last session", false, true, nullptr},
  };
  int Round = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Tag = "left" + std::to_string(++Round);
    auto D = DiskDatabase(Name, N);
    TTestSession Stays, Leaves;
    if (!Case.Alone) Connect(*D, Stays);
    Connect(*D, Leaves);
    const std::int32_t Number = Leaves.FSessionID;
    {
      auto File = Table(*D);
      ASSERT_TRUE(D->TableLockManager()->LockRecord(Number, *File, LeftRecord, 1, 0));
      if (Case.InTransaction) {
        ASSERT_TRUE(D->TableLockManager()->LockTable(Number, ltXIRW, *File, 1, 0, false, true));
        WriteTaggedPage(*D, Number, "dropped");
        Leaves.FInTransaction = true;
      }
    }
    RunOut(Tag, [&] { EXPECT_NO_THROW(D->DisconnectSession(&Leaves)); });
    EXPECT_EQ(D->SessionList().size(), Case.Alone ? 0u : 1u);
    if (Case.GiveBack) {
      // Nothing of this process has tried them since the holder went on: no
      // lock counts as given back that still is held, nor its number as free.
      EXPECT_EQ(OtherTries(Tag + "held", "R5.1"), "refused");
      EXPECT_EQ(D->GetDBFileConnectionsCount(), 2);
      Case.GiveBack(*this, *D, Stays);
    }
    EXPECT_EQ(OtherTries(Tag + "row", "R5.1"), "granted");
    // Nothing of the session is left on the table: not its record, nor the
    // transaction's locks.
    EXPECT_EQ(OtherTries(Tag + "table", "X"), "granted");
    if (!D->IsOpen()) continue;
    EXPECT_EQ(D->GetDBFileConnectionsCount(), 1);
    // The number is free again, and the next session to get it starts clean.
    TTestSession Next;
    Connect(*D, Next);
    EXPECT_EQ(Next.FSessionID, Number);
    EXPECT_EQ(D->TableLockManager()->SessionLocks(Number).Count(), 0);
    D->DisconnectSession(&Next);
    D->DisconnectSession(&Stays);
  }
}

}  // namespace
