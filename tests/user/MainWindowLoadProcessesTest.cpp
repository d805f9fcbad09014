// The main window, offscreen, while another program (the headless driver)
// keeps the task table to itself: a click on another row of the list is
// refused in words that name the cause, once, the window stays with the editor
// and the grid's mark on the task shown (none for a new task), and the same
// click loads the row once the other lets go; a list F5 could not read is
// read again by the next save. The retries run on a clock the test drives.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "platform/Clock.h"
#include "tests/user/DriverProcess.h"
#include "tests/user/MainWindowFixture.h"
#include "user/logic/UserFailure.h"

using namespace kemu;

namespace {

class MainWindowLoadProcesses : public kemu::testing::MainWindow {
protected:
  TTessikDbGrid& Grid() { return Main->RecordList().Grid(); }
  void ClickRow(int Row) { QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(1, Row).center()); }
  bool RowMarked(int Row) { return Grid().selectionModel()->isRowSelected(Row); }
  // Step runs while the other program holds the task table, the engine's
  // retries on a clock that only counts.
  template <class TStep>
  void Held(TStep Step) {
    ASSERT_TRUE(Answered("hold TaskList", "ok hold"));
    {
      platform::FakeClock Clock;
      const platform::ScopedClock UseClock(Clock);
      Step();
    }
    ASSERT_TRUE(Answered("release", "ok release"));
  }
  bool Answered(const std::string& Command, const std::string& Line) {
    const std::vector<std::string> Lines = Other.Do(Command);
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }

  kemu::testing::TDriverProcess Other{{File, "demo", ""}, Dir.File("other.out")};
};

TEST_F(MainWindowLoadProcesses, AClickedRowThatCannotBeReadIsToldAndTheSameClickLoadsItLater) {
  ASSERT_GE(Grid().model()->rowCount(), 2);
  ClickRow(0);
  const std::int32_t First = Main->Detail().Logic().TaskListId();
  ASSERT_NE(First, 0);
  ASSERT_EQ(Grid().Row(), 0);

  ASSERT_TRUE(Answered("hold TaskList", "ok hold"));
  Prompts.Log.clear();
  {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    ClickRow(1);
  }
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{std::string("error The task was not loaded. ") + TableInUseText});
  EXPECT_FALSE(Main->Logic().Terminated());
  EXPECT_TRUE(Main->isVisible());
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), First);
  EXPECT_EQ(Grid().Row(), 0) << "the selection stays on the task shown";
  Grid().viewport()->repaint();
  Shoot(*Main, "load_refused.png");

  ASSERT_TRUE(Answered("release", "ok release"));
  Prompts.Log.clear();
  ClickRow(1);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_NE(Main->Detail().Logic().TaskListId(), First);
  EXPECT_EQ(Grid().Row(), 1);
  EXPECT_TRUE(Other.Finishes());
}

// The box (a modal one takes the focus and gives it back) and the grid's
// own handling of the click each used to try a load of their own.
TEST_F(MainWindowLoadProcesses, ARefusedClickBesideANewTaskIsToldOnceAndMarksNoRow) {
  ASSERT_GE(Grid().model()->rowCount(), 2);
  ClickRow(0);
  QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(Main->Detail().Logic().TaskListId(), 0);
  Main->Detail().tbSubject()->setFocus();
  Held([&] {
    Prompts.Log.clear();
    ClickRow(1);
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{std::string("error The task was not loaded. ") + TableInUseText});
    EXPECT_EQ(Main->Detail().Logic().TaskListId(), 0);
    EXPECT_FALSE(RowMarked(0) || RowMarked(1)) << "the editor holds a new task";
    Main->Detail().tbSubject()->setFocus();
    Grid().setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Prompts.Log.size(), 1u) << "the grid taking the focus back tries no load";
  });
  Prompts.Log.clear();
  ClickRow(1);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_NE(Main->Detail().Logic().TaskListId(), 0);
  EXPECT_TRUE(RowMarked(1));
  EXPECT_TRUE(Other.Finishes());
}

TEST_F(MainWindowLoadProcesses, AListThatF5CouldNotReadIsReadByTheNextSaveThenF5AndTheCloseSayNothing) {
  // A new task of no one's is in the all-tasks view.
  Main->Action("acTaskFilter")->trigger();
  const int Rows = Grid().model()->rowCount();
  ASSERT_GT(Rows, 0);
  Held([&] {
    Prompts.Log.clear();
    QTest::keyClick(Main.get(), Qt::Key_F5);
    EXPECT_EQ(Prompts.Log,
              std::vector<std::string>{std::string("error The task list was not read. ") + TableInUseText});
  });
  EXPECT_EQ(Grid().model()->rowCount(), 0) << "a list not read shows no rows";

  Prompts.Log.clear();
  QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
  QTest::keyClicks(Main->Detail().tbSubject(), "Typed after the release");
  QTest::keyClick(Main.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = 'Typed after the release'"), 1);
  EXPECT_EQ(Grid().model()->rowCount(), Rows + 1) << "the save read the list again";
  EXPECT_NE(Main->Detail().Logic().TaskListId(), 0);
  EXPECT_EQ(Main->Detail().tbSubject()->text(), "Typed after the release");
  EXPECT_TRUE(RowMarked(Grid().Row())) << "the saved task's row";

  QTest::keyClick(Main.get(), Qt::Key_F5);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_EQ(Grid().model()->rowCount(), Rows + 1);
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_TRUE(Prompts.Unscripted.empty());
  EXPECT_TRUE(Other.Finishes());
}

}  // namespace
