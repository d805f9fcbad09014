// The disk database data: a new file and its directory, opening it with its
// settings and password, sessions in single- and multi-user mode between
// objects that stand for processes of their own, the table list, the tables
// byte and object identifiers.
#include "engine/storage/disk/QXLDiskDatabaseData.h"

#include <cerrno>
#include <functional>

#include "engine/storage/files/QXLSystemDirectory.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "platform/Clock.h"
#include "tests/engine/storage/disk/DiskDatabaseTestSupport.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;

namespace {

// Tests a disk database object on its own file: creating the file and its directory, opening it
// with the settings and password stored in it, and connecting and disconnecting sessions. Several
// objects on one file each play a separate process, so most tests check what one object sees of
// another's session bytes, table list, tables lock and object identifiers. The fixture creates a
// file for N sessions before each test. Tests disconnect every session at the end so the file is
// closed again, and they check refusals by the native code or full message raised.
class DiskDatabaseDataTest : public ::testing::Test {
protected:
  // The creating object is a temporary, so each test starts with a closed file whose session limit
  // is N.
  void SetUp() override { DiskDatabase(Name, N)->CreateDatabase(); }

  // The multi-user test connects N sessions and expects the N+1st to be refused, so the file holds
  // exactly N session bytes.
  static constexpr std::int32_t N = 3;
  TScratchDir Dir;
  // Built from Dir, which must be declared first because members are initialized in declaration
  // order.
  std::string Name = Dir.File("db.qxl");
};

}  // namespace

TEST(DiskDatabaseDataCreate, WritesTheDirectoryAndLeavesTheFileClosed) {
  TScratchDir Dir;
  const std::string Name = Dir.File("new.qxl");
  // The arguments are 7 sessions, page size 1024 and 4 pages per extent, as the checks against the
  // second object show.
  auto D = DiskDatabase(Name, 7, 1024, 4);
  D->CreateDatabase();
  EXPECT_FALSE(D->IsOpen());
  {
    // Nobody has the file open: an exclusive open is granted.
    TQXLDiskPageManager M;
    bool ReadOnly = false, RepairNeeded = false, MultiUser = false;
    M.OpenDatabase(Name, {}, ReadOnly, RepairNeeded, true, MultiUser);
    EXPECT_FALSE(RepairNeeded);
    TQXLSystemDirectory Directory(M);
    Directory.LoadDirectory();
    // A new file's directory holds exactly two entries: the active sessions list, then the tables
    // list.
    ASSERT_EQ(Directory.FileList().size(), 2u);
    EXPECT_EQ(Directory.FileList()[0].FileID, dbftActiveSessionsList);
    EXPECT_EQ(Directory.FileList()[1].FileID, dbftTablesList);
  }
  // A new object learns the file's settings when its first session opens it.
  auto E = DiskDatabase(Name, 500, 4096, 8);
  TTestSession S;
  Connect(*E, S);
  EXPECT_TRUE(E->IsOpen());
  EXPECT_EQ(E->MaxSessionCount(), 7);
  EXPECT_EQ(E->PageSize(), 1024);
  EXPECT_EQ(E->PageCountInExtent(), 4);
  EXPECT_FALSE(E->Encrypted());
  EXPECT_FALSE(S.FRepairNeeded);
  // TTestSession defaults to multi-user; later tests pass false for single-user.
  EXPECT_TRUE(E->MultiUser());
  std::vector<std::string> Tables;
  E->GetTablesList(Tables);
  EXPECT_TRUE(Tables.empty());
  // Disconnecting the only session closes the file and empties the session list.
  E->DisconnectSession(&S);
  EXPECT_FALSE(E->IsOpen());
  EXPECT_TRUE(E->SessionList().empty());
}

TEST(DiskDatabaseDataCreate, PasswordIsCheckedWhenTheFileIsOpened) {
  TScratchDir Dir;
  const std::string Name = Dir.File("secret.qxl");
  auto D = DiskDatabase(Name);
  // The password is set before CreateDatabase so that the file is created encrypted.
  D->SetPassword({"Rk#4w%", craBlowfish});
  D->CreateDatabase();

  auto Wrong = DiskDatabase(Name);
  Wrong->SetPassword({"guess", craBlowfish});
  TTestSession S;
  // A wrong password leaves the object closed with no session registered.
  EXPECT_EQ(NativeCodeOf([&] { Connect(*Wrong, S); }), 30445);
  EXPECT_FALSE(Wrong->IsOpen());
  EXPECT_TRUE(Wrong->SessionList().empty());

  Wrong->SetPassword({"Rk#4w%", craRijndael_128});
  Connect(*Wrong, S);
  EXPECT_TRUE(Wrong->Encrypted());
  // The right text under another algorithm still opens the file, and the object takes the
  // algorithm stored in the file, so only the text is compared.
  EXPECT_EQ(Wrong->Password().CryptoAlgorithm, craBlowfish);
  Wrong->DisconnectSession(&S);
}

TEST_F(DiskDatabaseDataTest, MultiUserSessionsTakeOneByteEachUpToTheLimit) {
  auto D = DiskDatabase(Name);
  TTestSession S[N + 1];
  // IDs come out 0, 1, 2 in connect order, one byte per session.
  for (std::int32_t i = 0; i < N; ++i) Connect(*D, S[i]);
  EXPECT_EQ(S[0].FSessionID, 0);
  EXPECT_EQ(S[1].FSessionID, 1);
  EXPECT_EQ(S[2].FSessionID, 2);
  EXPECT_EQ(NativeCodeOf([&] { Connect(*D, S[N]); }), 20094);
  EXPECT_EQ(D->SessionList().size(), std::size_t(N));
  // The connection count is taken from the file, not from this object's list, as the count after
  // Other joins shows.
  EXPECT_EQ(D->GetDBFileConnectionsCount(), N);

  // Another process sees the same bytes taken.
  auto Other = DiskDatabase(Name);
  TTestSession Late;
  // The other object is refused too, and it does not keep the file open after the refusal.
  EXPECT_EQ(NativeCodeOf([&] { Connect(*Other, Late); }), 20094);
  EXPECT_FALSE(Other->IsOpen());

  TTestSession Single(false);
  // A single-user session cannot join an object that is already open in multi-user mode.
  EXPECT_EQ(MessageOf([&] { Connect(*D, Single); }),
            "Cannot open database in multi-user and signle-user mode at the same time - Native error: 20235");

  D->DisconnectSession(&S[1]);
  Connect(*Other, Late);
  // The other object's session takes the byte that S[1] freed.
  EXPECT_EQ(Late.FSessionID, 1);
  // D now has two sessions and Other has one, which still makes N in total.
  EXPECT_EQ(D->GetDBFileConnectionsCount(), N);
  Other->DisconnectSession(&Late);
  D->DisconnectSession(&S[0]);
  D->DisconnectSession(&S[2]);
  EXPECT_FALSE(D->IsOpen());
}

TEST_F(DiskDatabaseDataTest, ARefusedSessionIsReportedEvenWhenClosingTheFileOpenedForItFails) {
  auto D = DiskDatabase(Name);
  TTestSession S[N];
  for (auto& One : S) Connect(*D, One);
  // Another process finds every session byte taken; the file it opened for
  // the session is closed again, and that close fails too.
  platform::test::FaultyFileSystem Files;
  // FaultyFileSystem lets a test fail this object's next close on demand.
  TQXLDiskDatabaseData Other(Files);
  Other.SetDatabaseName(Name);
  TTestSession Late;
  Late.Database = &Other;
  Files.FailNextClose(EIO);
  // The refusal of the session is raised, not the error of the failed close.
  EXPECT_EQ(NativeCodeOf([&] { Other.ConnectSession(&Late); }), 20094);
  EXPECT_FALSE(Other.IsOpen());
  for (auto& One : S) D->DisconnectSession(&One);
  // The failing close was that one: the next open and close go through.
  Other.ConnectSession(&Late);
  EXPECT_EQ(Late.FSessionID, 0);
  Other.DisconnectSession(&Late);
  EXPECT_FALSE(Other.IsOpen());
}

TEST_F(DiskDatabaseDataTest, SingleUserHoldsEveryByteAndRefusedObjectsStayReadOnly) {
  auto A = DiskDatabase(Name);
  TTestSession A1(false), A2(false);
  Connect(*A, A1);
  Connect(*A, A2);
  // Both single-user sessions share ID 0 while the object holds every byte.
  EXPECT_TRUE(A->SingleUserConnected());
  EXPECT_FALSE(A->ReadOnly());
  EXPECT_EQ(A1.FSessionID, 0);
  EXPECT_EQ(A2.FSessionID, 0);
  EXPECT_FALSE(A1.FMultiUser);

  auto Multi = DiskDatabase(Name);
  TTestSession M;
  // With every byte held, a multi-user object is refused.
  EXPECT_EQ(NativeCodeOf([&] { Connect(*Multi, M); }), 20094);

  // A single-user object that cannot have the file to itself may only read it.
  auto B = DiskDatabase(Name);
  TTestSession B1(false), B2(false);
  // B's first session still connects, but with read-only access.
  Connect(*B, B1);
  EXPECT_FALSE(B->SingleUserConnected());
  EXPECT_TRUE(B->ReadOnly());

  // Only the last session gives the bytes back.
  A->DisconnectSession(&A2);
  // A1 still holds the bytes, so the multi-user open is refused again.
  EXPECT_EQ(NativeCodeOf([&] { Connect(*Multi, M); }), 20094);
  A->DisconnectSession(&A1);
  EXPECT_FALSE(A->IsOpen());
  // Now B's next session gets the file to itself, but B stays read-only.
  Connect(*B, B2);
  EXPECT_TRUE(B->SingleUserConnected());
  EXPECT_TRUE(B->ReadOnly());
  EXPECT_EQ(NativeCodeOf([&] { Connect(*Multi, M); }), 20094);
  B->DisconnectSession(&B2);
  B->DisconnectSession(&B1);
  // Only after every one of B's sessions has left can a multi-user session take byte 0.
  Connect(*Multi, M);
  EXPECT_EQ(M.FSessionID, 0);
  Multi->DisconnectSession(&M);
}

TEST_F(DiskDatabaseDataTest, ReopenedSingleUserObjectTakesTheBytesAgain) {
  auto A = DiskDatabase(Name);
  TTestSession First(false), Again(false);
  Connect(*A, First);
  A->DisconnectSession(&First);
  // The reopen takes every byte again instead of assuming it still holds them, so the multi-user
  // open below is refused.
  Connect(*A, Again);
  EXPECT_TRUE(A->SingleUserConnected());
  auto Multi = DiskDatabase(Name);
  TTestSession M;
  EXPECT_EQ(NativeCodeOf([&] { Connect(*Multi, M); }), 20094);
  A->DisconnectSession(&Again);
}

TEST_F(DiskDatabaseDataTest, SessionsLeavingInATransactionRollItBack) {
  auto D = DiskDatabase(Name);
  TTestSession Stays, Leaves;
  Connect(*D, Stays);
  Connect(*D, Leaves);
  Leaves.FInTransaction = true;
  D->DisconnectSession(&Leaves);
  EXPECT_EQ(Leaves.Rollbacks, 1);  // though another session still has the file open
  EXPECT_TRUE(D->IsOpen());

  Stays.FInTransaction = true;
  // WriteTaggedPage returns the number of the page it added under the session's transaction.
  const std::int32_t Page = WriteTaggedPage(*D, Stays.FSessionID, "never committed");
  D->DisconnectSession(&Stays);
  EXPECT_EQ(Stays.Rollbacks, 1);
  EXPECT_FALSE(D->IsOpen());
  // The rolled-back page went back to the free space.
  TTestSession Next;
  Connect(*D, Next);
  EXPECT_EQ(WriteTaggedPage(*D, Next.FSessionID, "next"), Page);
  // CancelChanges drops the new page so that the disconnect leaves the file as it was.
  D->DiskPageManager()->CancelChanges(Next.FSessionID);
  D->DisconnectSession(&Next);
}

TEST_F(DiskDatabaseDataTest, TableListChangesReachOtherProcesses) {
  TTwoProcesses Processes(Name);
  // Unpacks into two objects on one file, each with one connected session.
  auto& [D, Other, S, T] = Processes;
  // The start pages of each table's three files, of their kinds: an open
  // finds its table's files where the list says.
  std::vector<std::int32_t> Pages;
  for (const std::uint16_t Type :
       {ptTableMetaData, ptTableMostUpdated, ptTableLocks, ptTableMetaData, ptTableMostUpdated, ptTableLocks}) {
    // The pages are added under the system session, the same session whose ApplyChanges publishes
    // the list.
    TQXLPage* Page = D->DiskPageManager()->AddPage(QXLSystemSessionID, Type);
    Pages.push_back(Page->PageNo());
    D->DiskPageManager()->PutPage(Page);
  }
  // The list is edited between LockTables and UnlockTables, and ApplyChanges makes the edits
  // visible to the other object.
  D->LockTables();
  D->AddTableListItem(41, "Tasks", Pages[0], Pages[1], Pages[2]);
  D->AddTableListItem(42, "Clients", Pages[3], Pages[4], Pages[5]);
  D->DiskPageManager()->ApplyChanges(QXLSystemSessionID);
  D->UnlockTables();

  std::vector<std::string> Seen;
  Other->GetTablesList(Seen);
  EXPECT_EQ(Seen, (std::vector<std::string>{"Tasks", "Clients"}));
  std::int32_t ID = 0, Meta = 0, Most = 0, Locks = 0;
  // "TASKS" finds "Tasks", so the lookup ignores case.
  Other->FindTableListItem("TASKS", ID, Meta, Most, Locks);
  EXPECT_EQ((std::vector<std::int32_t>{ID, Meta, Most, Locks}),
            (std::vector<std::int32_t>{41, Pages[0], Pages[1], Pages[2]}));

  Other->RenameTableListItem("Tasks", "Jobs");
  Other->RemoveTableListItem("Clients");
  // Other's rename and remove reach D only after ApplyChanges on the system session.
  Other->DiskPageManager()->ApplyChanges(QXLSystemSessionID);
  Seen.clear();
  D->GetTablesList(Seen);
  EXPECT_EQ(Seen, std::vector<std::string>{"Jobs"});
  Processes.Disconnect();
}

TEST_F(DiskDatabaseDataTest, TableListNeedsAnOpenFile) {
  auto D = DiskDatabase(Name);
  std::int32_t ID, Meta, Most, Locks;
  // Each table-list call on an unopened object raises a code of its own, so a failure points at
  // the call that made it.
  const std::vector<std::pair<std::int32_t, std::function<void()>>> Cases{
      {20129, [&] { D->FindTableListItem("Tasks", ID, Meta, Most, Locks); }},
      {20130, [&] { D->RemoveTableListItem("Tasks"); }},
      {20131, [&] { D->RenameTableListItem("Tasks", "Jobs"); }},
  };
  for (const auto& [Code, Call] : Cases) {
    EXPECT_EQ(MessageOf(Call), "Pointer is nil - Native error: " + std::to_string(Code));
  }
}

TEST_F(DiskDatabaseDataTest, TablesByteIsTriedThenRefused) {
  // A fake clock lets the lock retries take no real time and be counted.
  platform::FakeClock Clock;
  platform::ScopedClock UseClock(Clock);
  TTwoProcesses Processes(Name);
  auto& [A, B, SA, SB] = Processes;
  A->LockTables();
  EXPECT_EQ(MessageOf([&] { B->LockTables(); }), "Database tables are locked - Native error: 20210");
  // B slept 200 times while retrying before the refusal.
  EXPECT_EQ(Clock.SleepCount(), 200u);
  // B cannot unlock a tables lock that it does not hold.
  EXPECT_EQ(NativeCodeOf([&] { B->UnlockTables(); }), 20211);
  A->UnlockTables();
  B->LockTables();
  B->UnlockTables();
  Processes.Disconnect();
}

TEST_F(DiskDatabaseDataTest, ObjectIdentifiersAreUniqueAcrossProcesses) {
  TTwoProcesses Processes(Name);
  auto& [A, B, SA, SB] = Processes;
  const std::int32_t First = A->GetNewObjectId();
  // Identifiers come from the shared file, so each call takes the next number whichever object
  // asks.
  EXPECT_EQ(B->GetNewObjectId(), First + 1);
  EXPECT_EQ(A->GetNewObjectId(), First + 2);
  Processes.Disconnect();
}
