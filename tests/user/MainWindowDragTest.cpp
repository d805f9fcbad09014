// Drags between the task list's grid and the work list in the main window,
// offscreen. A real drag ends at once on the offscreen platform, so each
// drag's run is replaced by the drop Qt would deliver where the test lets
// it go (enter, move and drop events with the drag's own data); the press
// and the moves that start the drag are real mouse events.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

#include "gui/memo/MemoTextEdit.h"
#include "tests/user/MainWindowFixture.h"
#include "user/logic/RecordDrag.h"

using namespace kemu;

namespace {

void Mouse(QWidget& W, QEvent::Type Type, QPoint At) {
  const Qt::MouseButton Button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons Held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent E(Type, QPointF(At), W.mapToGlobal(QPointF(At)), Button, Held, Qt::NoModifier);
  QApplication::sendEvent(&W, &E);
}

// The drop Qt delivers when a drag with Mime is let go over Target at At;
// the action taken, IgnoreAction when Target refused it.
Qt::DropAction DropOn(QWidget& Target, QPoint At, const QMimeData& Mime) {
  const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent Enter(At, Offered, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Target, &Enter);
  if (!Enter.isAccepted()) return Qt::IgnoreAction;
  QDragMoveEvent Move(At, Offered, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Target, &Move);
  if (!Move.isAccepted()) return Qt::IgnoreAction;
  QDropEvent Drop(QPointF(At), Offered, &Mime, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&Target, &Drop);
  return Drop.isAccepted() ? Drop.dropAction() : Qt::IgnoreAction;
}

class MainWindowDrag : public kemu::testing::MainWindow {
protected:
  MainWindowDrag() {
    Main->RecordList().ExecDrag = [this](QDrag& D) { return Exec(D); };
    Main->OverviewUser().ExecDrag = [this](QDrag& D) { return Exec(D); };
  }
  QListWidget& List() { return *Main->OverviewUser().lbWorkList(); }
  TTessikDbGrid& Grid() { return Main->RecordList().Grid(); }
  // The work list's ids in its order.
  std::vector<std::int32_t> Ids() { return Main->OverviewUser().WorkList().Ids(); }
  int Selected() { return List().currentRow(); }
  QPoint ItemAt(int Row) { return List().visualItemRect(List().item(Row)).center(); }
  QPoint BelowTheItems() { return QPoint(5, List().viewport()->height() - 3); }

  // Presses on the grid's row (which becomes current), then moves down
  // over the next rows with the button held; the id of the row pressed.
  std::int32_t DragGridRow(int Row) {
    const QPoint At = Grid().CellRect(0, Row).center();
    Mouse(*Grid().viewport(), QEvent::MouseButtonPress, At);
    const std::int32_t Id = Main->Detail().Logic().TaskListId();
    Mouse(*Grid().viewport(), QEvent::MouseMove, At + QPoint(0, 3));
    Mouse(*Grid().viewport(), QEvent::MouseMove, At + QPoint(0, 2 * Grid().rowHeight(Row)));
    Mouse(*Grid().viewport(), QEvent::MouseButtonRelease, At);
    return Id;
  }
  void DragItem(int Row) {
    const QPoint At = ItemAt(Row);
    Mouse(*List().viewport(), QEvent::MouseButtonPress, At);
    Mouse(*List().viewport(), QEvent::MouseMove, At + QPoint(40, 0));
    Mouse(*List().viewport(), QEvent::MouseButtonRelease, At);
  }
  // Where the next drag is let go: over Target at At, the cursor there.
  void LetGoOver(QWidget& Target, QPoint At) {
    FTarget = &Target;
    FAt = At;
  }

  int Drags = 0;
  std::string DraggedText;

private:
  Qt::DropAction Exec(QDrag& D) {
    ++Drags;
    if (const std::optional<TRecordDrag> Drag = RecordDragFrom(D.mimeData())) DraggedText = Drag->Text;
    QCursor::setPos(FTarget->mapToGlobal(FAt));
    return DropOn(*FTarget, FAt, *D.mimeData());
  }
  QWidget* FTarget = nullptr;
  QPoint FAt;
};

TEST_F(MainWindowDrag, TasksDraggedFromTheGridAreInsertedWhereTheyAreDropped) {
  ASSERT_GE(Grid().model()->rowCount(), 3);
  // Onto the empty list; then onto its first item (before it); then below the last.
  LetGoOver(*List().viewport(), QPoint(5, 5));
  const std::int32_t First = DragGridRow(0);
  EXPECT_EQ(Drags, 1);
  // The held button did not select the rows it passed over.
  EXPECT_EQ(Grid().Row(), 0);
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), First);
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{First});
  EXPECT_EQ(QString::fromStdString(DraggedText), List().item(0)->text());
  LetGoOver(*List().viewport(), ItemAt(0));
  const std::int32_t Second = DragGridRow(1);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{Second, First}));
  EXPECT_EQ(Selected(), 0);
  LetGoOver(*List().viewport(), BelowTheItems());
  const std::int32_t Third = DragGridRow(2);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{Second, First, Third}));
  EXPECT_EQ(Selected(), 2);
  // A task already listed is only selected.
  LetGoOver(*List().viewport(), ItemAt(0));
  EXPECT_EQ(DragGridRow(0), First);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{Second, First, Third}));
  EXPECT_EQ(Selected(), 1);
  EXPECT_FALSE(Main->OverviewUser().Button(0)->isEnabled());
  // Dropped back on the grid, a row changes nothing.
  LetGoOver(*Grid().viewport(), Grid().CellRect(0, 1).center());
  DragGridRow(2);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{Second, First, Third}));
  Shoot(*Main, "main_dragged.png");
}

TEST_F(MainWindowDrag, ItemsMoveInsideTheListAndGoWhenDraggedOutOfIt) {
  for (int Row = 0; Row < 3; ++Row) {
    LetGoOver(*List().viewport(), BelowTheItems());
    DragGridRow(Row);
  }
  const std::vector<std::int32_t> Start = Ids();
  ASSERT_EQ(Start.size(), 3u);
  // The first item below the last: it becomes the last.
  LetGoOver(*List().viewport(), BelowTheItems());
  DragItem(0);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{Start[1], Start[2], Start[0]}));
  EXPECT_EQ(Selected(), 2);
  // The last onto the first: it goes before it.
  LetGoOver(*List().viewport(), ItemAt(0));
  DragItem(2);
  EXPECT_EQ(Ids(), Start);
  EXPECT_EQ(Selected(), 0);
  // Onto the grid, which takes no item of the list: the item goes.
  LetGoOver(*Grid().viewport(), Grid().CellRect(0, 0).center());
  DragItem(1);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{Start[0], Start[2]}));
  // Onto the description, which takes no task either.
  LetGoOver(*Main->Detail().Editor().Editor()->viewport(), QPoint(10, 10));
  DragItem(0);
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{Start[2]});
  EXPECT_EQ(Selected(), -1);
  EXPECT_TRUE(Main->OverviewUser().Button(0)->isEnabled());
}

TEST_F(MainWindowDrag, APressBelowTheItemsTakesTheLastAndShowsItsTask) {
  for (int Row : {0, 2}) {
    LetGoOver(*List().viewport(), BelowTheItems());
    DragGridRow(Row);
  }
  // The grid's task is not listed: nothing is selected.
  Grid().SetRow(1);
  ASSERT_EQ(Selected(), -1);
  Mouse(*List().viewport(), QEvent::MouseButtonPress, BelowTheItems());
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), Ids()[1]);
  EXPECT_EQ(Grid().Row(), 2);
}

TEST_F(MainWindowDrag, TheListTakesOnlyThisProgramsTasks) {
  QMimeData Text;
  Text.setText("3");
  EXPECT_EQ(DropOn(*List().viewport(), QPoint(5, 5), Text), Qt::IgnoreAction);
  // A task of another program (another database, perhaps) in the same form.
  QByteArray Bytes;
  QDataStream Out(&Bytes, QIODevice::WriteOnly);
  Out << quint32(0x4B524431) << qint64(QCoreApplication::applicationPid() + 1) << qint32(3) << qint32(-1)
      << QString("elsewhere");
  QMimeData Foreign;
  Foreign.setData(RecordDragMimeType, Bytes);
  EXPECT_EQ(DropOn(*List().viewport(), QPoint(5, 5), Foreign), Qt::IgnoreAction);
  EXPECT_EQ(DropOn(*Grid().viewport(), QPoint(5, 5), Foreign), Qt::IgnoreAction);
  EXPECT_TRUE(Ids().empty());
  // This program's own, made as a drag makes it.
  const auto Own = RecordDragMime({3, -1, "here"});
  EXPECT_EQ(DropOn(*List().viewport(), QPoint(5, 5), *Own), Qt::CopyAction);
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{3});
}

TEST_F(MainWindowDrag, OnlyTheOwnTasksViewDragsRowsOutOfTheGrid) {
  Main->Action("acTaskFilter")->trigger();
  LetGoOver(*List().viewport(), QPoint(5, 5));
  DragGridRow(1);
  EXPECT_EQ(Drags, 0);
  EXPECT_TRUE(Ids().empty());
  Main->Action("acTaskAssigned")->trigger();
  DragGridRow(1);
  EXPECT_EQ(Drags, 1);
  EXPECT_EQ(Ids().size(), 1u);
}

TEST(RecordDrag, TheDataCarriesTheTaskAndRefusesWhatIsNotOurs) {
  const TRecordDrag Cases[] = {{7, -1, "Acme, Subject, Bug"}, {12, 3, "-, -"}, {1, 0, "\xC3\xA4 \"quoted\" 100%"}};
  for (const TRecordDrag& Drag : Cases) {
    const auto Mime = RecordDragMime(Drag);
    EXPECT_EQ(RecordDragFrom(Mime.get()), Drag) << Drag.Text;
    EXPECT_FALSE(Mime->hasText());  // text fields do not take it as text
  }
  EXPECT_EQ(RecordDragFrom(nullptr), std::nullopt);
  const auto Mime = RecordDragMime(Cases[0]);
  const QByteArray Whole = Mime->data(RecordDragMimeType);
  for (const QByteArray& Damaged : {Whole.left(Whole.size() - 3), Whole.left(6), QByteArray("nonsense")}) {
    QMimeData Bad;
    Bad.setData(RecordDragMimeType, Damaged);
    EXPECT_EQ(RecordDragFrom(&Bad), std::nullopt) << Damaged.size();
  }
}

}  // namespace
