// The task list and the task editor while another program (the headless
// driver) keeps a table to itself past the retries: a task reached by the
// keyboard or the work list, Reload, a view switch, the first list after the
// log-on and the close are each refused in words that name the cause, the
// program stays, the editor keeps what it showed (or, before any task, stays
// empty and refuses a save), and the same step goes through once the other
// lets go. The retries run on a clock the test drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Common/MsgUtils.h"
#include "engine/datasets/base/Field.h"
#include "platform/Clock.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/DriverProcess.h"
#include "tests/user/TaskDatabase.h"
#include "tests/user/ViewDoubles.h"
#include "user/logic/MainLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"

using namespace kemu;
using namespace kemu::testing;
using Boxes = std::vector<std::string>;

namespace {

const std::string NotLoaded = std::string("error The task was not loaded. ") + TableInUseText;
const std::string ListNotRead = std::string("error The task list was not read. ") + TableInUseText;

class TaskLoadProcesses : public ::testing::Test {
protected:
  static constexpr std::int32_t SettingRow = 100;

  TaskLoadProcesses() {
    FilterClient.ItemReset(-1);
    Db.Exec("INSERT INTO Memos(Id, Text) VALUES(" + std::to_string(SettingRow) + ", NULL)");
    for (const char* Subject : {"first", "second", "third"}) Ids.push_back(SavedTask(Subject));
    Db.Exec("UPDATE TaskList SET Responsible_Id = " + std::to_string(TTaskDatabase::Anna));
  }
  ~TaskLoadProcesses() override { TUserSetting::InstanceRelease(); }

  // Made by an editor of its own: the program's editor starts fresh.
  std::int32_t SavedTask(const std::string& Subject) {
    TDetailFixture MakerParts;
    TDetailLogic Maker{"Db", MakerParts.Parts(), MakerParts.Form};
    Maker.DataNew(false);
    Maker.SetSubject(Subject);
    Type(MakerParts.Description, Subject + " text");
    return Maker.DataSave();
  }
  // Another program keeps Table to itself, or lets it go.
  void Hold(const std::string& Table) { ASSERT_TRUE(Answered(Other->Do("hold " + Table), "ok hold")); }
  void Release() { ASSERT_TRUE(Answered(Other->Do("release"), "ok release")); }
  static bool Answered(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }
  // Runs Step as the window's guard does; the boxes the person saw.
  std::vector<std::string> Guarded(const std::function<void()>& Step) {
    Log.clear();
    try {
      Step();
    } catch (...) {
      Main.HandleException(std::current_exception());
    }
    return Log;
  }
  // The same while the other program holds the task table: the engine's
  // retries run at once on a clock that only counts.
  std::vector<std::string> Refused(const std::function<void()>& Step) {
    Hold("TaskList");
    platform::FakeClock Clock;
    Boxes Seen;
    {
      const platform::ScopedClock UseClock(Clock);
      Seen = Guarded(Step);
    }
    EXPECT_GE(Clock.SleepCount(), 1u) << "the engine waited for the table";
    Release();
    return Seen;
  }
  std::int32_t ListRow() { return List.Query().FieldByName("Id").AsInteger(); }
  // The list's row number of a task, found without moving the editor.
  int RowOf(std::int32_t Id) {
    int Row = 0;
    List.PrintReport([&] {
      qxl::TQXLQuery& Q = List.Query();
      for (Q.First(); !Q.Eof(); Q.Next())
        if (Q.FieldByName("Id").AsInteger() == Id) Row = Q.RecNo();
    });
    return Row;
  }
  std::string StoredSubject(std::int32_t Id) {
    return Db.Value("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(Id));
  }

  TTaskDatabase Db;
  TScratchDir Dir;
  TDetailFixture Parts;
  TDetailLogic Detail{"Db", Parts.Parts(), Parts.Form};
  TListViewDouble ListView;
  TRecordListLogic List{"Db", Detail, Parts.Prompts, Parts.Wait, ListView};
  TPanelsDouble Panels;
  TOwnTasksView Own{List, Panels};
  TUnassignedView Unassigned{List, Panels};
  TAllTasksView All{List, Panels};
  TLookupList FilterClient{"Db", ClientLookup(), true};
  TMainViewDouble View{TLoginAnswer{TTaskDatabase::Anna, "anna", SettingRow}};
  TUserSettingChoices Choices;
  TMainLogic Main{
      {Db.Database(), List, Own, Unassigned, All, Parts.Client, FilterClient, Parts.Prompts}, View, Choices};
  std::vector<std::string>& Log = Parts.Prompts.Log;
  std::vector<std::int32_t> Ids;
  std::unique_ptr<TDriverProcess> Other =
      std::make_unique<TDriverProcess>(std::vector<std::string>{Db.File(), "ben", ""}, Dir.File("ben.out"));
};

// The person leaves an edited task unsaved for the next row, by the
// keyboard or by the work list: the row cannot be read, the editor keeps the
// edited task and the list stands on it again, so that the same move loads
// the row once the other program lets go.
TEST_F(TaskLoadProcesses, ARowThatCannotBeReadKeepsTheEditedTaskAndLoadsAfterTheRelease) {
  struct Case {
    const char* Way;
    std::function<void(std::int32_t Id)> MoveTo;
  } Cases[] = {{"keyboard", [&](std::int32_t Id) { List.MoveBy(RowOf(Id) - RowOf(Detail.TaskListId())); }},
               {"work list", [&](std::int32_t Id) {
                  Own.WorkList().Select(Id == Ids[1] ? 1 : 0);
                  Own.WorkListClick();
                }}};
  ASSERT_TRUE(Main.StartUp());
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Way);
    List.Locate(Ids[0]);
    Own.WorkList().Load({Ids[0], Ids[1]});
    ASSERT_EQ(Detail.TaskListId(), Ids[0]);
    Detail.SetSubject("typed, not saved");
    Parts.Prompts.Answers = {false};
    EXPECT_EQ(Refused([&] { C.MoveTo(Ids[1]); }), (Boxes{"confirm Save changes?", NotLoaded}));
    EXPECT_FALSE(Main.Terminated());
    EXPECT_EQ(Detail.TaskListId(), Ids[0]);
    EXPECT_EQ(Detail.View().Subject, "typed, not saved");
    EXPECT_EQ(Shown(Parts.Description), "first text");
    EXPECT_TRUE(Detail.DataModified());
    EXPECT_EQ(Detail.UpdateCounter(), 0);
    EXPECT_EQ(ListRow(), Ids[0]) << "the list stands on the editor's task";
    EXPECT_EQ(Own.WorkList().SelectedId(), Ids[0]);

    Parts.Prompts.Answers = {false};
    EXPECT_EQ(Guarded([&] { C.MoveTo(Ids[1]); }), (Boxes{"confirm Save changes?"}));
    EXPECT_EQ(Detail.TaskListId(), Ids[1]);
    EXPECT_EQ(Detail.View().Subject, "second");
    EXPECT_EQ(Shown(Parts.Description), "second text");
    EXPECT_FALSE(Detail.DataModified());
    EXPECT_EQ(ListRow(), Ids[1]);
  }
  EXPECT_EQ(StoredSubject(Ids[0]), "first");
}

TEST_F(TaskLoadProcesses, AReloadThatCannotReadTheTaskKeepsTheEditAndReadsItAfterTheRelease) {
  ASSERT_TRUE(Main.StartUp());
  List.Locate(Ids[2]);
  Detail.SetSubject("typed");
  Type(Parts.Description, "typed text");
  EXPECT_EQ(Refused([&] { Main.DataReload(); }), (Boxes{NotLoaded}));
  EXPECT_FALSE(Main.Terminated());
  EXPECT_EQ(Detail.TaskListId(), Ids[2]);
  EXPECT_EQ(Detail.View().Subject, "typed");
  EXPECT_EQ(Shown(Parts.Description), "typed text");
  EXPECT_TRUE(Detail.DataModified());

  EXPECT_EQ(Guarded([&] { Main.DataReload(); }), Boxes{});
  EXPECT_EQ(Detail.View().Subject, "third");
  EXPECT_EQ(Shown(Parts.Description), "third text");
  EXPECT_FALSE(Detail.DataModified());
}

TEST_F(TaskLoadProcesses, AViewSwitchThatCannotReadTheListKeepsTheTaskAndReadsItAfterTheRelease) {
  ASSERT_TRUE(Main.StartUp());
  List.Locate(Ids[1]);
  EXPECT_EQ(Refused([&] { Main.ShowView(TViewKind::All); }), (Boxes{ListNotRead}));
  EXPECT_FALSE(Main.Terminated());
  EXPECT_TRUE(Panels.GridShown) << "the list is shown, empty, in the view chosen";
  EXPECT_EQ(Detail.TaskListId(), Ids[1]);
  EXPECT_EQ(Detail.View().Subject, "second");

  EXPECT_EQ(Guarded([&] { Main.ShowView(TViewKind::All); }), Boxes{});
  EXPECT_EQ(Main.CurrentView(), TViewKind::All);
  EXPECT_TRUE(List.Query().Active());
  EXPECT_NE(Detail.TaskListId(), 0);
  EXPECT_EQ(Detail.TaskListId(), ListRow());
}

// Before the first list nothing was shown: the editor stays empty and
// refuses a save, and the stored work list is kept for the next start.
TEST_F(TaskLoadProcesses, ALogOnThatCannotReadTheListStartsEmptyAndRefusesASaveUntilALoad) {
  const std::vector<std::int32_t> Stored = {Ids[2], Ids[0]};
  {
    TUserSetting& Setting = TUserSetting::Instance();
    Setting.Load(TTaskDatabase::Anna, SettingRow);
    Setting.WorkList().assign(Stored.begin(), Stored.end());
    ASSERT_TRUE(Setting.Save());
    TUserSetting::InstanceRelease();
  }
  bool Started = false;
  EXPECT_EQ(Refused([&] { Started = Main.StartUp(); }), (Boxes{ListNotRead}));
  EXPECT_TRUE(Started);
  EXPECT_FALSE(Main.Terminated());
  EXPECT_EQ(Main.CurrentView(), TViewKind::Own);
  EXPECT_EQ(Detail.TaskListId(), 0);
  Detail.SetSubject("typed into nothing");
  EXPECT_EQ(Guarded([&] { Detail.DataSave(); }), (Boxes{std::string("error ") + NothingShownText}));
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList"), "3");
  EXPECT_EQ(Own.StoreWorkList(), Stored);

  // F5 reads the list and shows its first task, which may be saved.
  Parts.Prompts.Answers = {false};
  EXPECT_EQ(Guarded([&] { Main.UpdateList(); }), (Boxes{"confirm Save changes?"}));
  EXPECT_EQ(Detail.TaskListId(), Stored[0]) << "the work list's first item is shown";
  EXPECT_EQ(Guarded([&] {
              Detail.SetSubject("saved");
              Main.DataSave();
            }),
            Boxes{});
  EXPECT_EQ(StoredSubject(Stored[0]), "saved");
}

// A read of the list refused at the log-on, by F5, a view switch or the
// refresh on activation leaves no list: once the other program lets go, a new
// task's save stores it and reads the list again, without a box.
TEST_F(TaskLoadProcesses, AListThatWasNotReadIsReadByTheNextSave) {
  struct Case {
    const char* Way;
    std::function<void()> Refuse;
  } Cases[] = {{"log-on", [&] { Main.StartUp(); }},
               {"F5", [&] { Main.UpdateList(); }},
               {"view switch", [&] { Main.ShowView(TViewKind::All); }},
               {"activation", [&] { Main.Activated(); }}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Way);
    EXPECT_EQ(Refused(C.Refuse), (Boxes{ListNotRead}));
    EXPECT_FALSE(List.SelectionShown());
    const std::string Subject = std::string("made after ") + C.Way;
    EXPECT_EQ(Guarded([&] {
                Main.DataNew();
                Detail.SetSubject(Subject);
                Parts.Responsible.ItemReset(TTaskDatabase::Anna);
                Main.DataSave();
              }),
              Boxes{});
    EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList WHERE Subject = '" + Subject + "'"), "1");
    ASSERT_TRUE(List.Query().Active());
    EXPECT_EQ(ListRow(), Detail.TaskListId()) << "the list stands on the saved task";
    EXPECT_TRUE(List.SelectionShown());
  }
}

// The close stores the changed task and reads no list: nothing says the
// stored task was not stored.
TEST_F(TaskLoadProcesses, AChangedTaskIsSavedAtCloseWithoutTheListThatWasNotRead) {
  ASSERT_TRUE(Main.StartUp());
  EXPECT_EQ(Refused([&] { Main.UpdateList(); }), (Boxes{ListNotRead}));
  ASSERT_NE(Detail.TaskListId(), 0);
  Detail.SetSubject("changed before the close");
  Parts.Prompts.Answers = {true};
  bool Closed = false;
  EXPECT_EQ(Guarded([&] { Closed = Main.CloseQuery(); }), (Boxes{"confirm Save changes?"}));
  EXPECT_TRUE(Closed);
  EXPECT_EQ(StoredSubject(Detail.TaskListId()), "changed before the close");
}

// The save stores; the list after it cannot be read (a table of its lookups
// is held): the person reads that the task was saved.
TEST_F(TaskLoadProcesses, ASaveWhoseListCannotBeReadSaysTheTaskWasSaved) {
  ASSERT_TRUE(Main.StartUp());
  List.Locate(Ids[1]);
  Detail.SetSubject("saved, list held");
  Hold("States");
  {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    EXPECT_EQ(Guarded([&] { Main.DataSave(); }),
              (Boxes{std::string("error ") + SavedListNotReadText + TableInUseText}));
  }
  EXPECT_FALSE(Main.Terminated());
  EXPECT_EQ(StoredSubject(Ids[1]), "saved, list held");
  EXPECT_EQ(Detail.TaskListId(), Ids[1]);
  EXPECT_FALSE(Detail.DataModified());
  EXPECT_FALSE(List.SelectionShown());
  Release();

  EXPECT_EQ(Guarded([&] { Main.Activated(); }), Boxes{});
  ASSERT_TRUE(List.Query().Active());
  EXPECT_EQ(ListRow(), Ids[1]);
  EXPECT_TRUE(List.SelectionShown());
}

// The person changes only a stored task's subject while another program
// holds the descriptions: the save stores it and finds the task again, and
// each return to the window finds it again, without a box and without
// waiting for the descriptions, which are shown as they were.
TEST_F(TaskLoadProcesses, ASubjectOnlySaveBesideHeldDescriptionsRaisesNoBox) {
  ASSERT_TRUE(Main.StartUp());
  List.Locate(Ids[1]);
  Detail.SetSubject("second, renamed");
  Hold("Memos");
  platform::FakeClock Clock;
  {
    const platform::ScopedClock UseClock(Clock);
    EXPECT_EQ(Guarded([&] { Main.DataSave(); }), Boxes{});
    for (int Return = 1; Return <= 3; ++Return)
      EXPECT_EQ(Guarded([&] { Main.Activated(); }), Boxes{}) << "return " << Return;
  }
  EXPECT_EQ(Clock.SleepCount(), 0U) << "a step waited for the held descriptions";
  EXPECT_FALSE(Main.Terminated());
  EXPECT_EQ(StoredSubject(Ids[1]), "second, renamed");
  EXPECT_EQ(Detail.TaskListId(), Ids[1]);
  EXPECT_EQ(Detail.View().Subject, "second, renamed");
  EXPECT_EQ(Shown(Parts.Description), "second text");
  EXPECT_FALSE(Detail.DataModified());
  EXPECT_EQ(ListRow(), Ids[1]);
  EXPECT_TRUE(List.SelectionShown());
  Release();
  // What the person types next is stored with the description as it was.
  Detail.SetSubject("second, renamed again");
  EXPECT_EQ(Guarded([&] { Main.DataSave(); }), Boxes{});
  EXPECT_EQ(StoredSubject(Ids[1]), "second, renamed again");
  EXPECT_EQ(Db.MemoText(Db.Value("SELECT Memo_Id FROM TaskList WHERE Id = " + std::to_string(Ids[1]))), "second text");
}

// Another user changed the shown task and holds the descriptions: the first
// return to the window says the task was not loaded, the next ones only log
// it, and the return after the other lets go shows the change.
TEST_F(TaskLoadProcesses, ReturnsToTheWindowWhileTheDescriptionsStayHeldTellTheRefusalOnce) {
  ASSERT_TRUE(Main.StartUp());
  List.Locate(Ids[1]);
  Db.Exec("UPDATE TaskList SET Subject = 'changed elsewhere', UpdateCounter = UpdateCounter + 1 WHERE Id = " +
          std::to_string(Ids[1]));
  Hold("Memos");
  std::vector<Boxes> Seen;
  {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    for (int Return = 1; Return <= 3; ++Return) Seen.push_back(Guarded([&] { Main.Activated(); }));
  }
  EXPECT_EQ(Seen, (std::vector<Boxes>{{NotLoaded}, {}, {}}));
  EXPECT_FALSE(Main.Terminated());
  EXPECT_EQ(Detail.TaskListId(), Ids[1]);
  EXPECT_EQ(Detail.View().Subject, "second") << "the editor keeps what it showed";
  EXPECT_EQ(ListRow(), Ids[1]);
  Release();
  EXPECT_EQ(Guarded([&] { Main.Activated(); }), Boxes{});
  EXPECT_EQ(Detail.View().Subject, "changed elsewhere");
  EXPECT_EQ(Shown(Parts.Description), "second text");
}

// At close the settings row cannot be written: the person reads why in the
// words of a save, may stay, and closes once the other lets go.
TEST_F(TaskLoadProcesses, ASettingsRowHeldAtCloseIsToldInPlainWords) {
  ASSERT_TRUE(Main.StartUp());
  Hold("Memos");
  bool Closed = true;
  {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    Parts.Prompts.Answers = {false};
    EXPECT_EQ(Guarded([&] { Closed = Main.CloseQuery(); }),
              (Boxes{std::string("confirm Your settings were not saved. ") + TableInUseText + CloseAnywayText}));
  }
  EXPECT_FALSE(Closed);
  Release();
  EXPECT_EQ(Guarded([&] { Closed = Main.CloseQuery(); }), Boxes{});
  EXPECT_TRUE(Closed);
}

}  // namespace
