// The dataset model and grid over a live query of a database file: records
// read on demand, the current record and the grid's current row following
// each other, one scroll event pair per user action and none for painting or
// reading, a BeforeScroll that refuses a move, and editing in place.
#include <gtest/gtest.h>

#include <QBrush>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gui/data/DataGridView.h"
#include "gui/data/DataNavigator.h"
#include "gui/data/DataSetTableModel.h"
#include "tests/gui/GuiTestSupport.h"

using namespace qxl;
using namespace gui;

namespace {

// Counts the scroll events of a dataset; Refuse makes BeforeScroll raise.
struct TScrollCounter {
  explicit TScrollCounter(TDataSet& DataSet) {
    DataSet.BeforeScroll = [this](TDataSet&) {
      ++Before;
      if (Refuse) throw std::runtime_error("Save changes?");
    };
    DataSet.AfterScroll = [this](TDataSet&) { ++After; };
  }
  int Before = 0;
  int After = 0;
  bool Refuse = false;
};

class DataGrid : public ::testing::Test {
protected:
  explicit DataGrid(std::int32_t Rows = 40) : Db(Rows) {}

  void Show() {
    Model.SetGuard(Recorder.Guard);
    Grid.SetGuard(Recorder.Guard);
    Model.SetDataSource(&Db.Source());
    Grid.SetDataModel(&Model);
    Grid.resize(400, 300);
    Grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
  }
  std::int32_t CurrentId() { return Db.Query().FieldByName("Id").AsInteger(); }

  test::TPeopleDb Db;
  test::TRecordingGuard Recorder;
  TDataSetTableModel Model;
  TDataGridView Grid;
  std::vector<std::string>& Errors = Recorder.Errors;
};

class BigDataGrid : public DataGrid {
protected:
  BigDataGrid() : DataGrid(10000) {}
};

TEST_F(BigDataGrid, ReadsRecordsOnDemandWithoutScrollEvents) {
  TScrollCounter scrolls(Db.Query());
  Model.SetFetchSize(100);
  Show();
  // Opening and painting a screenful reads one fetch, not the list.
  EXPECT_EQ(Model.RowsRead(), 100);
  EXPECT_EQ(Model.rowCount(), 100);
  EXPECT_TRUE(Model.canFetchMore({}));
  EXPECT_EQ(Model.index(99, 1).data().toString(), "P100");
  while (Model.canFetchMore({})) Model.fetchMore({});
  EXPECT_EQ(Model.rowCount(), 10000);
  EXPECT_EQ(Model.RowsRead(), 10000);
  EXPECT_EQ(Model.index(9999, 1).data().toString(), "P10000");
  // Reading moved the dataset only unseen: still on its first record, no events.
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(Model.CurrentRow(), 0);
  EXPECT_EQ(scrolls.Before, 0);
  EXPECT_EQ(scrolls.After, 0);
}

TEST_F(BigDataGrid, ADataSetMoveBeyondTheReadRowsReadsOnToIt) {
  Model.SetFetchSize(100);
  Show();
  ASSERT_TRUE(Db.Query().Locate("Id", {Variant(std::int32_t{4321})}, {}));
  EXPECT_EQ(Model.CurrentRow(), 4320);
  EXPECT_EQ(Grid.currentIndex().row(), 4320);
  // Read up to the record, and at most one fetch more for the view's scrolling.
  EXPECT_GE(Model.rowCount(), 4321);
  EXPECT_LE(Model.rowCount(), 4500);
}

// Ctrl+End, the scroll bar's end and the navigator's last each reach the
// last record, not the last row read so far.
TEST_F(BigDataGrid, EachWayToTheEndReachesTheLastRecord) {
  Model.SetFetchSize(100);
  Show();
  TDataNavigator navigator;
  navigator.SetDataSource(&Db.Source());
  struct TWay {
    const char* Name;
    std::function<void()> Run;
    bool MovesTheRecord;
  } ways[] = {
      {"Ctrl+End", [&] { QTest::keyClick(&Grid, Qt::Key_End, Qt::ControlModifier); }, true},
      {"scroll bar End", [&] { QTest::keyClick(Grid.verticalScrollBar(), Qt::Key_End); }, false},
      {"navigator last", [&] { navigator.Click(TNavigateBtn::nbLast); }, true},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    Db.Query().Close();
    Db.Query().Open();
    Grid.setFocus();
    ASSERT_EQ(Model.rowCount(), 100);
    way.Run();
    EXPECT_EQ(Model.rowCount(), 10000);
    EXPECT_TRUE(Grid.viewport()->rect().intersects(Grid.visualRect(Model.index(9999, 0))));
    if (way.MovesTheRecord) {
      EXPECT_EQ(CurrentId(), 10000);
      EXPECT_EQ(Grid.currentIndex().row(), 9999);
    }
  }
  EXPECT_TRUE(Errors.empty());
}

TEST_F(DataGrid, CellTextsAreTheFieldsTextsWithFixedDateFormat) {
  Show();
  EXPECT_EQ(Model.columnCount(), 3);
  EXPECT_EQ(Model.headerData(1, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(Model.index(2, 0).data().toString(), "3");
  // 1 January 2000 plus three days.
  EXPECT_EQ(Model.index(2, 2).data().toString(), "04.01.2000");
}

TEST_F(DataGrid, CurrentRecordAndCurrentRowFollowEachOther) {
  Show();
  Db.Query().Next();
  Db.Query().Next();
  EXPECT_EQ(Grid.currentIndex().row(), 2);
  EXPECT_EQ(Grid.selectionModel()->selectedRows().value(0).row(), 2);
  Grid.setCurrentIndex(Model.index(7, 1));
  EXPECT_EQ(CurrentId(), 8);
  Db.Query().Last();
  EXPECT_EQ(Grid.currentIndex().row(), 39);
  Db.Query().First();
  EXPECT_EQ(Grid.currentIndex().row(), 0);
}

TEST_F(DataGrid, EachUserActionIsOneMoveAndPaintingNone) {
  Show();
  TDataNavigator navigator;
  navigator.SetDataSource(&Db.Source());
  TScrollCounter scrolls(Db.Query());
  struct TAction {
    const char* Name;
    std::function<void()> Run;
    std::int32_t IdAfter;
  };
  const std::vector<TAction> actions = {
      {"click",
       [&] { QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.visualRect(Model.index(3, 1)).center()); }, 4},
      {"key down", [&] { QTest::keyClick(&Grid, Qt::Key_Down); }, 5},
      {"wheel step down",
       [&] {
         const QPointF at = Grid.visualRect(Model.index(0, 0)).center();
         QWheelEvent wheel(at, Grid.viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                           false);
         QApplication::sendEvent(Grid.viewport(), &wheel);
       },
       6},
      {"navigator next", [&] { navigator.Click(TNavigateBtn::nbNext); }, 7},
      {"Locate", [&] { Db.Query().Locate("Id", {Variant(std::int32_t{12})}, {}); }, 12},
      {"key up", [&] { QTest::keyClick(&Grid, Qt::Key_Up); }, 11},
  };
  for (const TAction& action : actions) {
    SCOPED_TRACE(action.Name);
    const int before = scrolls.Before, after = scrolls.After;
    action.Run();
    EXPECT_EQ(scrolls.Before - before, 1);
    EXPECT_EQ(scrolls.After - after, 1);
    EXPECT_EQ(CurrentId(), action.IdAfter);
    EXPECT_EQ(Grid.currentIndex().row(), action.IdAfter - 1);
  }
  const int before = scrolls.Before;
  (void)Grid.grab();
  Grid.repaint();
  EXPECT_EQ(scrolls.Before, before);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(DataGrid, ARaisingBeforeScrollKeepsTheRowAndReachesTheHandler) {
  Show();
  Grid.setCurrentIndex(Model.index(2, 0));
  TScrollCounter scrolls(Db.Query());
  scrolls.Refuse = true;
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.visualRect(Model.index(5, 1)).center());
  QTest::keyClick(&Grid, Qt::Key_Down);
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_EQ(Grid.currentIndex().row(), 2);
  const QModelIndexList selected = Grid.selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().row(), 2);
  EXPECT_EQ(Errors, (std::vector<std::string>{"Save changes?", "Save changes?"}));
  scrolls.Refuse = false;
  QTest::keyClick(&Grid, Qt::Key_Down);
  EXPECT_EQ(CurrentId(), 4);
}

TEST_F(DataGrid, EditInPlacePostsOnLeavingTheRowAndEscCancels) {
  Show();
  Grid.setCurrentIndex(Model.index(1, 1));
  ASSERT_TRUE(Model.setData(Model.index(1, 1), "Anna"));
  EXPECT_EQ(Db.Query().State(), dsEdit);
  EXPECT_EQ(Model.index(1, 1).data().toString(), "Anna");
  // Editing another row than the current one is refused.
  EXPECT_FALSE(Model.setData(Model.index(4, 1), "Bert"));
  Grid.setCurrentIndex(Model.index(3, 1));
  EXPECT_EQ(Db.Query().State(), dsBrowse);
  EXPECT_EQ(CurrentId(), 4);
  EXPECT_EQ(Model.index(1, 1).data().toString(), "Anna");

  ASSERT_TRUE(Model.setData(Model.index(3, 1), "Carl"));
  QTest::keyClick(&Grid, Qt::Key_Escape);
  EXPECT_EQ(Db.Query().State(), dsBrowse);
  EXPECT_EQ(Model.index(3, 1).data().toString(), "P4");

  ASSERT_TRUE(Model.setData(Model.index(3, 1), "Dora"));
  QTest::keyClick(&Grid, Qt::Key_Return);
  EXPECT_EQ(Db.Query().State(), dsBrowse);
  EXPECT_EQ(Db.Query().FieldByName("Name").AsString(), "Dora");
  // Outside an edit, Esc goes on to the grid's window (a dialog closes).
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&Grid, &escape);
  EXPECT_FALSE(escape.isAccepted());
  EXPECT_TRUE(Errors.empty());
}

TEST_F(DataGrid, AFailingPostKeepsTheRowInInsertStateWithWhatWasTyped) {
  Show();
  TDataNavigator navigator;
  navigator.SetDataSource(&Db.Source());
  navigator.SetGuard(Recorder.Guard);
  navigator.Click(TNavigateBtn::nbInsert);
  ASSERT_EQ(Db.Query().State(), dsInsert);
  const int row = Model.CurrentRow();
  EXPECT_EQ(Grid.currentIndex().row(), row);
  ASSERT_TRUE(Model.setData(Model.index(row, 0), "41"));
  // Name is NOT NULL: the post fails, leaving the row would too.
  QTest::keyClick(&Grid, Qt::Key_Return);
  Grid.setCurrentIndex(Model.index(0, 0));
  EXPECT_EQ(Db.Query().State(), dsInsert);
  EXPECT_EQ(Model.CurrentRow(), row);
  EXPECT_EQ(Model.index(row, 0).data().toString(), "41");
  ASSERT_EQ(Errors.size(), 2u);
  EXPECT_NE(Errors[0].find("must have a value"), std::string::npos) << Errors[0];
  ASSERT_TRUE(Model.setData(Model.index(row, 1), "Eva"));
  navigator.Click(TNavigateBtn::nbPost);
  EXPECT_EQ(Db.Query().State(), dsBrowse);
  EXPECT_EQ(Model.rowCount(), 41);
  EXPECT_EQ(Model.index(40, 1).data().toString(), "Eva");
}

TEST_F(DataGrid, HiddenAndReadOnlyColumnsByFieldName) {
  Model.SetColumns(
      {{"Id", "Number", 50, true, true}, {"Name", "Name", 120, true, false}, {"Born", "Born", 80, false, false}});
  Show();
  EXPECT_EQ(Model.columnCount(), 2);
  EXPECT_EQ(Model.headerData(0, Qt::Horizontal).toString(), "Number");
  EXPECT_EQ(Grid.columnWidth(1), 120);
  EXPECT_FALSE(Model.flags(Model.index(0, 0)).testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(Model.flags(Model.index(0, 1)).testFlag(Qt::ItemIsEditable));
  Model.SetColumnVisible("Born", true);
  EXPECT_EQ(Model.columnCount(), 3);
}

TEST_F(DataGrid, NavigatorButtonsFollowTheState) {
  Show();
  TDataNavigator navigator;
  navigator.SetDataSource(&Db.Source());
  using B = TNavigateBtn;
  const std::vector<B> all = {B::nbFirst, B::nbPrior, B::nbNext,   B::nbLast,   B::nbInsert,
                              B::nbEdit,  B::nbPost,  B::nbCancel, B::nbRefresh};
  struct TCase {
    const char* Name;
    std::function<void()> Enter;
    std::string Enabled;  // one letter per button, in the order above
  };
  const std::vector<TCase> cases = {
      {"first record", [&] { Db.Query().First(); }, "--++++--+"},
      {"middle", [&] { Db.Query().MoveBy(5); }, "++++++--+"},
      {"last record", [&] { Db.Query().Last(); }, "++--++--+"},
      {"edit", [&] { Db.Query().Edit(); }, "------++-"},
      {"insert",
       [&] {
         Db.Query().Cancel();
         Db.Query().Append();
       },
       "------++-"},
      {"closed",
       [&] {
         Db.Query().Cancel();
         Db.Query().Close();
       },
       "---------"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Enter();
    std::string enabled;
    for (B b : all) enabled += navigator.Action(b)->isEnabled() ? '+' : '-';
    EXPECT_EQ(enabled, c.Enabled);
  }
  navigator.show();
  navigator.SetVisibleButtons(
      {B::nbFirst, B::nbPrior, B::nbNext, B::nbLast, B::nbEdit, B::nbPost, B::nbCancel, B::nbRefresh});
  EXPECT_FALSE(navigator.Action(B::nbInsert)->isVisible());
  EXPECT_TRUE(navigator.Action(B::nbEdit)->isVisible());
  // What a person sees: the buttons on screen, not only their actions.
  for (B b : all) EXPECT_EQ(navigator.Button(b)->isVisible(), b != B::nbInsert) << static_cast<int>(b);
}

// Without columns of the host: a field's column hidden or made read-only
// stays so through every reload of the dataset.
TEST_F(DataGrid, AFieldsColumnStateSurvivesEveryReload) {
  Show();
  TQXLQuery& query = Db.Query();
  Model.SetColumnVisible("Born", false);
  Model.SetColumnReadOnly("Id", true);
  struct TStep {
    const char* Name;
    std::function<void()> Run;
  };
  const std::vector<TStep> steps = {
      {"as set", [] {}},
      {"post",
       [&] {
         query.Edit();
         query.FieldByName("Name").SetAsString("Q");
         query.Post();
       }},
      {"refresh", [&] { query.Refresh(); }},
      {"close and open",
       [&] {
         query.Close();
         query.Open();
       }},
      {"append and post",
       [&] {
         query.Append();
         query.FieldByName("Id").SetAsInteger(99);
         query.FieldByName("Name").SetAsString("Z");
         query.Post();
       }},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Run();
    std::vector<std::string> shown;
    for (const TDataColumn& column : Model.VisibleColumns()) shown.push_back(column.FieldName);
    EXPECT_EQ(shown, (std::vector<std::string>{"Id", "Name"}));
    EXPECT_FALSE(Model.flags(Model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(Model.flags(Model.index(0, 1)).testFlag(Qt::ItemIsEditable));
  }
  EXPECT_TRUE(Errors.empty());
}

// The cell editor of a text column takes no more than the field holds
// (Name: 20), so the post stores what was typed up to there.
TEST_F(DataGrid, TheCellEditorStopsAtTheFieldsSize) {
  Show();
  Grid.setCurrentIndex(Model.index(0, 1));
  // The first key opens the editor, which takes the rest.
  QTest::keyClick(&Grid, 'n');
  QLineEdit* editor = Grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QString(24, 'n'));
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits and closes the editor through the event queue.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(Db.Query().State(), dsBrowse);
  EXPECT_EQ(Db.Query().FieldByName("Name").AsString(), std::string(20, 'n'));
}

// A number the field cannot hold (Id: INTEGER) is refused as it is
// committed: the engine's message is shown, the editor stays open with what
// was typed, and the record keeps its value.
TEST_F(DataGrid, ARefusedNumberIsToldAndTheEditorKeepsWhatWasTyped) {
  Show();
  Grid.setCurrentIndex(Model.index(0, 0));
  QTest::keyClick(&Grid, '9');
  QLineEdit* editor = Grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "999999999");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  // A closed editor is hidden and deleted later: the deletion is made now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors.front().find("Value 9999999999 does not fit field 'Id'"), std::string::npos) << Errors.front();
  editor = Grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "9999999999");
  EXPECT_EQ(CurrentId(), 1);
  // Escape gives the edit up; the record is as it was.
  QTest::keyClick(editor, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(Db.Query().State(), dsBrowse);
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(Model.index(0, 0).data().toString(), "1");
}

// Whatever leaves the cell with a refused number in it (a key that moves to
// another row, a click on one, the navigator's post), the value is told once
// and the row, the editor and what was typed stay; the record keeps its
// value. Escape then gives the edit up.
TEST_F(DataGrid, ARefusedNumberKeepsTheRowAndTheEditorWhateverLeavesTheCell) {
  Show();
  TDataNavigator navigator;
  navigator.SetGuard(Recorder.Guard);
  navigator.SetDataSource(&Db.Source());
  const int Row = 5;
  const struct {
    const char* Name;
    std::function<void(QLineEdit&)> Leave;
  } ways[] = {
      {"Down", [](QLineEdit& editor) { QTest::keyClick(&editor, Qt::Key_Down); }},
      {"Up", [](QLineEdit& editor) { QTest::keyClick(&editor, Qt::Key_Up); }},
      {"Page Down", [](QLineEdit& editor) { QTest::keyClick(&editor, Qt::Key_PageDown); }},
      {"a click on another row",
       [&](QLineEdit&) {
         QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.visualRect(Model.index(Row + 2, 1)).center());
       }},
      {"the navigator's post", [&](QLineEdit&) { navigator.Click(TNavigateBtn::nbPost); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    Errors.clear();
    Grid.setFocus();
    Grid.setCurrentIndex(Model.index(Row, 0));
    ASSERT_EQ(CurrentId(), Row + 1);
    QTest::keyClick(&Grid, '9');
    QLineEdit* editor = Grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "999999999");
    way.Leave(*editor);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Errors.size(), 1u) << "told once";
    EXPECT_NE(Errors.front().find("Value 9999999999 does not fit field 'Id'"), std::string::npos) << Errors.front();
    EXPECT_EQ(Grid.currentIndex().row(), Row);
    EXPECT_EQ(CurrentId(), Row + 1);
    editor = Grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->text(), "9999999999");
    // Nothing was stored: the edit given up, the record is as it was.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Db.Query().State(), dsBrowse);
    EXPECT_EQ(CurrentId(), Row + 1);
    EXPECT_EQ(Model.index(Row, 0).data().toString(), QString::number(Row + 1));
  }
}

}  // namespace

namespace {

// Answers the look roles by row: odd rows grey, row 6 red.
class TLookModel : public TDataSetTableModel {
public:
  static inline const QColor Grey{0xF0, 0xF0, 0xF0};

  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role == Qt::BackgroundRole && Index.row() % 2 == 1) return QBrush(Grey);
    if (Role == Qt::ForegroundRole && Index.row() == 6) return QBrush(Qt::red);
    return TDataSetTableModel::data(Index, Role);
  }
};

// The grid draws each cell in its model's look, but a row it draws selected
// keeps the grid's colours; the picture is left as data-grid.png for a person
// to look at.
TEST(DataGridLook, CellsTakeTheModelsLookAndTheSelectedRowTheGridsColours) {
  test::TPeopleDb db(40);
  test::TRecordingGuard recorder;
  TLookModel model;
  TDataGridView grid;
  model.SetGuard(recorder.Guard);
  grid.SetGuard(recorder.Guard);
  model.SetDataSource(&db.Source());
  grid.SetDataModel(&model);
  grid.resize(400, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // A corner of the cell, clear of its text and the grid lines.
  const auto background = [&](const QImage& Picture, int Row) {
    return Picture.pixelColor(grid.visualRect(model.index(Row, 1)).topLeft() + QPoint(1, 1));
  };
  const auto hasRedText = [&](const QImage& Picture, int Row) {
    const QRect cell = grid.visualRect(model.index(Row, 1));
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = Picture.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) return true;
      }
    return false;
  };
  grid.setCurrentIndex(model.index(3, 1));
  QImage picture = grid.viewport()->grab().toImage();
  EXPECT_EQ(background(picture, 1), TLookModel::Grey);
  EXPECT_NE(background(picture, 2), TLookModel::Grey);
  EXPECT_NE(background(picture, 3), TLookModel::Grey);
  EXPECT_TRUE(hasRedText(picture, 6));
  EXPECT_FALSE(hasRedText(picture, 4));
  grid.grab().toImage().save("data-grid.png");
  grid.setCurrentIndex(model.index(6, 1));
  picture = grid.viewport()->grab().toImage();
  EXPECT_EQ(background(picture, 3), TLookModel::Grey);
  EXPECT_FALSE(hasRedText(picture, 6));
  // With the selection hidden while the grid has no focus, no row draws selected.
  grid.SetAlwaysShowSelection(false);
  grid.clearFocus();
  picture = grid.viewport()->grab().toImage();
  EXPECT_TRUE(hasRedText(picture, 6));
  EXPECT_TRUE(recorder.Errors.empty());
}

// The row cache keeps each field's value beside its text, hidden columns'
// too; the row being edited gives the field's live value.
TEST_F(DataGrid, RowsKeepTheFieldValues) {
  Model.SetColumns({{"Id", "Number", 50, true, true}, {"Born", "Born", 80, false, false}});
  Show();
  EXPECT_EQ(Model.Value(4, "Id"), Variant(std::int32_t{5}));
  EXPECT_EQ(Model.Value(4, "Born"), Variant::Date(36531.0));
  EXPECT_TRUE(Model.Value(4, "Name").IsEmpty());
  EXPECT_TRUE(Model.Value(400, "Id").IsEmpty());
  Db.Query().Edit();
  Db.Query().FieldByName("Born").SetAsDateTime(40000.0);
  EXPECT_EQ(Model.Value(0, "Born"), Variant::Date(40000.0));
  Db.Query().Cancel();
  EXPECT_EQ(Model.Value(0, "Born"), Variant::Date(36527.0));
  EXPECT_TRUE(Errors.empty());
}

}  // namespace

namespace {

TEST_F(DataGrid, DataSetEventsUpdateTheRows) {
  Show();
  TQXLQuery& query = Db.Query();
  struct TStep {
    const char* Name;
    std::function<void()> Run;
    int Rows;
    int CurrentRow;
  };
  const std::vector<TStep> steps = {
      {"delete",
       [&] {
         query.MoveBy(4);
         query.Delete();
       },
       39, 4},
      {"refresh", [&] { query.Refresh(); }, 39, 4},
      {"close", [&] { query.Close(); }, 0, -1},
      {"open", [&] { query.Open(); }, 39, 0},
      {"append and post",
       [&] {
         query.Append();
         query.FieldByName("Id").SetAsInteger(99);
         query.FieldByName("Name").SetAsString("Z");
         query.Post();
       },
       40, 39},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Run();
    while (Model.canFetchMore({})) Model.fetchMore({});
    EXPECT_EQ(Model.rowCount(), step.Rows);
    EXPECT_EQ(Model.CurrentRow(), step.CurrentRow);
    EXPECT_EQ(Grid.currentIndex().row(), step.CurrentRow);
  }
  EXPECT_EQ(Model.index(4, 1).data().toString(), "P6");
  EXPECT_EQ(Model.index(39, 1).data().toString(), "Z");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(DataGrid, AMovedColumnIsToldAndKeepsItsPlace) {
  Show();
  std::vector<std::pair<int, int>> moves;
  QObject::connect(&Grid, &TDataGridView::ColumnMoved, [&](int From, int To) { moves.emplace_back(From, To); });
  Grid.horizontalHeader()->moveSection(2, 0);
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 0}}));
  std::vector<std::string> order;
  for (const TDataColumn& column : Grid.ScreenColumns()) order.push_back(column.FieldName);
  EXPECT_EQ(order, (std::vector<std::string>{"Born", "Id", "Name"}));
  // A section the host hides in the view is not on screen, nor in a printout.
  Grid.setColumnHidden(0, true);
  order.clear();
  for (const TDataColumn& column : Grid.ScreenColumns()) order.push_back(column.FieldName);
  EXPECT_EQ(order, (std::vector<std::string>{"Born", "Name"}));
}

}  // namespace
