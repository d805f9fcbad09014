// The task list and its views on a fresh task database: what the list shows
// and the editor follows, the question before a changed task is left (also
// at F5 and a column move), saves that leave the view, a task deleted by
// another user, printing, the column layout and the work list.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>

#include "engine/datasets/base/Field.h"
#include "platform/Exception.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/TaskDatabase.h"
#include "tests/user/ViewDoubles.h"
#include "user/forms/RecordListGrid.h"
#include "user/logic/OverviewLogic.h"
#include "user/logic/RecordListLogic.h"

using namespace kemu;
using namespace kemu::testing;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

class RecordList : public ::testing::Test {
protected:
  RecordList() {
    Detail.SetAuthor(TTaskDatabase::Anna, "anna");
    for (TOverviewLogic* View : {static_cast<TOverviewLogic*>(&Own), static_cast<TOverviewLogic*>(&All)})
      View->SetUserId(TTaskDatabase::Anna);
  }

  // A task by anna in category Bug with an empty description; its id.
  std::int32_t AddTask(const std::string& Subject, std::int32_t Responsible = TTaskDatabase::Anna,
                       const std::string& Finished = "") {
    Db.Exec("INSERT INTO Memos(Text) VALUES(NULL)");
    const std::string Memo = Db.Value("SELECT MAX(Id) FROM Memos");
    Db.Exec(
        "INSERT INTO TaskList(UpdateCounter, Registered, Finished, Subject, Author_Id, Memo_Id, Client_Id, "
        "Category_Id, Priority_Id, Responsible_Id, State_Id) VALUES (0, '01.02.2020', " +
        (Finished.empty() ? std::string("NULL") : "'" + Finished + "'") + ", '" + Subject + "', 1, " + Memo +
        ", 1, 1, 1, " + std::to_string(Responsible) + ", 1)");
    return std::stoi(Db.Value("SELECT Id FROM TaskList WHERE Subject = '" + Subject + "'"));
  }
  std::string Current() { return List.Query().FieldByName("Subject").AsString(); }
  std::string SaveFailure() {
    try {
      List.SaveRecord();
    } catch (const platform::Exception& E) {
      return E.Message;
    }
    return "";
  }

  TTaskDatabase Db;
  TDetailFixture Parts;
  TDetailLogic Detail{"Db", Parts.Parts(), Parts.Form};
  TListViewDouble ListView;
  TRecordListLogic List{"Db", Detail, Parts.Prompts, Parts.Wait, ListView};
  TPanelsDouble Panels;
  TOwnTasksView Own{List, Panels};
  TAllTasksView All{List, Panels};
  std::vector<std::string>& Log = Parts.Prompts.Log;
};

TEST_F(RecordList, TheEditorFollowsTheListAndTheHintCountsRows) {
  Own.Display();
  EXPECT_EQ(List.HintInfo(), "No records");
  EXPECT_EQ(Detail.TaskListId(), 0);
  EXPECT_FALSE(List.SelectionShown());

  const std::int32_t A = AddTask("a"), B = AddTask("b");
  AddTask("bens", TTaskDatabase::Ben);
  All.Display();
  EXPECT_EQ(List.HintInfo(), "Record 1 / 3");
  // Opening sends no scroll event; the editor is on the first row anyway.
  EXPECT_EQ(Detail.TaskListId(), A);
  EXPECT_TRUE(List.SelectionShown());
  List.MoveBy(1);
  EXPECT_EQ(Detail.TaskListId(), B);
  EXPECT_EQ(List.HintInfo(), "Record 2 / 3");
  Own.Display();
  EXPECT_EQ(List.HintInfo(), "Record 1 / 2");
}

TEST_F(RecordList, AChangedTaskIsSavedAutomaticallyOrAfterAskingBeforeItIsLeft) {
  const std::int32_t A = AddTask("a");
  AddTask("b");
  struct Case {
    bool AutoSave;
    std::deque<bool> Answers;
    const char* Stored;
    bool Asked;
  } Cases[] = {{false, {true}, "a yes", true}, {false, {false}, "a", true}, {true, {}, "a auto", false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Stored);
    TOptionsValues Options;
    Options.AutoSave = C.AutoSave;
    List.SetOptions(Options);
    Own.Display();
    ASSERT_EQ(Detail.TaskListId(), A);
    Detail.SetSubject(C.Answers.empty() ? "a auto" : "a yes");
    Parts.Prompts.Answers = C.Answers;
    Log.clear();
    // A step in the grid, F5 and a column move each leave the task.
    List.MoveBy(1);
    EXPECT_EQ(Current(), "b");
    EXPECT_EQ(Log.size(), C.Asked ? 1u : 0u);
    if (C.Asked) {
      EXPECT_EQ(Log[0], "confirm Save changes?");
    }
    EXPECT_EQ(Db.Value("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(A)), C.Stored);
    Db.Exec("UPDATE TaskList SET Subject = 'a' WHERE Id = " + std::to_string(A));
  }
}

TEST_F(RecordList, F5AndAColumnMoveAskFirstThenShowTheCurrentRow) {
  const std::int32_t A = AddTask("zeta"), B = AddTask("alpha");
  Own.Display();
  ASSERT_EQ(Detail.TaskListId(), A);  // sorted by client first: insertion order
  Detail.SetSubject("zeta 2");
  Parts.Prompts.Answers = {true};
  List.Reload();
  EXPECT_THAT(Log, Contains("confirm Save changes?"));
  EXPECT_EQ(Db.Value("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(A)), "zeta 2");
  EXPECT_FALSE(Detail.DataModified());

  std::vector<std::string> Moved = List.Columns();
  std::rotate(Moved.begin(), Moved.begin() + 6, Moved.begin() + 7);  // "Subject" first
  ASSERT_EQ(Moved[0], "Subject");
  Detail.SetSubject("zeta 3");
  Parts.Prompts.Answers = {false};
  List.ColumnMoved(Moved);
  EXPECT_EQ(Current(), "alpha");
  EXPECT_EQ(Detail.TaskListId(), B);
  EXPECT_EQ(Detail.View().Subject, "alpha");
  EXPECT_EQ(Db.Value("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(A)), "zeta 2");
}

TEST_F(RecordList, SavesLeavingTheViewAndARefusedSaveKeepsTheRow) {
  AddTask("a");
  const std::int32_t B = AddTask("b");
  Own.Display();
  // A new task for another person is not in the own list.
  List.NewRecord(false);
  Detail.SetSubject("for ben");
  Choose(Parts.Responsible, TTaskDatabase::Ben);
  List.SaveRecord();
  EXPECT_THAT(Log,
              Contains("information Record saved out of the current list conditions.\r\nA new record is created."));
  EXPECT_EQ(Detail.TaskListId(), 0);
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList WHERE Subject = 'for ben'"), "1");
  // A stored task closed leaves the list; the editor shows the current row.
  List.Locate(B);
  Choose(Parts.State, TTaskDatabase::Done);
  Detail.StateChanged();
  List.SaveRecord();
  EXPECT_EQ(List.HintInfo(), "Record 1 / 1");
  EXPECT_EQ(Detail.View().Subject, "a");
  // Another user's change refuses the save, and the step is not made.
  const std::int32_t A = Detail.TaskListId();
  AddTask("c");
  List.Reload();
  Db.Exec("UPDATE TaskList SET UpdateCounter = 9 WHERE Id = " + std::to_string(A));
  Detail.SetSubject("mine");
  Parts.Prompts.Answers = {true};
  EXPECT_THROW(List.MoveBy(1), platform::Exception);
  EXPECT_EQ(Current(), "a");
  EXPECT_TRUE(Detail.DataModified());
}

TEST_F(RecordList, ATaskDeletedMeanwhileIsToldAndTheListRebuilt) {
  AddTask("a");
  const std::int32_t B = AddTask("b");
  AddTask("c");
  Own.Display();
  Db.Exec("DELETE FROM TaskList WHERE Id = " + std::to_string(B));
  List.MoveBy(1);
  EXPECT_THAT(Log, Contains("information The record was deleted by another user."));
  EXPECT_EQ(List.HintInfo(), "Record 1 / 2");
  EXPECT_EQ(Detail.View().Subject, "a");
}

TEST_F(RecordList, PrintingHoldsTheEditorAndEndsOnItsTask) {
  AddTask("a");
  const std::int32_t B = AddTask("b");
  Own.Display();
  List.Locate(B);
  Detail.SetSubject("b typed");
  std::vector<std::string> Printed;
  List.PrintReport([&] {
    for (List.Query().First(); !List.Query().Eof(); List.Query().Next()) Printed.push_back(Current());
  });
  EXPECT_THAT(Printed, ElementsAre("a", "b"));
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Detail.View().Subject, "b typed");
  EXPECT_EQ(Current(), "b");
  EXPECT_FALSE(List.Printing());
}

TEST_F(RecordList, ALayoutOfOtherThanTenColumnsGivesTheDefaults) {
  std::vector<std::string> Nine(List.Columns().begin() + 1, List.Columns().end());
  EXPECT_FALSE(List.SetColumns(Nine));
  EXPECT_EQ(List.Columns(), DefaultColumnFields());
  std::vector<std::string> Ten = DefaultColumnFields();
  std::swap(Ten[0], Ten[6]);
  EXPECT_TRUE(List.SetColumns(Ten));
  EXPECT_EQ(List.Columns(), Ten);
  for (const std::string& Field : Nine) All.Columns.push_back({Field, Field, 70});
  EXPECT_FALSE(All.Display());
  EXPECT_EQ(List.Columns(), DefaultColumnFields());
}

// A view without a stored layout shows the defaults, not the columns and
// widths the view before it left in the grid.
TEST_F(RecordList, AnEmptyStoredLayoutGivesTheDefaults) {
  Own.Display();
  std::vector<std::string> Moved = List.Columns();
  std::rotate(Moved.begin(), Moved.begin() + 6, Moved.begin() + 7);
  List.ColumnMoved(Moved);
  List.ColumnResized("Subject", 200);
  ASSERT_EQ(List.Columns(), Moved);
  Own.SaveGridColumns();
  ASSERT_TRUE(All.Columns.empty());
  EXPECT_FALSE(All.Display());
  EXPECT_EQ(List.Columns(), DefaultColumnFields());
  EXPECT_EQ(List.ColumnWidth("Subject"), 70);
  // The own view's layout comes back with it.
  EXPECT_TRUE(Own.Display());
  EXPECT_EQ(List.Columns(), Moved);
  EXPECT_EQ(List.ColumnWidth("Subject"), 200);
}

TEST_F(RecordList, TheWorkListFollowsTheOwnListAndTheEditor) {
  const std::int32_t A = AddTask("a"), B = AddTask("b"), C = AddTask("c");
  Db.Exec("UPDATE Clients SET Client = '-' WHERE Id = 1");
  Own.SetStoredWorkList({C, B, A, C});
  Db.Exec("UPDATE TaskList SET Finished = '01.01.2021' WHERE Id = " + std::to_string(B));
  Own.Display();
  EXPECT_THAT(Own.WorkList().Items(), ElementsAre(TWorkListItem{C, "c, Bug"}, TWorkListItem{A, "a, Bug"}));
  // The first item is selected and its task shown.
  EXPECT_EQ(Detail.TaskListId(), C);
  EXPECT_EQ(Own.WorkList().Buttons(), (TWorkListButtons{false, false, true, true}));
  List.Locate(A);
  EXPECT_EQ(Own.WorkList().Selected(), 1);
  Db.Exec("UPDATE TaskList SET Finished = '01.01.2021' WHERE Id = " + std::to_string(A));
  List.Reload();
  EXPECT_THAT(Own.StoreWorkList(), ElementsAre(C));
  EXPECT_EQ(Own.WorkList().Selected(), 0);
}

TEST(WorkList, ButtonsMovesDropsAndDeletes) {
  TWorkList List([](std::int32_t Id) { return "t" + std::to_string(Id); });
  EXPECT_EQ(List.Buttons(), (TWorkListButtons{true, false, false, false}));
  for (std::int32_t Id : {1, 2, 3}) List.Add(Id);
  List.Add(2);
  EXPECT_EQ(List.Ids(), (std::vector<std::int32_t>{1, 2, 3}));
  struct Case {
    int Selected;
    TWorkListButtons Expected;
  } Cases[] = {{-1, {true, false, false, false}},
               {0, {false, false, true, true}},
               {1, {false, true, true, true}},
               {2, {false, true, false, true}}};
  for (const Case& C : Cases) {
    List.Select(C.Selected);
    EXPECT_EQ(List.Buttons(), C.Expected) << C.Selected;
  }
  List.Select(0);
  List.ShiftDown();
  EXPECT_EQ(List.Ids(), (std::vector<std::int32_t>{2, 1, 3}));
  EXPECT_EQ(List.Selected(), 1);
  List.InsertAt(7, 1);  // a task dropped from the grid
  EXPECT_EQ(List.Ids(), (std::vector<std::int32_t>{2, 7, 1, 3}));
  List.InsertAt(3, 0);  // already listed: only selected
  EXPECT_EQ(List.Selected(), 3);
  List.Move(0, List.Count());  // dragged below the last item
  EXPECT_EQ(List.Ids(), (std::vector<std::int32_t>{7, 1, 3, 2}));
  List.Select(0);
  List.Delete();
  EXPECT_EQ(List.Ids(), (std::vector<std::int32_t>{1, 3, 2}));
  EXPECT_EQ(List.Selected(), 0);
  List.Select(2);
  List.Delete();
  EXPECT_EQ(List.Selected(), 1);
}

// Drops found by the task's id, so that a list changed while the drag ran
// moves the right item or none.
TEST(WorkList, DropsAndDragsOutFindTheirItemByItsTask) {
  struct Case {
    const char* Name;
    TRecordDrag Drag;
    int DropIndex;
    std::vector<std::int32_t> Ids;
    int Selected;
  } Cases[] = {
      {"from the grid before the second", {9, -1, "x"}, 1, {1, 9, 2, 3}, 1},
      {"from the grid below the last", {9, -1, "x"}, 3, {1, 2, 3, 9}, 3},
      {"from the grid, already listed", {3, -1, "x"}, 0, {1, 2, 3}, 2},
      {"the first below the last", {1, 0, "t1"}, 3, {2, 3, 1}, 2},
      {"the last onto the first", {3, 2, "t3"}, 0, {3, 1, 2}, 0},
      {"onto itself", {2, 1, "t2"}, 1, {1, 2, 3}, 1},
      {"an index gone stale: the task decides", {3, 0, "t3"}, 1, {1, 3, 2}, 1},
      {"a task no longer listed", {7, 1, "t7"}, 0, {1, 2, 3}, 0},
  };
  for (const Case& C : Cases) {
    TWorkList List([](std::int32_t Id) { return "t" + std::to_string(Id); });
    List.Load({1, 2, 3});
    List.Drop(C.Drag, C.DropIndex);
    EXPECT_EQ(List.Ids(), C.Ids) << C.Name;
    EXPECT_EQ(List.Selected(), C.Selected) << C.Name;
  }
  TWorkList List([](std::int32_t Id) { return "t" + std::to_string(Id); });
  List.Load({1, 2, 3});
  List.DraggedOut({9, -1, "x"});  // a row of the grid is never removed
  List.DraggedOut({2, 0, "t2"});  // by its task, not by the stale index
  EXPECT_EQ(List.Ids(), (std::vector<std::int32_t>{1, 3}));
  List.DraggedOut({1, -1, "t1"});  // from the grid: not the list's item
  EXPECT_EQ(List.Ids(), (std::vector<std::int32_t>{1, 3}));
}

// The grid shows, and so prints, the list's columns only: the row style's
// two columns stay hidden from the start and after every reopen of the list.
TEST_F(RecordList, TheGridShowsAndPrintsTheListsColumnsOnly) {
  gui::TExceptionGuard Guard([](std::exception_ptr) { ADD_FAILURE(); });
  TRecordListGrid Grid(List, Guard);
  AddTask("a");
  for (TOverviewLogic* View :
       {static_cast<TOverviewLogic*>(&Own), static_cast<TOverviewLogic*>(&All), static_cast<TOverviewLogic*>(&Own)}) {
    View->Display();
    std::vector<std::string> Shown;
    for (const gui::TDataColumn& Column : Grid.Grid().ScreenColumns()) Shown.push_back(Column.FieldName);
    EXPECT_EQ(Shown, List.Columns());
    EXPECT_EQ(Shown.size(), 10u);
  }
}

TEST(ConditionBox, FollowsTheStateFilter) {
  EXPECT_EQ(ConditionAfterStateChange(-1), (TConditionBox{true, scOpen, false}));
  EXPECT_EQ(ConditionAfterStateChange(21), (TConditionBox{false, scOpen, false}));
  EXPECT_EQ(ConditionAfterStateChange(100000), (TConditionBox{false, scClosed, true}));
}

}  // namespace
