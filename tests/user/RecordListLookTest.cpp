// The task list's rows take their look from their field values: the state's
// and the priority's extensions as numbers and the target date as a date,
// whatever text the grid shows for them.
#include <gtest/gtest.h>

#include <QBrush>
#include <QFont>

#include <tuple>

#include "engine/core/containers/QXLScopeExit.h"
#include "platform/FormatSettings.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/TaskDatabase.h"
#include "tests/user/ViewDoubles.h"
#include "user/forms/RecordListGrid.h"
#include "user/logic/OverviewLogic.h"
#include "user/logic/RecordListLogic.h"

using namespace kemu;
using namespace kemu::testing;

namespace {

// Each test starts from a fresh task database, with the list logic, its detail logic and the
// all-tasks view built over test doubles, and the view's user is Anna. Members are built in
// declaration order, and later members take references to earlier ones.
class RecordListLook : public ::testing::Test {
protected:
  RecordListLook() { All.SetUserId(TTaskDatabase::Anna); }

  // Each task gets a new Memos row of its own; its key is read back as MAX(Id) just after the
  // insert. An empty TargetDate is stored as NULL. Subject is pasted between quotes in the SQL, so
  // it must not contain a single quote.
  void AddTask(const std::string& Subject, const std::string& TargetDate, std::int32_t Priority, std::int32_t State) {
    Db.Exec("INSERT INTO Memos(Text) VALUES(NULL)");
    const std::string Memo = Db.Value("SELECT MAX(Id) FROM Memos");
    Db.Exec(
        "INSERT INTO TaskList(UpdateCounter, Registered, TargetDate, Subject, Author_Id, Memo_Id, Client_Id, "
        "Category_Id, Priority_Id, Responsible_Id, State_Id) VALUES (0, '01.02.2020', " +
        (TargetDate.empty() ? std::string("NULL") : "'" + TargetDate + "'") + ", '" + Subject + "', 1, " + Memo +
        ", 1, 1, " + std::to_string(Priority) + ", 1, " + std::to_string(State) + ")");
  }
  // The row's cell of Field as the grid shows it.
  static QVariant Cell(gui::TDataSetTableModel& Model, int Row, const std::string& Field, int Role) {
    // The model's column index is the field's position among the visible columns, not among all
    // fields. A missing field records a failure but goes on, returning an invalid QVariant.
    const std::vector<gui::TDataColumn> Shown = Model.VisibleColumns();
    for (std::size_t c = 0; c < Shown.size(); ++c)
      if (Shown[c].FieldName == Field) return Model.data(Model.index(Row, static_cast<int>(c)), Role);
    ADD_FAILURE() << "no column " << Field;
    return {};
  }
  // Rows are found by their displayed subject, because the grid's row order is not fixed by the
  // inserts. If no row matches, a failure is recorded and row 0 is returned, so the checks after
  // it still run.
  static int RowOf(gui::TDataSetTableModel& Model, const std::string& Subject) {
    for (int Row = 0; Row < Model.rowCount(); ++Row)
      if (Cell(Model, Row, "Subject", Qt::DisplayRole).toString().toStdString() == Subject) return Row;
    ADD_FAILURE() << "no row " << Subject;
    return 0;
  }

  TTaskDatabase Db;
  TDetailFixture Parts;
  TDetailLogic Detail{"Db", Parts.Parts(), Parts.Form};
  TListViewDouble ListView;
  TRecordListLogic List{"Db", Detail, Parts.Prompts, Parts.Wait, ListView};
  TPanelsDouble Panels;
  TAllTasksView All{List, Panels};
  // Errors raised through the grid's guard are collected here, and the test checks them at its
  // end.
  qxl::test::TRecordingGuard Recorder;
};

TEST_F(RecordListLook, TheRowsLookFollowsTheValuesNotTheirDisplayedText) {
  // State 3 carries extension 6, so "waiting" should be shown italic and underlined.
  Db.Exec("INSERT INTO States(Id, State, Extension) VALUES (3, 'Waiting', 6)");
  // "late" and "waiting" have a target date in the past, "later" has one in the future, and "no
  // date" has none. Only the first two should get the due background.
  AddTask("late", "01.01.2000", TTaskDatabase::High, TTaskDatabase::Open);
  AddTask("waiting", "01.01.2000", TTaskDatabase::Low, 3);
  AddTask("later", "01.01.2200", TTaskDatabase::Low, TTaskDatabase::Open);
  AddTask("no date", "", TTaskDatabase::High, TTaskDatabase::Open);
  // The view is displayed before any grid is built over the list.
  All.Display();
  struct TCase {
    const char* Format;
    const char* LateText;
  };
  // The two formats make the same date display as different text. The look checks below are the
  // same in both passes, so the look cannot depend on the displayed text.
  for (const TCase& C : {TCase{"dd/mm/yyyy", "01.01.2000"}, TCase{"dddd, d mmmm yyyy", "Saturday, 1 January 2000"}}) {
    SCOPED_TRACE(C.Format);
    platform::TFormatSettings Changed = platform::FormatSettings();
    Changed.ShortDateFormat = C.Format;
    // Changed is put into the global format settings for this pass only, so each pass starts again
    // from the original settings.
    qxl::TQXLRestore Keep(platform::FormatSettings(), Changed);
    // The grid is built after the format change, so it formats its cells with the changed
    // settings.
    TRecordListGrid Grid(List, Recorder.Guard);
    gui::TDataSetTableModel& Model = Grid.Model();
    while (Model.canFetchMore({})) Model.fetchMore({});
    ASSERT_EQ(Model.rowCount(), 4);
    const int Late = RowOf(Model, "late"), Waiting = RowOf(Model, "waiting"), Later = RowOf(Model, "later"),
              NoDate = RowOf(Model, "no date");
    EXPECT_EQ(Cell(Model, Late, "TargetDate", Qt::DisplayRole).toString().toStdString(), C.LateText);

    const QBrush Due(QColor(0xFF, 0xFF, 0xC0));
    for (int Row : {Late, Waiting}) EXPECT_EQ(Cell(Model, Row, "Subject", Qt::BackgroundRole), QVariant(Due));
    for (int Row : {Later, NoDate}) EXPECT_FALSE(Cell(Model, Row, "Subject", Qt::BackgroundRole).isValid());
    // Priority 11 writes red and 23 green; state 1 is bold, 6 italic and underlined.
    EXPECT_EQ(Cell(Model, NoDate, "Client", Qt::ForegroundRole), QVariant(QBrush(QColor(0xFF, 0, 0))));
    EXPECT_EQ(Cell(Model, Later, "Client", Qt::ForegroundRole), QVariant(QBrush(QColor(0, 0x80, 0))));
    const QFont Bold = Cell(Model, Late, "Finished", Qt::FontRole).value<QFont>();
    const QFont Slanted = Cell(Model, Waiting, "Finished", Qt::FontRole).value<QFont>();
    EXPECT_EQ(std::make_tuple(Bold.bold(), Bold.italic(), Bold.underline()), std::make_tuple(true, false, false));
    EXPECT_EQ(std::make_tuple(Slanted.bold(), Slanted.italic(), Slanted.underline()),
              std::make_tuple(false, true, true));
  }
  // This checks that no error reached the guard in either pass.
  EXPECT_TRUE(Recorder.Errors.empty());
}

}  // namespace
