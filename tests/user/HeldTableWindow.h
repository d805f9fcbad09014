#pragma once
// The main window offscreen beside the headless driver in a second process,
// which holds one table to itself as another program busy with it does: the
// window is built when the test says, the retries of a refused read run on a
// clock the test drives, and what a person at the window checks afterwards
// is read from the file (every task in the all view, through its six joins).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/support/TaskListQuery.h"
#include "tests/user/DriverProcess.h"
#include "tests/user/MainWindowFixture.h"
#include "user/logic/MainLogic.h"

namespace kemu::testing {

inline const std::string TryAgainLine = std::string("confirm ") + LogOnTablesInUseText;

class HeldTableWindow : public MainWindow {
protected:
  // The other program started and at rest before the window is built: its
  // own start reads the tables too.
  HeldTableWindow() : MainWindow(false, false) { EXPECT_TRUE(Answered(Other.Do("lockwait"), "ok lockwait")); }
  void Hold(const std::string& Table) { ASSERT_TRUE(Answered(Other.Do("hold " + Table), "ok hold")); }
  void Release() { ASSERT_TRUE(Answered(Other.Do("release"), "ok release")); }
  static bool Answered(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }
  // The other program lets go while the box Line is up.
  void ReleaseWhile(const std::string& Line) {
    Prompts.WhileShown = [this, Line](const std::string& Shown) {
      if (Shown == Line) Other.Do("release");
    };
  }
  bool StartUp() {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    return Main->StartUp();
  }
  // The window made and shown, its log-on left to the test.
  void BuildWindow() {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    Build(false);
  }
  void TypeANewTask(const std::string& Subject) {
    QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(Main->Detail().tbSubject(), QString::fromStdString(Subject));
  }
  // The all view, where a task with its six rows is listed.
  void ShowAllView() { QTest::mouseClick(Main->ViewButton("acTaskFilter"), Qt::LeftButton); }
  void SaveShown() { QTest::keyClick(Main.get(), Qt::Key_S, Qt::ControlModifier); }
  std::int32_t Tasks() { return Count("SELECT COUNT(*) FROM TaskList"); }
  std::int32_t InAllView() { return Count(qxl::testsupport::TaskListQuery("COUNT(*)")); }

  TDriverProcess Other{{File, "demo", ""}, Dir.File("other.out")};
};

}  // namespace kemu::testing
