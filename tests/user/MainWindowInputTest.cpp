// The main window's wheel and captions, offscreen: the wheel over the work
// list, over the task grid and its headers, and elsewhere (the grid gives up
// the focus); the view buttons as wide as their captions and 60 pixels; a
// caption for a column the grid does not have is reported.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "gui/memo/MemoTextEdit.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/user/MainWindowFixture.h"

using namespace kemu;

namespace {

class MainWindowInput : public kemu::testing::MainWindow {
protected:
  void Wheel(QWidget& Over, int Delta, Qt::KeyboardModifiers Keys = Qt::NoModifier) {
    QWheelEvent E(QPointF(5, 5), Over.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, Delta), Qt::NoButton, Keys,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Over, &E);
  }
  TTessikDbGrid& Grid() { return Main->RecordList().Grid(); }
  std::int32_t Shown() { return Main->Detail().Logic().TaskListId(); }
};

TEST_F(MainWindowInput, TheWheelOverTheGridAndItsHeadersStepsTheRecord) {
  ASSERT_EQ(Grid().Row(), 0);
  const std::int32_t First = Shown();
  // Towards the person the next record, away from the person the one
  // before: from the cells, the title row or the scroll bar alike.
  Wheel(*Grid().viewport(), -120);
  EXPECT_EQ(Grid().Row(), 1);
  EXPECT_EQ(Hint(), "Record 2 / 3");
  Wheel(*Grid().horizontalHeader()->viewport(), -120);
  EXPECT_EQ(Grid().Row(), 2);
  Wheel(*Grid().horizontalScrollBar(), 120);
  EXPECT_EQ(Grid().Row(), 1);
  Wheel(*Grid().horizontalHeader()->viewport(), 120);
  EXPECT_EQ(Grid().Row(), 0);
  EXPECT_EQ(Shown(), First);
}

TEST_F(MainWindowInput, TheGridGivesUpTheFocusWhenTheWheelTurnsElsewhere) {
  Grid().setFocus();
  ASSERT_TRUE(Grid().hasFocus());
  // Over its own parts it keeps it.
  Wheel(*Grid().horizontalHeader()->viewport(), -120);
  EXPECT_TRUE(Grid().hasFocus());
  Wheel(*Main->Detail().Editor().Editor()->viewport(), -120);
  EXPECT_FALSE(Grid().hasFocus());
  // Coming back to the grid enters it again.
  Grid().setFocus();
  EXPECT_TRUE(Grid().hasFocus());
  // Another widget with the focus keeps it.
  Main->Detail().tbSubject()->setFocus();
  Wheel(*Main->OverviewUser().lbWorkList()->viewport(), -120);
  EXPECT_TRUE(Main->Detail().tbSubject()->hasFocus());
}

TEST_F(MainWindowInput, TheWheelOverTheWorkListShowsTheTaskItSelects) {
  TfrmOverviewUser& Own = Main->OverviewUser();
  QListWidget& List = *Own.lbWorkList();
  for (int Row : {0, 2}) {
    Grid().SetRow(Row);
    Own.Button(0)->click();
  }
  ASSERT_EQ(List.count(), 2);
  const std::vector<std::int32_t> Ids = Own.WorkList().Ids();
  // Away from the person from the last item; the list moves to each task.
  Wheel(*List.viewport(), 120);
  EXPECT_EQ(List.currentRow(), 0);
  EXPECT_EQ(Shown(), Ids[0]);
  EXPECT_EQ(Grid().Row(), 0);
  Wheel(*List.viewport(), -120);
  EXPECT_EQ(List.currentRow(), 1);
  EXPECT_EQ(Shown(), Ids[1]);
  // With Ctrl nothing steps.
  Wheel(*List.viewport(), 120, Qt::ControlModifier);
  EXPECT_EQ(List.currentRow(), 1);
}

TEST_F(MainWindowInput, TheViewButtonsAreAsWideAsTheirCaptionsAndSixty) {
  for (const char* Name : {"acTaskAssigned", "acTaskNotAssigned", "acTaskFilter"}) {
    QWidget* Button = Main->ViewButton(Name);
    ASSERT_NE(Button, nullptr) << Name;
    const QString Caption = Main->Action(Name)->text();
    EXPECT_FALSE(Caption.isEmpty());
    EXPECT_EQ(Button->width(), Main->fontMetrics().horizontalAdvance(Caption) + 60) << Name;
  }
  // The captions from the database: the two views' texts are not the form's own.
  EXPECT_EQ(Main->Action("acTaskAssigned")->text(), "demo");
}

TEST_F(MainWindowInput, ACaptionForAColumnTheGridLacksIsReported) {
  kemu::test::RecordingSink Log;
  Main->RecordList().AssignColTitles({{"Subject", "Betreff"}, {"Extra", "Extra"}, {"subject", "lower case"}});
  std::vector<std::string> Texts;
  for (const kemu::test::Delivered& D : Log.Messages) Texts.push_back(D.Text);
  EXPECT_EQ(Texts,
            (std::vector<std::string>{"Grid column for Extra not found!", "Grid column for subject not found!"}));
  const std::vector<gui::TDataColumn> Columns = Grid().ScreenColumns();
  bool Titled = false;
  for (const gui::TDataColumn& C : Columns) Titled |= C.FieldName == "Subject" && C.Title == "Betreff";
  EXPECT_TRUE(Titled);
}

}  // namespace
