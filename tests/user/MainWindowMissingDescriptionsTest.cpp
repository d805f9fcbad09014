// A file whose descriptions a repair lost, walked through with the keyboard:
// the box on a missing description comes once in the session, and each task
// after it says so in the description's editor, in place of the text, so
// that stepping down the list costs no keystroke beyond the steps.
#include <gtest/gtest.h>

#include <QTextDocument>

#include <algorithm>

#include "gui/memo/MemoTextEdit.h"
#include "tests/user/MainWindowFixture.h"
#include "user/logic/DetailLogic.h"

using namespace kemu;

namespace {

class MainWindowMissingDescriptions : public kemu::testing::MainWindow {
protected:
  MainWindowMissingDescriptions() : MainWindow(true, false) {}

  TTessikDbGrid& Grid() { return Main->RecordList().Grid(); }
  std::int32_t ShownId() { return Main->Detail().Logic().TaskListId(); }
  std::string Notice() { return Main->Detail().Editor().Editor()->placeholderText().toStdString(); }
  std::size_t Boxes() {
    return static_cast<std::size_t>(std::count_if(Prompts.Log.begin(), Prompts.Log.end(), [](const std::string& L) {
      return L.find("is missing; it is shown empty") != std::string::npos;
    }));
  }
  void Exec(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.ExecSQL();
  }
};

TEST_F(MainWindowMissingDescriptions, TwentyTasksWalkedDownGiveOneBoxAndEachEditorSaysItsDescriptionIsMissing) {
  for (int i = 1; i <= 20; ++i)
    Exec(
        "INSERT INTO TaskList(UpdateCounter, Registered, RegisteredSet, TargetDateSet, Subject, Author_Id, Memo_Id, "
        "Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id) SELECT 0, Registered, 1, 0, 'walk " +
        std::to_string(i) + "', Author_Id, " + std::to_string(90000 + i) +
        ", Client_Id, Category_Id, Priority_Id, 1, State_Id FROM TaskList WHERE Id = 1");
  // No task of the file keeps its description row.
  Exec("DELETE FROM Memos WHERE Id IN (SELECT Memo_Id FROM TaskList)");
  Build(true);
  QApplication::processEvents();
  const int Rows = Grid().model()->rowCount();
  ASSERT_GE(Rows, 20);
  Grid().setFocus();
  for (int Row = 0;; ++Row) {
    QApplication::processEvents();
    ASSERT_EQ(Grid().currentIndex().row(), Row);
    const TDetailFields& Fields = Main->Detail().Logic().View();
    EXPECT_EQ(Notice(), MissingDescriptionText(Fields.IdText, Fields.Subject)) << "row " << Row;
    EXPECT_TRUE(Main->Detail().Editor().Editor()->document()->isEmpty()) << "row " << Row;
    if (Row + 1 == Rows) break;
    QTest::keyClick(&Grid(), Qt::Key_Down);
  }
  EXPECT_EQ(Boxes(), 1u) << "one box in the session, at the first task";
  // A new task has a description of its own to type: no notice.
  QTest::keyClick(&Grid(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(ShownId(), 0);
  EXPECT_EQ(Notice(), "");
}

}  // namespace
