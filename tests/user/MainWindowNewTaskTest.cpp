// A new task typed in the main window and a click on a row of the list,
// offscreen, as a person does it: the click asks "Save changes?" first, as a
// view switch does; Yes stores the typed task, No lets the row's task in.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QTest>

#include "tests/user/MainWindowFixture.h"

using namespace kemu;
using ::testing::Contains;

namespace {

class MainWindowNewTask : public kemu::testing::MainWindow {
protected:
  TTessikDbGrid& Grid() { return Main->RecordList().Grid(); }
  void TypeANewTask(const char* Subject) {
    QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Main->Detail().Logic().TaskListId(), 0);
    QTest::keyClicks(Main->Detail().tbSubject(), Subject);
  }
  void ClickRow(int Row) { QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(1, Row).center()); }
};

TEST_F(MainWindowNewTask, AClickOnTheListAsksBeforeTheTypedTaskGoes) {
  struct Case {
    bool Answer;
    const char* Subject;
    int Stored;
  } Cases[] = {{true, "Kept by Yes", 1}, {false, "Dropped by No", 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Subject);
    TypeANewTask(C.Subject);
    // The editor has the focus; the person clicks the second row.
    Main->Detail().tbSubject()->setFocus();
    Prompts.Log.clear();
    Prompts.Answers = {C.Answer};
    ClickRow(1);
    EXPECT_THAT(Prompts.Log, Contains("confirm Save changes?"));
    EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM TaskList WHERE Subject = '") + C.Subject + "'"), C.Stored);
    EXPECT_NE(Main->Detail().Logic().TaskListId(), 0) << "a stored task is shown";
    EXPECT_FALSE(Main->Detail().Logic().DataModified());
  }
  EXPECT_TRUE(Prompts.Unscripted.empty());
}

}  // namespace
