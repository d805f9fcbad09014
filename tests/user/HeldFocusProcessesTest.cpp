// Where the keyboard focus goes beside another program (the headless
// driver) that takes a table, in the main window offscreen: a box's closing
// gives the window the focus back as a desktop's window manager does, which
// is not the person entering the grid; with the editor greyed after a
// refused first load, the keys reach only what shows or makes a task, and
// the status bar says what the list shows.
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMetaObject>
#include <QToolButton>

#include "tests/user/HeldTableWindow.h"
#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"

using namespace kemu;

namespace {

class HeldFocus : public kemu::testing::HeldTableWindow {
protected:
  ~HeldFocus() override { TUserSetting::InstanceRelease(); }

  // The boxes Action showed, with the retries of a refused read run at once.
  std::vector<std::string> Boxes(const std::function<void()>& Action) {
    const std::size_t From = Prompts.Log.size();
    {
      platform::FakeClock Clock;
      const platform::ScopedClock UseClock(Clock);
      Action();
      QApplication::processEvents();
    }
    return {Prompts.Log.begin() + static_cast<std::ptrdiff_t>(From), Prompts.Log.end()};
  }
  void ClickRow(int Row) {
    TTessikDbGrid& Grid = Main->RecordList().Grid();
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.CellRect(1, Row).center());
  }
  // The window loses the activation to another one and gets it back, as it
  // does from the window manager when a box of its own closes.
  void ActivatedAgain() {
    Activate(Elsewhere);
    Activate(*Main);
  }
  static void Activate(QWidget& Window) {
    Window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
  // Every box takes the activation while it is up (its own event loop runs
  // meanwhile), and the main window gets it back once the box is closed.
  void BoxesActivate() {
    Elsewhere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Elsewhere));
    Activate(*Main);
    Prompts.WhileShown = [this](const std::string&) {
      Activate(Elsewhere);
      QMetaObject::invokeMethod(
          Main.get(), [this] { Main->activateWindow(); }, Qt::QueuedConnection);
    };
  }
  // A click on a row, until the window has the activation back.
  void ClickRowAndBack(int Row) {
    ClickRow(Row);
    EXPECT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  }

  QDialog Elsewhere;
};

// One click beside a typed new task whose save is refused asks once and says
// the refusal once, also when each box's closing gives the window the focus
// back; the typed task stays in the editor.
TEST_F(HeldFocus, OneClickAsksOnceWhenEachBoxGivesTheWindowTheFocusBack) {
  BuildWindow();
  ASSERT_TRUE(StartUp());
  ShowAllView();
  TypeANewTask("Typed beside held descriptions");
  Hold("Memos");
  BoxesActivate();
  // Answers for every question the window might ask: the test counts them.
  Prompts.Answers = {true, true, true, true};
  const std::vector<std::string> Refused = {"confirm Save changes?",
                                            std::string("error The task was not saved. ") + TableInUseText};
  EXPECT_EQ(Boxes([this] { ClickRowAndBack(1); }), Refused);
  ASSERT_EQ(QApplication::focusWidget(), &Main->RecordList().Grid()) << "the click gave the grid the focus";
  EXPECT_EQ(Boxes([this] { ActivatedAgain(); }), std::vector<std::string>{}) << "the person did not enter the grid";
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), 0);
  EXPECT_EQ(Main->Detail().tbSubject()->text().toStdString(), "Typed beside held descriptions");
  EXPECT_TRUE(Main->Detail().Logic().DataModified());
  // The person's next click asks again; once the other program lets go it
  // stores the task.
  Release();
  EXPECT_EQ(Boxes([this] { ClickRowAndBack(1); }), std::vector<std::string>{"confirm Save changes?"});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = 'Typed beside held descriptions'"), 1);
  EXPECT_FALSE(Main->Detail().Logic().DataModified());
  Prompts.WhileShown = nullptr;
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

class HeldFirstLoad : public HeldFocus {
protected:
  // Logged on with the first task's description held: the editor greyed
  // beside a list that was read.
  void LogOnRefused() {
    BuildWindow();
    Main->Login = [this] {
      Hold("Memos");
      return TLoginAnswer{1, "demo", -1};
    };
    ASSERT_TRUE(StartUp());
    ASSERT_EQ(Prompts.Log, std::vector<std::string>{std::string("error The task was not loaded. ") + TableInUseText});
    Release();
    ASSERT_FALSE(Main->Detail().Logic().TaskShown());
    ASSERT_GT(Main->RecordList().Grid().model()->rowCount(), 1);
  }
};

// Beside the greyed editor the status bar gives the list's position, not
// "No records": the list shows its rows.
TEST_F(HeldFirstLoad, TheStatusBarSaysWhatTheListShows) {
  LogOnRefused();
  const int Rows = Main->RecordList().Grid().model()->rowCount();
  EXPECT_EQ(Hint(), "Record 1 / " + std::to_string(Rows));
  TTessikDbGrid& Grid = Main->RecordList().Grid();
  EXPECT_FALSE(Grid.selectionModel()->hasSelection()) << "a row is marked though the editor shows no task";
  Shoot(*Main, "greyed_editor_beside_the_list.png");
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

// With the editor greyed, the keys a person presses where the focus stands
// (after the window got the focus back from a box, and from there on with
// Tab) reach only the grid and the work list, which show a task: the work
// list gets nothing, no task is made or changed, no box comes up.
TEST_F(HeldFirstLoad, NoKeyReachesAControlThatNeitherShowsNorMakesATask) {
  LogOnRefused();
  Elsewhere.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&Elsewhere));
  ActivatedAgain();
  TTessikDbGrid* Grid = &Main->RecordList().Grid();
  QListWidget* WorkList = Main->OverviewUser().lbWorkList();
  const std::vector<std::int32_t> WorkListBefore = Main->OverviewUser().WorkList().Ids();
  const std::int32_t TasksBefore = Tasks();
  const std::size_t BoxesBefore = Prompts.Log.size();
  for (int Step = 0; Step < 8; ++Step) {
    QWidget* Focus = QApplication::focusWidget();
    SCOPED_TRACE(Focus ? Focus->objectName().toStdString() + " " + Focus->metaObject()->className() : "no focus");
    EXPECT_TRUE(Focus == nullptr || Focus == Grid || Focus == WorkList || Focus == Main.get());
    QWidget* Target = Focus ? Focus : Main.get();
    QTest::keyClick(Target, Qt::Key_Space);
    QTest::keyClick(Target, Qt::Key_Return);
    EXPECT_EQ(Main->OverviewUser().WorkList().Ids(), WorkListBefore);
    EXPECT_FALSE(Main->Detail().Logic().DataModified());
    QTest::keyClick(Target, Qt::Key_Tab);
  }
  EXPECT_EQ(Tasks(), TasksBefore);
  EXPECT_EQ(Prompts.Log.size(), BoxesBefore);
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

}  // namespace
