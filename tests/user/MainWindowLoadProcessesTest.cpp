// The main window, offscreen, while another program (the headless driver)
// keeps the task table to itself: a click on another row of the list is
// refused in words that name the cause, the window stays with the editor and
// the grid's selection on the task shown, and the same click loads the row
// once the other lets go. The retries run on a clock the test drives.
#include <gtest/gtest.h>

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

}  // namespace
