// The main window as a person uses it, offscreen, through keys and clicks on
// its real widgets: a dragged column width kept over view switches; New
// puts the cursor in the subject; the work list follows the keys; Report
// asks where to print; the time stamp names the user; no row looks selected
// while a new task is edited; nothing but an empty window before the login;
// the list refreshes when the program, not its window, becomes active; a
// subject filter the code page cannot hold is refused, naming its characters.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "gui/memo/MemoTextEdit.h"
#include "tests/user/MainWindowFixture.h"

using namespace kemu;

namespace {

class MainWindowSteps : public kemu::testing::MainWindow {
protected:
  TTessikDbGrid& Grid() { return Main->RecordList().Grid(); }
  // The model column of a field.
  int Logical(const std::string& Field) {
    const std::vector<gui::TDataColumn>& Columns = Main->RecordList().ListGrid().Model().Columns();
    for (std::size_t i = 0; i < Columns.size(); ++i)
      if (Columns[i].FieldName == Field) return static_cast<int>(i);
    ADD_FAILURE() << Field;
    return 0;
  }
  // Drags the right edge of the column's title by Dx pixels.
  void DragColumnEdge(int Column, int Dx) {
    QHeaderView& Header = *Grid().horizontalHeader();
    const QPoint Edge(Header.sectionViewportPosition(Column) + Header.sectionSize(Column) - 1, Header.height() / 2);
    QTest::mousePress(Header.viewport(), Qt::LeftButton, {}, Edge);
    QTest::mouseMove(Header.viewport(), Edge + QPoint(Dx / 2, 0));
    QTest::mouseMove(Header.viewport(), Edge + QPoint(Dx, 0));
    QTest::mouseRelease(Header.viewport(), Qt::LeftButton, {}, Edge + QPoint(Dx, 0));
  }
  void ClickView(const char* Name) { QTest::mouseClick(Main->ViewButton(Name), Qt::LeftButton); }
  void ClickRow(int Row) {
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().visualRect(Grid().model()->index(Row, 0)).center());
  }
  std::int32_t Shown() { return Main->Detail().Logic().TaskListId(); }
};

TEST_F(MainWindowSteps, ADraggedColumnWidthStaysOverViewSwitches) {
  const int Subject = Logical("Subject");
  ASSERT_EQ(Grid().columnWidth(Subject), 70);
  DragColumnEdge(Subject, 80);
  const int Widened = Grid().columnWidth(Subject);
  ASSERT_GT(Widened, 120);
  ClickView("acTaskFilter");
  ASSERT_EQ(Main->Logic().CurrentView(), TViewKind::All);
  // Another view has its own layout: the defaults here.
  EXPECT_EQ(Grid().columnWidth(Logical("Subject")), 70);
  ClickView("acTaskAssigned");
  ASSERT_EQ(Main->Logic().CurrentView(), TViewKind::Own);
  EXPECT_EQ(Grid().columnWidth(Logical("Subject")), Widened);
}

// What is typed after Ctrl+N is the new task's subject, wherever the cursor was.
TEST_F(MainWindowSteps, CtrlNPutsTheCursorInTheSubject) {
  struct Case {
    const char* View;
    std::function<QWidget*()> Focus;
  } Cases[] = {{"acTaskAssigned", [this] { return static_cast<QWidget*>(&Grid()); }},
               {"acTaskFilter", [this] { return static_cast<QWidget*>(Main->OverviewAll().tbSubject()); }},
               {"acTaskFilter", [this] { return static_cast<QWidget*>(&Grid()); }}};
  for (const Case& C : Cases) {
    ClickView(C.View);
    QWidget* Start = C.Focus();
    QTest::mouseClick(Start == &Grid() ? Grid().viewport() : Start, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(Start->hasFocus()) << C.View;
    const QString Filter = Main->OverviewAll().tbSubject()->text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Main->Detail().Logic().TaskListId(), 0) << C.View;
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    EXPECT_EQ(Main->Detail().tbSubject()->text(), "typed") << C.View;
    EXPECT_EQ(Main->OverviewAll().tbSubject()->text(), Filter) << C.View;
    // The typed task is left unsaved (at the view switch, or a click on the grid).
    Prompts.Answers = {false, false};
  }
}

TEST_F(MainWindowSteps, TheWorkListFollowsTheKeysAndMinusLeavesTheEditor) {
  TfrmOverviewUser& Own = Main->OverviewUser();
  QListWidget& List = *Own.lbWorkList();
  for (int Row : {0, 1, 2}) {
    ClickRow(Row);
    QTest::mouseClick(Own.Button(0), Qt::LeftButton);
  }
  const std::vector<std::int32_t> Ids = Own.WorkList().Ids();
  ASSERT_EQ(Ids.size(), 3u);
  QTest::mouseClick(List.viewport(), Qt::LeftButton, {}, List.visualItemRect(List.item(0)).center());
  ASSERT_EQ(Shown(), Ids[0]);
  const std::pair<Qt::Key, int> Steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
  for (const auto& [Key, Item] : Steps) {
    QTest::keyClick(&List, Key);
    EXPECT_EQ(List.currentRow(), Item);
    EXPECT_EQ(Shown(), Ids[static_cast<std::size_t>(Item)]) << Item;
    EXPECT_EQ(Main->RecordList().ListGrid().Model().DataSet()->FieldByName("Id").AsInteger(),
              Ids[static_cast<std::size_t>(Item)]);
  }
  // "-" takes the item chosen by key; the item above it is selected, the
  // editor keeps its task.
  QTest::mouseClick(Own.Button(3), Qt::LeftButton);
  EXPECT_EQ(Own.WorkList().Ids(), (std::vector<std::int32_t>{Ids[0], Ids[2]}));
  EXPECT_EQ(Shown(), Ids[1]);
  EXPECT_EQ(List.currentRow(), 0);
  EXPECT_FALSE(Own.Button(0)->isEnabled());
  EXPECT_TRUE(Own.Button(3)->isEnabled());
}

// Runs Answer on the print dialog once its own event loop is up.
void OnPrintDialog(std::function<void(QPrintDialog&)> Answer) {
  QTimer::singleShot(0, [Answer = std::move(Answer)]() mutable {
    if (auto* Dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
      Answer(*Dialog);
    else
      OnPrintDialog(std::move(Answer));
  });
}

TEST_F(MainWindowSteps, ReportAsksWhereToPrintAndOffersAPdfFile) {
  const QString Pdf = kemu::testing::OutputDir() + "/report_by_dialog.pdf";
  QFile::remove(Pdf);
  bool Asked = false;
  OnPrintDialog([&](QPrintDialog& Dialog) {
    Asked = true;
    Dialog.reject();
  });
  QTest::mouseClick(Main->ViewButton("acPrintReport"), Qt::LeftButton);
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(QFileInfo::exists(Pdf));
  OnPrintDialog([&](QPrintDialog& Dialog) {
    // The file name box of the dialog's PDF choice.
    auto* File = Dialog.findChild<QLineEdit*>("filename");
    if (!File) {
      ADD_FAILURE() << "no file name box";
      Dialog.reject();
      return;
    }
    File->setText(Pdf);
    Dialog.accept();
  });
  QTest::mouseClick(Main->ViewButton("acPrintReport"), Qt::LeftButton);
  EXPECT_GT(QFileInfo(Pdf).size(), 0);
  EXPECT_TRUE(Prompts.Log.empty());
}

TEST_F(MainWindowSteps, TheTimeStampCarriesTheLoggedOnUsersName) {
  gui::TfrmEditor& Editor = Main->Detail().Editor();
  QToolButton* Stamp = nullptr;
  for (QToolButton* B : Editor.findChildren<QToolButton*>())
    if (B->defaultAction() == Editor.acInsertStamp()) Stamp = B;
  ASSERT_NE(Stamp, nullptr);
  QTest::mouseClick(Editor.Editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(Editor.Editor(), Qt::Key_Home, Qt::ControlModifier);
  QTest::mouseClick(Stamp, Qt::LeftButton);
  const QString Line = Editor.Editor()->document()->firstBlock().text();
  EXPECT_TRUE(Line.endsWith(" demo")) << Line.toStdString();
}

TEST_F(MainWindowSteps, NoRowLooksSelectedWhileANewTaskIsEdited) {
  ClickRow(1);
  ASSERT_TRUE(Grid().hasFocus());
  auto* Bar = Main->findChild<QToolBar*>("tbDetail");
  ASSERT_NE(Bar, nullptr);
  QTest::mouseClick(Bar->widgetForAction(Main->Action("acDataNew")), Qt::LeftButton);
  ASSERT_EQ(Main->Detail().Logic().TaskListId(), 0);
  Shoot(*Main, "main_new_task.png");
  const QImage Picture = Grid().viewport()->grab().toImage();
  const QColor Highlight = Grid().palette().color(QPalette::Active, QPalette::Highlight);
  for (int Row = 0; Row < Grid().model()->rowCount(); ++Row) {
    const QRect Cell = Grid().visualRect(Grid().model()->index(Row, 0));
    const QPoint Corner = Cell.bottomRight() - QPoint(2, 2);
    EXPECT_NE(Picture.pixelColor(Corner * Grid().devicePixelRatio()), Highlight) << Row;
  }
}

TEST_F(MainWindowSteps, BeforeTheLoginTheWindowShowsNeitherEditorNorCaptions) {
  Main.reset();
  Main = std::make_unique<TfrmMain>(Db, Prompts);
  bool Asked = false;
  Main->Login = [this, &Asked] {
    Asked = true;
    Shoot(*Main, "main_before_login.png");
    EXPECT_FALSE(Main->Detail().isVisible());
    EXPECT_FALSE(Main->plLeft()->isVisible());
    EXPECT_FALSE(Main->ViewButton("acTaskAssigned")->isVisible());
    return std::optional<TLoginAnswer>(TLoginAnswer{1, "demo", -1});
  };
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  ASSERT_TRUE(Main->StartUp());
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(Main->Detail().isVisible());
  EXPECT_TRUE(Main->ViewButton("acTaskAssigned")->isVisible());
  EXPECT_EQ(Main->Action("acTaskAssigned")->text(), "demo");
}

TEST_F(MainWindowSteps, TheListRefreshesWhenTheProgramIsActivatedNotAfterItsOwnBoxes) {
  const int Subject = Logical("Subject");
  auto Shown = [&] { return Grid().model()->index(Grid().Row(), Subject).data().toString().toStdString(); };
  const std::string Before = Shown();
  const std::int32_t Id = Main->Detail().Logic().TaskListId();
  {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({"UPDATE TaskList SET Subject = 'changed by another user' WHERE Id = " + std::to_string(Id)});
    Q.ExecSQL();
  }
  // One of the program's own boxes opened and closed: the window is active again.
  QDialog Box(Main.get());
  QTimer::singleShot(0, &Box, &QDialog::accept);
  Box.exec();
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  QApplication::processEvents();
  EXPECT_EQ(Shown(), Before);
  // The system tells that the person came back to the program.
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(Shown(), "changed by another user");
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), Id);
}

TEST_F(MainWindowSteps, ASubjectFilterTheCodePageCannotHoldIsRefusedNamingItsCharacters) {
  ClickView("acTaskFilter");
  const int Rows = Grid().model()->rowCount();
  ASSERT_GT(Rows, 0);
  QLineEdit& Subject = *Main->OverviewAll().tbSubject();
  QTest::mouseClick(&Subject, Qt::LeftButton);
  // Keys of another layout: QTest's own typing knows only ASCII.
  for (const QChar Ch : QString::fromUtf8("\u039a\u03b1\u03bb\u03b7"))
    QTest::sendKeyEvent(QTest::Click, &Subject, Qt::Key_unknown, QString(Ch), Qt::NoModifier);
  QTest::mouseClick(Main->OverviewAll().findChild<QToolButton*>("sbUpdate"), Qt::LeftButton);
  ASSERT_EQ(Prompts.Log.size(), 1U);
  EXPECT_NE(Prompts.Log[0].find("The subject filter holds characters that cannot be stored: "
                                "\u039a \u03b1 \u03bb \u03b7."),
            std::string::npos)
      << Prompts.Log[0];
  EXPECT_EQ(Grid().model()->rowCount(), Rows);
  EXPECT_EQ(Subject.text(), QString::fromUtf8("\u039a\u03b1\u03bb\u03b7"));
}

}  // namespace
