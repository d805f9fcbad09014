// The user's settings loaded from and saved to the database: the round trip
// through the Memos row, every reported failure, a damaged record in the
// row, and two programs logged on as one user.
#include <gtest/gtest.h>

#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/Common/TaskDatabaseUser.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/UserSettingWorkerCommands.h"
#include "user/settings/UserSetting.h"

using namespace kemu;

namespace {

class UserSettingDb : public ::testing::Test {
protected:
  ~UserSettingDb() override { TUserSetting::InstanceRelease(); }

  std::int32_t SettingIdOf(const std::string& Name) {
    return std::stoi(Db.Value("SELECT Setting_Id FROM Users WHERE Name = " + SqlQuotedName(Name)));
  }
  static std::string SqlQuotedName(const std::string& Name) { return "'" + Name + "'"; }
  // Puts Bytes into the Text of Memos row Id, as another program would.
  void WriteMemo(std::int32_t Id, const TSettingBytes& Bytes) {
    qxl::TQXLQuery& Q = Db.Select("SELECT * FROM Memos WHERE Id = " + std::to_string(Id));
    Q.Close();
    Q.SetRequestLive(true);
    Q.Open();
    Q.Edit();
    {
      qxl::TQXLBLOBStream Stream(Q.FieldByName("Text"), qxl::bmWrite);
      Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    }
    Q.Post();
    Q.Close();
    Q.SetRequestLive(false);
  }
  TSettingBytes ReadMemo(std::int32_t Id) {
    const std::string Text = Db.MemoText(Id);
    return TSettingBytes(Text.begin(), Text.end());
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> Out;
    for (const auto& M : Sink.Messages) {
      EXPECT_EQ(M.Id, TMsgId(0x06000000)) << M.Text;
      Out.push_back(M.Text);
    }
    return Out;
  }

  TTaskDatabaseUser Db{TTaskDatabaseKind::Demo};
  test::RecordingSink Sink;
};

TEST_F(UserSettingDb, SavedSettingsLoadInTheNextSession) {
  const std::int32_t Row = SettingIdOf("demo");
  TUserSetting& S = TUserSetting::Instance();
  S.Load(1, Row);
  // The fresh row holds no record: every default stays.
  EXPECT_EQ(S.Values(), TUserSettingValues{});
  EXPECT_EQ(S.UserId(), 1);
  const TUserSettingValues Saved = testsupport::UserSettingFromSeed(5);
  testsupport::AssignUserSetting(S, Saved);
  EXPECT_TRUE(S.Save());
  EXPECT_EQ(ReadMemo(Row), TUserSettingRecord::Encode(Saved));
  TUserSetting::InstanceRelease();

  TUserSetting::Instance().Load(1, Row);
  EXPECT_EQ(TUserSetting::Instance().Values(), Saved);
  EXPECT_TRUE(Sink.Messages.empty());
}

TEST_F(UserSettingDb, ReportedFailuresLeaveTheSettingsAndRowsAlone) {
  const std::int32_t Row = SettingIdOf("demo");
  const TSettingBytes Stored = TUserSettingRecord::Encode(testsupport::UserSettingFromSeed(3));
  WriteMemo(Row, Stored);
  const std::int32_t MemoRows = Db.Count("SELECT Id FROM Memos");
  TUserSetting& S = TUserSetting::Instance();
  // A fresh instance saves to row 0, which a task database does not have.
  EXPECT_FALSE(S.Save()) << "row 0";
  S.SetCategoryItemId(42);
  S.Load(7, -1);
  EXPECT_TRUE(S.Save()) << "a negative id stores nothing and fails nothing";
  S.Load(7, 9999);
  EXPECT_FALSE(S.Save()) << "no row and no user row";
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "No blob stream to save user settings!", "Load ignored: Invalid user setting id -1!",
                         "Save ignored: Invalid user setting id -1!", "No blob stream with user settings!",
                         "No blob stream to save user settings!", "No user row 7 to point at new user settings!"}));
  EXPECT_EQ(S.CategoryItemId(), 42);
  EXPECT_EQ(S.UserId(), 7);
  EXPECT_EQ(ReadMemo(Row), Stored);
  EXPECT_EQ(Db.Count("SELECT Id FROM Memos WHERE Id = 9999"), 0);
  EXPECT_EQ(Db.Count("SELECT Id FROM Memos"), MemoRows) << "no row made for a user who has none";
}

// A repair that left the user's settings row out: the next save gives the
// user a new row, and the log-on after reads the settings back from it.
TEST_F(UserSettingDb, SettingsSavedAfterTheirRowWasLostAreReadAtTheNextLogOn) {
  const std::int32_t Lost = SettingIdOf("demo");
  Db.Exec("DELETE FROM Memos WHERE Id = " + std::to_string(Lost));
  TUserSetting& S = TUserSetting::Instance();
  S.Load(1, Lost);
  const TUserSettingValues Saved = testsupport::UserSettingFromSeed(6);
  testsupport::AssignUserSetting(S, Saved);
  EXPECT_TRUE(S.Save());
  TUserSetting::InstanceRelease();
  // The next log-on reads the user's row as the login does.
  const std::int32_t Row = SettingIdOf("demo");
  EXPECT_NE(Row, Lost);
  EXPECT_EQ(ReadMemo(Row), TUserSettingRecord::Encode(Saved));
  TUserSetting::Instance().Load(1, Row);
  EXPECT_EQ(TUserSetting::Instance().Values(), Saved);
}

// The damaged records of the reader's own tests, stored in the row: the
// intact prefix is loaded and one message names where reading stopped.
TEST_F(UserSettingDb, ADamagedRecordLoadsItsPrefixAndIsReported) {
  const std::int32_t Row = SettingIdOf("demo");
  TSettingBytes Bytes = TUserSettingRecord::Encode(testsupport::UserSettingFromSeed(4));
  // Cut inside the last grid layout's value.
  Bytes.erase(Bytes.end() - 10, Bytes.end());
  WriteMemo(Row, Bytes);
  TUserSetting& S = TUserSetting::Instance();
  S.Load(1, Row);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Invalid user settings record (tag 9003)"}));
  TUserSettingValues Expected = testsupport::UserSettingFromSeed(4);
  Expected.GridColsFilter.clear();
  EXPECT_EQ(S.Values(), Expected);
}

// Two programs logged on as one user, as worker processes: each save writes
// the whole record, so the row holds one program's record whole, the last
// save's.
class UserSettingProcesses : public ::testing::Test {
protected:
  void SetUp() override {
    qxl::RegisterSQLExpressions();
    MakeTaskDatabase(File, {TTaskDatabaseKind::Demo});
    Open();
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({"SELECT Setting_Id FROM Users WHERE Name = 'demo'"});
    Q.Open();
    Row = Q.Fields(0).AsInteger();
    Q.Close();
    Db.reset();
  }
  void TearDown() override {
    TUserSetting::InstanceRelease();
    Db.reset();
    qxl::UnregisterSQLExpressions();
  }
  void Open() {
    Db = std::make_unique<qxl::TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    Db->Password = TaskDatabasePassword;
    Db->MultiUser = true;
    Db->Open();
  }
  // The record in the row, as the next program start loads it.
  TUserSettingValues RecordNow() {
    Open();
    TUserSetting::InstanceRelease();
    TUserSetting::Instance().Load(1, Row);
    TUserSettingValues V = TUserSetting::Instance().Values();
    TUserSetting::InstanceRelease();
    Db.reset();
    return V;
  }
  // Workers saving the record of each seed the given times, started together.
  std::vector<TWorkerOutput> Run(const std::vector<std::pair<int, int>>& SeedsAndTimes, const std::string& GateName) {
    const std::string Gate = Dir.File(GateName);
    std::vector<std::unique_ptr<TWorker>> Workers;
    for (const auto& [Seed, Times] : SeedsAndTimes)
      Workers.push_back(
          std::make_unique<TWorker>(std::vector<std::string>{"user-setting-save", File, Gate, std::to_string(Row),
                                                             std::to_string(Seed), std::to_string(Times)},
                                    Gate + std::to_string(Seed) + ".out"));
    std::vector<TWorkerOutput> Outputs;
    EXPECT_TRUE(RunThroughGate(Workers, Gate, Outputs)) << Workers.front()->Errors();
    return Outputs;
  }

  qxl::TQXLEngineScope Engine;
  TScratchDir Dir;
  const std::string File = Dir.File("kemu.qxl");
  std::unique_ptr<qxl::TQXLDatabase> Db;
  std::int32_t Row = 0;
};

TEST_F(UserSettingProcesses, TheLaterSaveReplacesTheEarlierWhole) {
  Run({{3, 1}}, "first");
  EXPECT_EQ(RecordNow(), testsupport::UserSettingFromSeed(3));
  Run({{4, 1}}, "second");
  EXPECT_EQ(RecordNow(), testsupport::UserSettingFromSeed(4));
  Run({{1, 1}}, "third");
  EXPECT_EQ(RecordNow(), testsupport::UserSettingFromSeed(1));
}

// Saves at the same moment may be refused by the engine (the row changed
// under the save, -4); some of each program's get through, and the row never
// holds a mixture. A worker opening Memos while the other commits its BLOB
// waits for the commit rather than reading the table's counters half-written.
TEST_F(UserSettingProcesses, SavesAtTheSameMomentLeaveOneWholeRecord) {
  const std::vector<TWorkerOutput> Together = Run({{1, 30}, {2, 30}}, "together");
  EXPECT_TRUE(PeriodsOverlap(Together));
  for (const TWorkerOutput& Out : Together) {
    ASSERT_EQ(Out.Numbers.size(), 2u);
    EXPECT_GT(Out.Numbers[0], 0);
    EXPECT_EQ(Out.Numbers[0] + Out.Numbers[1], 30);
  }
  const TUserSettingValues Mixed = RecordNow();
  EXPECT_TRUE(Mixed == testsupport::UserSettingFromSeed(1) || Mixed == testsupport::UserSettingFromSeed(2));
}

}  // namespace
