// Every table KEMU reads, held by another program (the headless driver) at
// each step of a session through the main window offscreen, and let go after
// that step; then the person goes on: a task added to the work list, a new
// task saved, a stored one changed and saved, the close. After each: KEMU
// still runs (or ended where the person chose to), every task in the file is
// in the all view, the work list, settings and descriptions are as they were
// or as the person changed them, a step shows at most one box, and no box
// says the opposite of what happened.
#include <QToolButton>

#include <tuple>

#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/memo/MemoStore.h"
#include "tests/user/HeldTableWindow.h"
#include "user/forms/FormOverviews.h"
#include "user/logic/LoginLogic.h"
#include "user/logic/OptionsLogic.h"
#include "user/settings/UserSetting.h"

using namespace kemu;

namespace {

enum class TStep { Build, LogOn, F5, ViewSwitch, Activation, NewTask, Save, Close };

const char* StepName(TStep Step) {
  static const char* const Names[] = {"Build", "LogOn", "F5", "ViewSwitch", "Activation", "NewTask", "Save", "Close"};
  return Names[static_cast<int>(Step)];
}

constexpr const char* MadeAtTheStep = "Made at the step";
constexpr const char* MadeAfter = "Made after the step";
constexpr const char* ChangedAfter = "Changed after the step";

class HeldTableSweep : public kemu::testing::HeldTableWindow,
                       public ::testing::WithParamInterface<std::tuple<const char*, TStep>> {
protected:
  HeldTableSweep() { Descriptions = StoredDescriptions(); }
  ~HeldTableSweep() override { TUserSetting::InstanceRelease(); }

  const char* Table() const { return std::get<0>(GetParam()); }
  TStep Step() const { return std::get<1>(GetParam()); }

  // The rows of Sql, their columns joined by "|".
  std::vector<std::string> Rows(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.Open();
    std::vector<std::string> All;
    for (Q.First(); !Q.Eof(); Q.Next()) {
      std::string Row;
      for (int i = 0; i < Q.FieldCount(); ++i)
        Row += (i ? "|" : "") + (Q.Fields(i).IsNull() ? std::string("NULL") : Q.Fields(i).AsString());
      All.push_back(Row);
    }
    return All;
  }
  // Each task of the seed with the bytes of its description.
  std::vector<std::string> StoredDescriptions() {
    gui::TMemoStore Store;
    std::vector<std::string> All;
    for (const std::string& Row : Rows("SELECT Id, Memo_Id FROM TaskList WHERE Id <= " + std::to_string(SeedTasks))) {
      const std::string MemoId = Row.substr(Row.find('|') + 1);
      All.push_back(Row + "|" + (MemoId == "NULL" || MemoId == "0" ? "" : Store.Read(std::stoul(MemoId))));
    }
    return All;
  }
  std::int32_t Stored(const std::string& Subject) {
    return Count("SELECT COUNT(*) FROM TaskList WHERE Subject = '" + Subject + "'");
  }

  // Runs Action with the table held, lets it go after it (or while the
  // log-on's question is up, as the person waits there); the boxes it showed.
  std::vector<std::string> Held(TStep At, const std::function<void()>& Action) {
    const std::size_t From = Prompts.Log.size();
    const bool Holding = Step() == At;
    if (Holding) Hold(Table());
    bool Released = !Holding;
    Prompts.WhileShown = [&](const std::string& Line) {
      if (Line == kemu::testing::TryAgainLine && !Released) {
        Other.Do("release");
        Released = true;
      }
    };
    // The engine's retries run at once only while the table is held: a step
    // beside a process at rest waits as the program does.
    if (Holding) {
      platform::FakeClock Clock;
      const platform::ScopedClock UseClock(Clock);
      Action();
    } else {
      Action();
    }
    Prompts.WhileShown = nullptr;
    if (!Released) Release();
    std::vector<std::string> Shown(Prompts.Log.begin() + static_cast<std::ptrdiff_t>(From), Prompts.Log.end());
    EXPECT_LE(Shown.size(), 1u) << StepName(At) << ": " << ::testing::PrintToString(Shown);
    for (const std::string& Line : Shown) EXPECT_EQ(Line.find("closed after fatal"), std::string::npos) << Line;
    if (At != TStep::Close) {
      EXPECT_FALSE(Main->Logic().Terminated()) << StepName(At);
    }
    return Shown;
  }

  // The session up to the close, each step in turn.
  void Session() {
    Held(TStep::Build, [this] { Build(false); });
    Main->Login = [] {
      const std::optional<TLoginUser> User = TLoginLogic::ReadUser(1);
      return TLoginAnswer{1, "demo", User ? User->SettingId : -1};
    };
    Prompts.Answers = {true, true, true};
    bool Started = false;
    Held(TStep::LogOn, [&] { Started = Main->StartUp(); });
    ASSERT_TRUE(Started) << "the person said Yes to trying again";
    Options = Main->Logic().Choices().Options;
    Held(TStep::F5, [this] { QTest::keyClick(Main.get(), Qt::Key_F5); });
    Held(TStep::ViewSwitch, [this] { ShowAllView(); });
    Held(TStep::Activation, [this] { Main->Guard().Run([this] { Main->Logic().Activated(); }); });
    Held(TStep::NewTask, [this] { TypeANewTask(MadeAtTheStep); });
    SaveAtTheStep();
    GoOn();
  }
  // The task typed at the new task's step saved.
  void SaveAtTheStep() {
    const std::string Subject = Main->Detail().Logic().View().Subject;
    const std::vector<std::string> Shown = Held(TStep::Save, [this] { SaveShown(); });
    // A box that says the task was not saved, or that it was, tells the truth.
    const bool SaidNotSaved = !Shown.empty() && Shown[0].find("was not saved") != std::string::npos;
    EXPECT_EQ(Stored(Subject), SaidNotSaved ? 0 : 1) << ::testing::PrintToString(Shown);
  }
  // The person goes on with every table free: no box at all.
  void GoOn() {
    const std::size_t From = Prompts.Log.size();
    if (Main->Detail().Logic().DataModified()) SaveShown();
    QTest::mouseClick(Main->ViewButton("acTaskAssigned"), Qt::LeftButton);
    QTest::mouseClick(Main->OverviewUser().findChild<QToolButton*>("sbItemAdd"), Qt::LeftButton);
    WorkList = Main->OverviewUser().Own().StoreWorkList();
    EXPECT_FALSE(WorkList.empty());
    ShowAllView();
    TypeANewTask(MadeAfter);
    SaveShown();
    // A task of the seed: the first row that shows one.
    for (int Row = 0; Row < 6 && (Changed == 0 || Changed > SeedTasks); ++Row) {
      QTest::mouseClick(Main->RecordList().Grid().viewport(), Qt::LeftButton, {},
                        Main->RecordList().Grid().CellRect(1, Row).center());
      Changed = Main->Detail().Logic().TaskListId();
    }
    ASSERT_LE(Changed, SeedTasks);
    Main->Detail().tbSubject()->setFocus();
    Main->Detail().tbSubject()->selectAll();
    QTest::keyClicks(Main->Detail().tbSubject(), ChangedAfter);
    SaveShown();
    EXPECT_EQ(std::vector<std::string>(Prompts.Log.begin() + static_cast<std::ptrdiff_t>(From), Prompts.Log.end()),
              std::vector<std::string>{});
  }
  // The close, held at its step: the person who stays closes again once free.
  void Close() {
    Prompts.Answers = {false};
    bool Closed = false;
    Held(TStep::Close, [&] { Closed = Main->close(); });
    if (!Closed) {
      EXPECT_EQ(Step(), TStep::Close) << "only a held close may keep KEMU open";
      Closed = Main->close();
    }
    EXPECT_TRUE(Closed);
  }
  void CheckTheFile() {
    EXPECT_EQ(InAllView(), Tasks());
    EXPECT_EQ(Stored(MadeAtTheStep), 1);
    EXPECT_EQ(Stored(MadeAfter), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = '" + std::string(ChangedAfter) +
                    "' AND Id = " + std::to_string(Changed)),
              1);
    // The person changed no description.
    EXPECT_EQ(StoredDescriptions(), Descriptions);
    TUserSetting::InstanceRelease();
    TUserSetting& Setting = TUserSetting::Instance();
    Setting.Load(1, TLoginLogic::ReadUser(1).value().SettingId);
    EXPECT_EQ(std::vector<std::int32_t>(Setting.WorkList().begin(), Setting.WorkList().end()), WorkList);
    EXPECT_EQ(OptionsFromSetting(Setting), Options);
  }

  const std::int32_t SeedTasks = Tasks();
  std::vector<std::string> Descriptions;
  std::vector<std::int32_t> WorkList;
  TOptionsValues Options;
  std::int32_t Changed = 0;
};

TEST_P(HeldTableSweep, TheSessionGoesOnAndLosesNothing) {
  Session();
  if (HasFatalFailure()) return;
  Close();
  CheckTheFile();
  EXPECT_TRUE(Other.Finishes());
}

INSTANTIATE_TEST_SUITE_P(Tables, HeldTableSweep,
                         ::testing::Combine(::testing::Values("AppInternals", "AppTexts", "Users", "Memos", "TaskList",
                                                              "Clients", "Categories", "Priorities", "States"),
                                            ::testing::Values(TStep::Build, TStep::LogOn, TStep::F5, TStep::ViewSwitch,
                                                              TStep::Activation, TStep::NewTask, TStep::Save,
                                                              TStep::Close)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, TStep>>& Info) {
                           return std::string(std::get<0>(Info.param)) + "_" + StepName(std::get<1>(Info.param));
                         });

}  // namespace
