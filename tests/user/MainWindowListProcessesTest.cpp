// The main window's task list, offscreen, while another program (the
// headless driver) keeps a table to itself: the work list is read with the
// first list that is read, also by the refresh on activation, and what the
// person adds to it is stored at close; a row whose load was refused while it
// is the grid's current row loads on the next click; a new task whose list
// was not read after its save is placed by its next save as by its first;
// the refresh on activation says a refusal once, also when the box's closing
// activates the window again. Beside them, without another program: a click
// on another row beside a typed new task asks one question. The retries run
// on a clock the test drives.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <set>

#include "platform/Clock.h"
#include "tests/user/DriverProcess.h"
#include "tests/user/MainWindowFixture.h"
#include "user/logic/LoginLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"

using namespace kemu;

namespace {

const std::string ListNotRead = std::string("error The task list was not read. ") + TableInUseText;
const std::string NotLoaded = std::string("error The task was not loaded. ") + TableInUseText;

// The window as the tests of the list use it: "demo" logged on with the
// settings record of the file.
class MainWindowList : public kemu::testing::MainWindow {
protected:
  MainWindowList() : MainWindow(false) {
    SettingId = TLoginLogic::ReadUser(1).value().SettingId;
    Main->Login = [this] { return std::optional<TLoginAnswer>(TLoginAnswer{1, "demo", SettingId}); };
  }
  TTessikDbGrid& Grid() { return Main->RecordList().Grid(); }
  void ClickRow(int Row) { QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(1, Row).center()); }
  bool RowMarked(int Row) { return Grid().selectionModel()->isRowSelected(Row); }
  int MarkedRows() { return static_cast<int>(Grid().selectionModel()->selectedRows().size()); }
  std::int32_t Shown() { return Main->Detail().Logic().TaskListId(); }
  void Activate() { emit qApp->applicationStateChanged(Qt::ApplicationActive); }
  // Read through the program's own settings object, loaded for the same
  // user and row: released, it would leave the program's close saving an
  // object loaded for nobody, which stores nothing and says so.
  std::vector<std::uint32_t> StoredWorkList() {
    TUserSetting& Setting = TUserSetting::Instance();
    Setting.Load(1, SettingId);
    return Setting.WorkList();
  }
  void StoreWorkList(const std::vector<std::uint32_t>& Ids) {
    TUserSetting& Setting = TUserSetting::Instance();
    Setting.Load(1, SettingId);
    Setting.WorkList() = Ids;
    ASSERT_TRUE(Setting.Save());
    TUserSetting::InstanceRelease();
  }
  std::vector<std::uint32_t> WorkListShown() {
    std::vector<std::uint32_t> Ids;
    for (const TWorkListItem& Item : Main->OverviewUser().WorkList().Items())
      Ids.push_back(static_cast<std::uint32_t>(Item.Id));
    return Ids;
  }
  std::vector<std::uint32_t> OwnOpenTasks() {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({"SELECT Id FROM TaskList WHERE (Finished = NULL) AND (Responsible_Id = 1) ORDER BY Id"});
    Q.Open();
    std::vector<std::uint32_t> Ids;
    for (Q.First(); !Q.Eof(); Q.Next()) Ids.push_back(static_cast<std::uint32_t>(Q.Fields(0).AsInteger()));
    return Ids;
  }

  std::int32_t SettingId = -1;
};

class MainWindowListProcesses : public MainWindowList {
protected:
  bool Answered(const std::string& Command, const std::string& Line) {
    const std::vector<std::string> Lines = Other.Do(Command);
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }
  // Step runs while the other program holds Table, the engine's retries on
  // a clock that only counts.
  template <class TStep>
  void Held(const std::string& Table, TStep Step) {
    ASSERT_TRUE(Answered("hold " + Table, "ok hold"));
    {
      platform::FakeClock Clock;
      const platform::ScopedClock UseClock(Clock);
      Step(Clock);
    }
    ASSERT_TRUE(Answered("release", "ok release"));
  }

  kemu::testing::TDriverProcess Other{{File, "demo", ""}, Dir.File("other.out")};
};

TEST_F(MainWindowListProcesses, TheWorkListIsReadWithTheListAfterALogOnWithTheListHeldAndKeepsWhatIsAdded) {
  const std::vector<std::uint32_t> Own = OwnOpenTasks();
  ASSERT_EQ(Own.size(), 3u);
  StoreWorkList({Own[2], Own[0]});
  Held("TaskList", [&](platform::FakeClock&) {
    EXPECT_TRUE(Main->StartUp());
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{ListNotRead});
    EXPECT_EQ(Hint(), ListNotReadHint) << "a list not read is not an empty one";
  });
  EXPECT_TRUE(WorkListShown().empty()) << "no list, no work list";

  Prompts.Log.clear();
  Activate();
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_EQ(Grid().model()->rowCount(), 3);
  EXPECT_EQ(WorkListShown(), (std::vector<std::uint32_t>{Own[2], Own[0]}));
  EXPECT_EQ(Main->OverviewUser().lbWorkList()->count(), 2);

  // The task not in the work list is clicked and added.
  for (int Row = 0; Row < 3 && Shown() != static_cast<std::int32_t>(Own[1]); ++Row) ClickRow(Row);
  ASSERT_EQ(Shown(), static_cast<std::int32_t>(Own[1]));
  QTest::mouseClick(Main->OverviewUser().Button(0), Qt::LeftButton);
  EXPECT_EQ(WorkListShown(), (std::vector<std::uint32_t>{Own[2], Own[0], Own[1]}));
  // The options box writes the record with the work list as it stands.
  Main->Logic().SetOptions(Main->Logic().Choices().Options);
  EXPECT_EQ(StoredWorkList(), (std::vector<std::uint32_t>{Own[2], Own[0], Own[1]}));
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_EQ(StoredWorkList(), (std::vector<std::uint32_t>{Own[2], Own[0], Own[1]}));
  EXPECT_TRUE(Other.Finishes());
}

// The row the list stands on could not be loaded (the description is held):
// with the grid's focus elsewhere or on the grid, the next click on that
// same row loads it once the other lets go.
TEST_F(MainWindowListProcesses, ARefusedCurrentRowLoadsOnTheNextClick) {
  struct Case {
    const char* Way;
    bool GridFocused;
  } Cases[] = {{"F5 beside a new task", false}, {"the grid entered beside a new task", true}};
  ASSERT_TRUE(Main->StartUp());
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Way);
    QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Shown(), 0);
    Held("Memos", [&](platform::FakeClock&) {
      Prompts.Log.clear();
      if (C.GridFocused)
        Grid().setFocus();
      else
        QTest::keyClick(Main.get(), Qt::Key_F5);
      EXPECT_EQ(Prompts.Log, std::vector<std::string>{NotLoaded});
    });
    ASSERT_EQ(Shown(), 0);
    EXPECT_EQ(MarkedRows(), 0) << "the editor holds a new task";
    const int Current = Grid().Row();
    ASSERT_GE(Current, 0);
    Prompts.Log.clear();
    ClickRow(Current);
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
    EXPECT_NE(Shown(), 0) << "the click loaded the row";
    EXPECT_TRUE(RowMarked(Current));
  }
  EXPECT_TRUE(Other.Finishes());
}

// A new task out of the own view's conditions (no one's) is saved while the
// list cannot be read; its next save, once the list can, says where it went.
TEST_F(MainWindowListProcesses, ANewTaskWhoseListWasNotReadAfterItsSaveIsPlacedByItsNextSave) {
  ASSERT_TRUE(Main->StartUp());
  QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
  QTest::keyClicks(Main->Detail().tbSubject(), "Saved beside a held list");
  Held("States", [&](platform::FakeClock&) {
    Prompts.Log.clear();
    QTest::keyClick(Main.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{std::string("error ") + SavedListNotReadText + TableInUseText});
  });
  const std::int32_t Saved = Shown();
  ASSERT_NE(Saved, 0);
  QTest::keyClicks(Main->Detail().tbSubject(), ", changed");
  Prompts.Log.clear();
  QTest::keyClick(Main.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{"information Record saved out of the current list "
                                                  "conditions.\r\nA new record is created."});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = 'Saved beside a held list, changed' AND Id = " +
                  std::to_string(Saved)),
            1);
  EXPECT_EQ(Shown(), 0) << "a new task, as after the first save";
  EXPECT_EQ(MarkedRows(), 0);
  EXPECT_TRUE(Other.Finishes());
}

// A box's closing may activate the window again; while the list is held each
// activation used to try for the whole wait and bring up a box of its own.
// Once the list is read, the editor's task is the one marked, and beside a
// new task none.
TEST_F(MainWindowListProcesses, TheRefreshOnActivationSaysARefusalOnce) {
  struct Case {
    const char* Editor;
    bool NewTask;
    const char* HintAfter;
  } Cases[] = {{"a stored task on the second row", false, "Record 2 / 3"}, {"a new task", true, "Record 1 / 3"}};
  ASSERT_TRUE(Main->StartUp());
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Editor);
    ClickRow(1);
    if (C.NewTask) QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
    const std::int32_t Task = Shown();
    ASSERT_EQ(Task == 0, C.NewTask);
    int Reactivations = 0;
    Prompts.WhileShown = [&](const std::string&) {
      // Bounded, so that a loop shows as boxes counted rather than as a hang.
      if (++Reactivations <= 3) Activate();
    };
    Held("TaskList", [&](platform::FakeClock& Clock) {
      Prompts.Log.clear();
      Activate();
      EXPECT_EQ(Prompts.Log, std::vector<std::string>{ListNotRead});
      const std::uint64_t Slept = Clock.SleptMs();
      Activate();
      Activate();
      EXPECT_EQ(Prompts.Log.size(), 1u) << "said once";
      EXPECT_EQ(Hint(), ListNotReadHint);
      EXPECT_LT(Clock.SleptMs() - Slept, 1000u) << "a return to the window does not wait the whole wait again";
    });
    Prompts.WhileShown = nullptr;
    EXPECT_FALSE(Main->Logic().Terminated());
    Prompts.Log.clear();
    Activate();
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
    EXPECT_EQ(Grid().model()->rowCount(), 3);
    EXPECT_EQ(Hint(), C.HintAfter);
    EXPECT_EQ(Shown(), Task);
    EXPECT_EQ(MarkedRows(), C.NewTask ? 0 : 1);
    if (!C.NewTask) {
      EXPECT_TRUE(RowMarked(1)) << "the editor's task is marked";
    }
  }
  EXPECT_TRUE(Other.Finishes());
}

// A click on a row that is not the current one, beside a typed new task:
// one question, and after No the click moves to that row.
TEST_F(MainWindowList, AClickOnAnotherRowBesideATypedNewTaskAsksOnce) {
  ASSERT_TRUE(Main->StartUp());
  struct Case {
    bool Answer;
    const char* Subject;
    int Stored;
  } Cases[] = {{false, "Dropped by No", 0}, {true, "Kept by Yes", 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Subject);
    ClickRow(0);
    QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(Main->Detail().tbSubject(), C.Subject);
    ASSERT_EQ(Grid().Row(), 0);
    Prompts.Log.clear();
    Prompts.Answers = {C.Answer};
    ClickRow(1);
    EXPECT_EQ(std::count(Prompts.Log.begin(), Prompts.Log.end(), "confirm Save changes?"), 1);
    EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM TaskList WHERE Subject = '") + C.Subject + "'"), C.Stored);
    EXPECT_FALSE(Main->Detail().Logic().DataModified());
    EXPECT_NE(Shown(), 0);
    if (!C.Answer) {
      EXPECT_EQ(Grid().Row(), 1) << "the click moved";
      EXPECT_TRUE(RowMarked(1));
    }
  }
  EXPECT_TRUE(Prompts.Unscripted.empty());
}

}  // namespace
