// The user program's windows on a demonstration database, offscreen: the
// login and the first view, view switches, Ctrl+N and Ctrl+S, delete, the
// work list's buttons and wheel steps, the printed sheet and report. The
// windows are saved as pictures in user_test_output for the developer to
// look at.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWheelEvent>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "gui/PrintTarget.h"
#include "gui/ScriptedPrompts.h"
#include "gui/TaskSheet.h"
#include "gui/memo/MemoTextEdit.h"
#include "gui/settings/MemorySettingsStore.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/user/MainWindowFixture.h"
#include "user/forms/FormLogin.h"
#include "user/forms/FormMain.h"
#include "user/forms/FormOptions.h"
#include "user/printing/DbGridReportPrinter.h"
#include "user/printing/DetailSheet.h"
#include "user/settings/RegIo.h"

using namespace kemu;
using kemu::testing::MainWindow;
using kemu::testing::OutputDir;
using ::testing::Contains;

namespace {

TEST_F(MainWindow, TheLoginShowsTheOwnTasksAndTheViewsSwitch) {
  EXPECT_EQ(Main->Action("acTaskAssigned")->text(), "demo");
  EXPECT_TRUE(Main->Action("acTaskAssigned")->isChecked());
  EXPECT_EQ(Hint(), "Record 1 / 3");
  EXPECT_EQ(Main->Detail().tbSubject()->text(), "Print the monthly report");
  EXPECT_EQ(Main->Detail().Label("lblClient")->text().right(1), ":");
  Shoot(*Main, "main_own.png");
  Main->Action("acTaskNotAssigned")->trigger();
  EXPECT_EQ(Main->Logic().CurrentView(), TViewKind::Unassigned);
  Shoot(*Main, "main_unassigned.png");
  Main->Action("acTaskFilter")->trigger();
  EXPECT_EQ(Hint(), "Record 1 / 8");
  Shoot(*Main, "main_all.png");
  // A failed switch keeps the shown view's button: the save before it is
  // refused, the subject holding a character the code page cannot hold.
  const QString Unstorable = QString::fromUtf8("changed \xCE\xBA");
  Main->Detail().tbSubject()->setText(Unstorable);
  emit Main->Detail().tbSubject()->textEdited(Unstorable);
  Prompts.Answers = {true};
  Main->Action("acTaskAssigned")->trigger();
  EXPECT_TRUE(Main->Action("acTaskFilter")->isChecked());
  EXPECT_EQ(Main->Logic().CurrentView(), TViewKind::All);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject LIKE 'changed%'"), 0);
}

TEST_F(MainWindow, CtrlNCtrlSAndDelete) {
  QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), 0);
  QTest::keyClicks(Main->Detail().tbSubject(), "Typed in the window");
  QTest::keyClicks(Main->Detail().Editor().Editor(), "Its description");
  // Responsible: demo, so that the task stays in the own list.
  TfmComboBox& Responsible = Main->Detail().fmCboResponsible();
  const int Demo = Responsible.IndexOfId(1);
  Responsible.ComboBox()->setCurrentIndex(Demo);
  emit Responsible.ComboBox()->activated(Demo);
  QTest::keyClick(Main.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = 'Typed in the window'"), 1);
  const std::int32_t Id = Main->Detail().Logic().TaskListId();
  ASSERT_GT(Id, 0);
  Prompts.Answers = {true};
  Main->Action("acDataDelete")->trigger();
  EXPECT_THAT(Prompts.Log, Contains("confirm Delete record?"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Id = " + std::to_string(Id)), 0);
}

TEST_F(MainWindow, TheWorkListButtonsAndTheWheel) {
  TfrmOverviewUser& Own = Main->OverviewUser();
  QToolButton* Add = Own.Button(0);
  ASSERT_TRUE(Add->isEnabled());
  Add->click();
  EXPECT_EQ(Own.lbWorkList()->count(), 1);
  EXPECT_FALSE(Add->isEnabled());
  Main->RecordList().Grid().setFocus();
  Main->Logic().UpdateList();
  EXPECT_EQ(Own.lbWorkList()->currentRow(), 0);
  // Wheel away from the person: from the first item nothing changes; towards: past the end, nothing selected.
  QWheelEvent Down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(Own.lbWorkList()->viewport(), &Down);
  EXPECT_EQ(Own.lbWorkList()->currentRow(), -1);
  QApplication::sendEvent(Own.lbWorkList()->viewport(), &Down);
  EXPECT_EQ(Own.lbWorkList()->currentRow(), 0);
}

TEST_F(MainWindow, TheBoxesTheFormattedDescriptionTheSheetAndTheReport) {
  // A formatted description: a bold word.
  gui::TfrmEditor& Editor = Main->Detail().Editor();
  QTextCursor Cursor(Editor.Editor()->document());
  Cursor.movePosition(QTextCursor::End);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  Cursor.insertText("\nBold words", Bold);
  Shoot(*Main, "main_formatted.png");
  {
    TRegIo Reg(std::make_unique<gui::TMemorySettingsStore>(), std::make_unique<gui::TMemorySettingsStore>());
    TfrmLogin Login(Reg, Prompts, Main->Guard(), {}, Main.get());
    Login.show();
    Shoot(Login, "login.png");
  }
  {
    TfrmOptions Options(
        {}, [](const TOptionsValues&) {}, Prompts, Main->Guard(), Main.get());
    Options.show();
    Shoot(Options, "options.png");
  }
  const QString Sheet = OutputDir() + "/sheet.pdf", Report = OutputDir() + "/report.pdf";
  Main->PrintTask(*gui::TPrintTarget::PdfFile(Sheet));
  EXPECT_TRUE(QFileInfo(Sheet).size() > 0);
  Main->Action("acTaskFilter")->trigger();
  Main->RecordList().Grid().setFocus();
  Main->RecordList().Grid().SetRow(2);
  const std::int32_t Shown = Main->Detail().Logic().TaskListId();
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(Report);
  Main->PrintReport(Printer);
  EXPECT_TRUE(QFileInfo(Report).size() > 0);
  // The editor kept its task and the grid stands on it again.
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), Shown);
  EXPECT_EQ(Main->RecordList().Grid().Row(), 2);
}

// The all-tasks view's filter in a left panel of the usual width: no widget
// of the period's row covers another or is cut off, so both pickers show
// their calendar buttons.
TEST_F(MainWindow, TheFilterPanelsPeriodRowFitsTheLeftPanel) {
  Main->Action("acTaskFilter")->trigger();
  QApplication::processEvents();
  TfrmOverviewAll& All = Main->OverviewAll();
  QWidget* Filter = All.findChild<QWidget*>("plFilterContitions");
  ASSERT_NE(Filter, nullptr);
  std::vector<QWidget*> Row;
  for (QDateTimeEdit* D : Filter->findChildren<QDateTimeEdit*>()) Row.push_back(D);
  ASSERT_EQ(Row.size(), 2u);
  Row.push_back(Filter->findChild<QToolButton*>("sbUpdate"));
  ASSERT_NE(Row.back(), nullptr);
  for (std::size_t i = 0; i < Row.size(); ++i) {
    const QRect R = Row[i]->geometry();
    EXPECT_GE(R.width(), std::max(Row[i]->minimumWidth(), Row[i]->minimumSizeHint().width())) << i;
    EXPECT_TRUE(Filter->rect().contains(R)) << i;
    for (std::size_t j = i + 1; j < Row.size(); ++j) EXPECT_FALSE(R.intersects(Row[j]->geometry())) << i << " " << j;
  }
  Shoot(*Main, "main_all_filter.png");
}

}  // namespace
