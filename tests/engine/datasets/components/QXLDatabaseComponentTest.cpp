// The database component on database files: its defaults and the file's
// settings read back, the sharing of one database object, the password
// retry and the repair question through the user-interface seam, failures
// of delete and rename, transactions, and the shut-down with files still open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <fstream>

#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/components/QXLSessionComponent.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/ScriptedUserInterface.h"

using namespace qxl;

namespace {

// ScriptedUserInterface logs each request with its kind in front, here "confirm" followed by the
// question shown when a file's header says it was not closed cleanly.
const std::string RepairQuestion =
    "confirm Database file was not correctly closed last time. Do you want to repair it?";

// SetUp writes the file with settings unlike a fresh component's (1024 not 4096, 4 not 8, 30 not
// 500, Twofish not Rijndael), so the tests can tell values read from the file from the defaults.
class DatabaseComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    TQXLDatabase Maker;
    Maker.SetDatabaseName("Maker");
    Maker.SetDatabaseFileName(File);
    Maker.Password = "Rk#4w%";
    Maker.CryptoAlgorithm = craTwofish_128;
    Maker.PageSize = 1024;
    Maker.PageCountInExtent = 4;
    Maker.MaxConnections = 30;
    Maker.CreateDatabase();
  }

  // A component on the file with the right password.
  std::unique_ptr<TQXLDatabase> Db(const std::string& Name = "Db") {
    // Gives the right password and multi-user mode; each test changes only what it probes.
    auto D = std::make_unique<TQXLDatabase>();
    D->Name = Name;
    D->SetDatabaseName(Name);
    D->SetDatabaseFileName(File);
    D->Password = "Rk#4w%";
    D->MultiUser = true;
    return D;
  }

  // Marks the closed file as left in the middle of a commit, or as written by an old version.
  void DamageHeader(std::size_t Offset, const void* Bytes, std::size_t Size) {
    // Opening with in|out writes over the bytes in place without truncating the file; the offsets
    // come from the header struct, so the change lands on the field it names.
    std::fstream F(File, std::ios::in | std::ios::out | std::ios::binary);
    F.seekp(static_cast<std::streamoff>(Offset));
    F.write(static_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
  }
  void MarkNotClosedCleanly() {
    const std::uint8_t Writing = QXLWriteChangesWriting;
    DamageHeader(offsetof(TQXLDBHeader, WriteChangesState), &Writing, 1);
  }
  void MarkOldFormat() {
    // Writes 2.5 as a double into the header's Version, which the open then takes for an older
    // format.
    const double Old = 2.5;
    DamageHeader(offsetof(TQXLDBHeader, Version), &Old, sizeof Old);
  }

  // Members start in declaration order: File is built from Dir, so Dir must stay above it, and the
  // engine starts before the file is made.
  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("tasks.qxl");
};

}  // namespace

// Values read from the file replace the defaults on open. The default session's notification fires
// once on open and once on close, with events 0 then 1.
TEST_F(DatabaseComponentTest, DefaultsAndTheFilesSettingsAfterOpening) {
  TQXLDatabase Fresh;
  EXPECT_EQ(Fresh.PageSize, 4096);
  EXPECT_EQ(Fresh.PageCountInExtent, 8);
  EXPECT_EQ(Fresh.MaxConnections, 500);
  EXPECT_EQ(Fresh.CryptoAlgorithm, craRijndael_128);
  EXPECT_TRUE(Fresh.KeepConnection());
  EXPECT_FALSE(Fresh.MultiUser);
  EXPECT_EQ(Fresh.CurrentVersion(), "7.80 ");
  EXPECT_EQ(Fresh.Session(), DefaultSession());

  auto D = Db();
  std::vector<std::string> Events;
  DefaultSession()->OnDBNotify = [&](TQXLDatabaseEvent E, TQXLDatabase*) {
    Events.push_back(std::to_string(static_cast<int>(E)));
  };
  D->Open();
  EXPECT_TRUE(D->Connected());
  EXPECT_EQ(D->PageSize, 1024);
  EXPECT_EQ(D->PageCountInExtent, 4);
  EXPECT_EQ(D->MaxConnections, 30);
  EXPECT_EQ(D->CryptoAlgorithm, craTwofish_128);
  EXPECT_EQ(D->GetDBFileConnectionsCount(), 1);
  D->Close();
  EXPECT_FALSE(D->Connected());
  EXPECT_EQ(Events, (std::vector<std::string>{"0", "1"}));
  // The default session outlives the test, and the handler holds a reference to the local Events,
  // so it is cleared here.
  DefaultSession()->OnDBNotify = nullptr;
}

TEST_F(DatabaseComponentTest, MisuseIsRefusedWithTheComponentsTexts) {
  TQXLDatabase Unnamed;
  Unnamed.Name = "U";
  // Component errors are prefixed with the component's Name; the invalid session name comes from
  // the engine with a native code and no prefix.
  EXPECT_EQ(MessageOf([&] { Unnamed.Open(); }), "U: Database name missing");
  auto Missing = Db("Missing");
  Missing->SetDatabaseFileName(Dir.File("absent.qxl"));
  EXPECT_EQ(MessageOf([&] { Missing->Open(); }), "Missing: Database file '" + Dir.File("absent.qxl") + "' does not exist");
  EXPECT_FALSE(Missing->Connected());
  EXPECT_EQ(MessageOf([&] { Missing->StartTransaction(); }),
            "Missing: Cannot perform this operation on a closed database");
  EXPECT_EQ(MessageOf([&] { Missing->SetSessionName("Nobody"); Missing->Open(); }),
            "Invalid session name 'Nobody' - Native error: 20002");

  auto D = Db();
  D->Open();
  EXPECT_EQ(MessageOf([&] { D->CreateDatabase(); }), "Db: Cannot perform this operation on an open database");
  EXPECT_EQ(MessageOf([&] { D->DeleteDatabase(); }), "Db: Cannot perform this operation on an open database");
  EXPECT_EQ(MessageOf([&] { D->SetDatabaseName("Other"); }), "Db: Cannot perform this operation on an open database");
  D->StartTransaction();
  EXPECT_TRUE(D->InTransaction());
  // A second StartTransaction is refused, and after the Rollback a Commit finds no transaction
  // (20229).
  EXPECT_EQ(MessageOf([&] { D->StartTransaction(); }), "Db: Database is already within a transaction");
  D->Rollback();
  EXPECT_EQ(NativeCodeOf([&] { D->Commit(false); }), 20229);
}

// Two process databases are always listed, so the count is 2 plus one per shared file object. A
// and B share the object while each keeps a session handle of its own.
TEST_F(DatabaseComponentTest, ComponentsOfOneSessionNameShareOneDatabaseObject) {
  auto A = Db("A"), B = Db("B");
  A->Open();
  B->Open();
  auto Data = [](TQXLDatabase& D) { return static_cast<TQXLLocalSession*>(D.Handle())->DatabaseData(); };
  EXPECT_EQ(Data(*A), Data(*B));
  EXPECT_NE(A->Handle(), B->Handle());
  EXPECT_EQ(A->GetDBFileConnectionsCount(), 2);
  EXPECT_EQ(DatabaseDataList().Count(), 3u);

  // Another session name has an object, and a file handle, of its own.
  TQXLSession* Other = SessionList().OpenSession("Other");
  // A second session name gets a separate data object, which takes the count to 4; C's close
  // brings it back to 3.
  auto C = Db("C");
  C->SetSessionName("Other");
  C->Open();
  EXPECT_EQ(C->Session(), Other);
  EXPECT_NE(Data(*C), Data(*A));
  EXPECT_EQ(DatabaseDataList().Count(), 4u);
  C->Close();

  // The last close frees the object and closes the file.
  A->Close();
  EXPECT_EQ(DatabaseDataList().Count(), 3u);
  B->Close();
  EXPECT_EQ(DatabaseDataList().Count(), 2u);
}

TEST_F(DatabaseComponentTest, TheProcessDatabasesAreFoundByNameInAnyLetterCase) {
  for (const char* Name : {"memory", "Temp"}) {
    SCOPED_TRACE(Name);
    // Names are matched case-insensitively, so "memory" and "Temp" reach the process databases,
    // and the count stays 2 because no file entry is added.
    TQXLDatabase* D = DefaultSession()->OpenDatabase(Name);
    // No file is made or opened: the handle reaches the process's own database.
    TQXLDatabaseData* Data = static_cast<TQXLLocalSession*>(D->Handle())->DatabaseData();
    ASSERT_NE(Data, nullptr);
    EXPECT_TRUE(SameNameIgnoringCase(Data->DatabaseName(), Name));
    EXPECT_EQ(DatabaseDataList().Count(), 2u);
    DefaultSession()->CloseDatabase(D);
  }
}

// While A shares its handle, another component may not take the same name in any case until it
// shares too; B then gets A's handle, and closing B leaves A open.
TEST_F(DatabaseComponentTest, SharedHandlesAndReferenceCounts) {
  auto A = Db("Shared"), B = Db("B");
  A->HandleShared = true;
  EXPECT_THROW(B->SetDatabaseName("SHARED"), EDatabaseError);
  B->HandleShared = true;
  B->SetDatabaseName("SHARED");
  A->Open();
  B->Open();
  EXPECT_EQ(B->Handle(), A->Handle());
  B->Close();
  EXPECT_TRUE(A->Connected());

  // OpenDatabase returns the existing shared component and raises its RefCount. With
  // KeepConnection off, A stays open while one reference is left and disconnects on the last
  // CloseDatabase.
  TQXLDatabase* Used = DefaultSession()->OpenDatabase("shared");
  EXPECT_EQ(Used, A.get());
  DefaultSession()->OpenDatabase("Shared");
  EXPECT_EQ(A->RefCount(), 2);
  DefaultSession()->CloseDatabase(A.get());
  A->SetKeepConnection(false);
  EXPECT_TRUE(A->Connected());  // still used once
  DefaultSession()->CloseDatabase(A.get());
  EXPECT_EQ(A->RefCount(), 0);
  EXPECT_FALSE(A->Connected());
}

TEST_F(DatabaseComponentTest, WrongPasswordIsAskedForAgainUntilRightOrCancelled) {
  struct Case {
    const char* Title;
    bool Silent;
    std::deque<std::optional<std::string>> Typed;
    bool Opens;
    std::size_t Asked;
  };
  // Passwords are typed from the queue, and nullopt cancels. A silent component never prompts, so
  // the wrong password fails at once with 30445. A failed open restores the old Password, while an
  // accepted one keeps the typed value.
  const std::vector<Case> Cases{
      {"wrong then right", false, {"guess", "Rk#4w%"}, true, 2},
      {"cancel", false, {std::nullopt}, false, 1},
      {"silent asks nothing", true, {}, false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Title);
    ScriptedUserInterface Ui;
    Ui.Passwords = C.Typed;
    auto D = Db();
    D->Password = "wrong";
    D->SilentMode = C.Silent;
    if (C.Opens) {
      D->Open();
      EXPECT_TRUE(D->Connected());
      EXPECT_EQ(D->Password, "Rk#4w%");
    } else {
      EXPECT_EQ(NativeCodeOf([&] { D->Open(); }), 30445);
      EXPECT_FALSE(D->Connected());
      EXPECT_EQ(D->Password, "wrong");
    }
    // The prompt names the file it asks for.
    ASSERT_FALSE(D->DatabaseFileName().empty());
    EXPECT_EQ(Ui.Log, std::vector<std::string>(C.Asked, "password " + D->DatabaseFileName()));
    EXPECT_EQ(DatabaseDataList().Count(), C.Opens ? 3u : 2u);
  }
}

TEST_F(DatabaseComponentTest, OnPasswordTakesThePlaceOfThePrompt) {
  ScriptedUserInterface Ui;
  auto D = Db();
  D->Password = "wrong";
  int Asked = 0;
  // Continue comes in false on each call. The first call supplies another wrong password and asks
  // to go on, the second supplies the right one, so there are two calls and the prompt is never
  // used.
  D->OnPassword = [&](TQXLDatabase& Database, bool& Continue) {
    EXPECT_FALSE(Continue);
    Database.Password = ++Asked == 1 ? "still wrong" : "Rk#4w%";
    Continue = Asked < 5;
  };
  D->Open();
  EXPECT_EQ(Asked, 2);
  EXPECT_TRUE(Ui.Log.empty());
}

TEST_F(DatabaseComponentTest, AFileHeldExclusivelyElsewhereIsNotOpened) {
  auto Holder = platform::RealFileSystem().Open(File, platform::AccessMode::ReadWrite, platform::ShareMode::Exclusive);
  ScriptedUserInterface Ui;
  auto D = Db();
  // A file held exclusively by another handle is not opened, no prompt is shown and no data object
  // is left behind; once the holder closes, the same component opens.
  EXPECT_ANY_THROW(D->Open());
  EXPECT_FALSE(D->Connected());
  EXPECT_TRUE(Ui.Log.empty());
  EXPECT_EQ(DatabaseDataList().Count(), 2u);
  Holder->Close();
  D->Open();
  EXPECT_TRUE(D->Connected());
}

TEST_F(DatabaseComponentTest, AFileNotClosedCleanlyAsksForRepair) {
  MarkNotClosedCleanly();
  struct Case {
    const char* Title;
    bool Silent;
    std::deque<bool> Answers;
    bool Repairs;
  };
  for (const Case& C : std::vector<Case>{{"no", false, {false}, false},
                                         {"silent", true, {}, false},
                                         {"yes", false, {true}, true}}) {
    SCOPED_TRACE(C.Title);
    ScriptedUserInterface Ui;
    Ui.Answers = C.Answers;
    auto D = Db();
    D->SilentMode = C.Silent;
    int Repairs = 0;
    // The hook runs with NoRequestAutoRepair set and the database still closed, and its Log text
    // reaches the user as a "warn" entry. The flag is cleared again after the open. Answering no,
    // or silent mode, skips the repair but still opens.
    D->RepairHook = [&](TQXLDatabase& Database, std::string& Log) {
      EXPECT_TRUE(Database.NoRequestAutoRepair);
      EXPECT_FALSE(Database.Connected());
      ++Repairs;
      Log = "2 records lost";
    };
    D->Open();
    EXPECT_TRUE(D->Connected());
    EXPECT_FALSE(D->NoRequestAutoRepair);
    EXPECT_EQ(Repairs, C.Repairs ? 1 : 0);
    std::vector<std::string> Expected;
    if (!C.Silent) Expected.push_back(RepairQuestion);
    if (C.Repairs) Expected.push_back("warn 2 records lost");
    EXPECT_EQ(Ui.Log, Expected);
  }
}

TEST_F(DatabaseComponentTest, AFailedRepairLeavesTheDatabaseClosed) {
  MarkNotClosedCleanly();
  {
    ScriptedUserInterface Ui;
    Ui.Answers = {true};
    auto D = Db();
    // A throwing repair is reported as 20238; the database stays closed, the flag is reset and the
    // data object is freed.
    D->RepairHook = [](TQXLDatabase&, std::string&) { throw EQXLException(1, "broken"); };
    EXPECT_EQ(NativeCodeOf([&] { D->Open(); }), 20238);
    EXPECT_FALSE(D->Connected());
    EXPECT_FALSE(D->NoRequestAutoRepair);
    EXPECT_EQ(DatabaseDataList().Count(), 2u);
  }
}

TEST_F(DatabaseComponentTest, AnOldFormatIsAnnouncedAndAlwaysConverted) {
  MarkOldFormat();
  ScriptedUserInterface Ui;
  auto D = Db();
  bool Repaired = false;
  // An old format is announced with one "inform" entry and repaired without asking.
  D->RepairHook = [&](TQXLDatabase&, std::string&) { Repaired = true; };
  D->Open();
  EXPECT_TRUE(Repaired);
  ASSERT_EQ(Ui.Log.size(), 1u);
  EXPECT_EQ(Ui.Log[0],
            "inform Database file you are opening is of old format. It will be converted to the current Ostrel "
            "Database format now. It is recommended to make a backup of the database before continuing.");
}

TEST_F(DatabaseComponentTest, AProcessKilledWhileHoldingTheFileLeavesItToBeRepaired) {
  // The worker opens the file without a password.
  const std::string Plain = Dir.File("plain.qxl");
  auto D = Db();
  D->SetDatabaseFileName(Plain);
  D->Password.clear();
  D->CreateDatabase();
  const std::string Ready = Dir.File("hang.ready");
  // The worker writes Ready once it holds the file and is then killed. The open afterwards finds
  // the header not closed cleanly and asks the repair question; answering no still opens.
  TWorker Hanging({"hang-commit", Plain, Ready}, Dir.File("hang.out"));
  ASSERT_TRUE(Hanging.AwaitFile(Ready)) << Hanging.Errors();
  Hanging.Kill();

  ScriptedUserInterface Ui;
  Ui.Answers = {false};
  D->Open();
  EXPECT_TRUE(D->Connected());
  EXPECT_EQ(Ui.Log, std::vector<std::string>{RepairQuestion});
}

TEST_F(DatabaseComponentTest, FailedDeleteAndRenameReportTheFileAndChangeNothing) {
  platform::test::FaultyFileSystem Files;
  auto D = Db();
  D->SetFileSystem(Files);
  const std::string NewName = Dir.File("renamed.qxl");

  // Each injected failure makes the next name change on the file system fail with that errno. Both
  // delete and rename report it through DescribeFailure and leave the file and its name untouched.
  Files.FailNextNameChange(EACCES);
  EXPECT_EQ(MessageOf([&] { D->DeleteDatabase(); }), platform::DescribeFailure("Delete", File, EACCES));
  Files.FailNextNameChange(EIO);
  EXPECT_EQ(MessageOf([&] { D->RenameDatabase(NewName); }), platform::DescribeFailure("Rename", File, EIO));
  EXPECT_EQ(D->DatabaseFileName(), File);
  EXPECT_TRUE(Files.Exists(File));
  EXPECT_FALSE(Files.Exists(NewName));

  // A file another component holds open is neither deleted nor renamed.
  auto Holder = Db("Holder");
  // While another component holds the file open, delete and rename fail with a sharing violation.
  Holder->Open();
  EXPECT_EQ(MessageOf([&] { D->DeleteDatabase(); }),
            platform::DescribeFailure("Delete", File, platform::ErrorSharingViolation));
  EXPECT_EQ(MessageOf([&] { D->RenameDatabase(NewName); }),
            platform::DescribeFailure("Rename", File, platform::ErrorSharingViolation));
  Holder->Close();
  EXPECT_TRUE(Files.Exists(File));

  // The rename moves the file and updates the component's file name, so the later open, close and
  // delete all act on the new name.
  D->RenameDatabase(NewName);
  EXPECT_EQ(D->DatabaseFileName(), NewName);
  EXPECT_FALSE(Files.Exists(File));
  D->Open();
  D->Close();
  D->DeleteDatabase();
  EXPECT_FALSE(D->Exists());
}

TEST_F(DatabaseComponentTest, CreateRefusesAFileThisProcessHasOpen) {
  auto A = Db("A");
  A->Open();
  auto B = Db("B");
  // Creating over a file this process has open fails with 20092, and A's open database is left
  // usable.
  EXPECT_EQ(NativeCodeOf([&] { B->CreateDatabase(); }), 20092);
  EXPECT_TRUE(A->TableExists("nothing") == false);
}

TEST_F(DatabaseComponentTest, MakeExecutableDatabasePutsTheFileBehindTheStub) {
  const std::string Stub = Dir.File("stub.bin"), Exe = Dir.File("tasks.exe");
  std::ofstream(Stub, std::ios::binary) << "STUB-PROGRAM";
  auto D = Db();
  // The output is the stub followed by the database, and opening it reads the file's 1024-byte
  // page size.
  D->MakeExecutableDatabase(Stub, Exe);
  auto E = Db("Exe");
  E->SetDatabaseFileName(Exe);
  E->Open();
  EXPECT_EQ(E->PageSize, 1024);
  E->Close();
  D->TruncateDatabase();
  EXPECT_FALSE(D->Connected());
}

TEST_F(DatabaseComponentTest, ShutDownClosesEveryFileEvenWithDatasetsOpen) {
  // Stands in for open datasets: it reports whether it is a query and records its name when the
  // database closes it.
  class TOpenDataSet : public TQXLDatabaseDataSet {
  public:
    bool IsQuery() const override { return Query; }
    void CloseByDatabase() override { Closed->push_back(Name); }
    bool Query = false;
    std::string Name;
    std::vector<std::string>* Closed = nullptr;
  };
  std::vector<std::string> Closed;
  TOpenDataSet Table1{}, Query1{}, Table2{};
  Table1.Name = "table1";
  Query1.Name = "query1";
  Query1.Query = true;
  Table2.Name = "table2";
  for (TOpenDataSet* S : {&Table1, &Query1, &Table2}) S->Closed = &Closed;

  auto Kept = Db();
  Kept->Open();
  TQXLDatabase* Temporary = DefaultSession()->OpenDatabase("MEMORY");
  Kept->AddDataSet(&Table1);
  Kept->AddDataSet(&Query1);
  Kept->AddDataSet(&Table2);
  ASSERT_EQ(DatabaseDataList().Count(), 3u);
  (void)Temporary;

  ShutdownEngine();
  // Shutdown closes the query first, then the tables, last added first. It also disconnects every
  // component, including the temporary MEMORY one, and empties the data list.
  EXPECT_EQ(Closed, (std::vector<std::string>{"query1", "table2", "table1"}));
  EXPECT_FALSE(Kept->Connected());
  EXPECT_EQ(DatabaseDataList().Count(), 0u);
  // The file is free again: another handle may open it exclusively.
  EXPECT_NO_THROW(platform::RealFileSystem()
                      .Open(File, platform::AccessMode::ReadWrite, platform::ShareMode::Exclusive)
                      ->Close());
  // Restarts the engine so the fixture's engine scope can end as it expects.
  StartEngine();  // balances the fixture's scope
}
