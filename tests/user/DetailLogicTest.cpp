// The task editor's logic on a fresh task database: what a save writes and a
// load shows, the refusals of a save after another user's change or delete,
// a load of a task deleted meanwhile, tasks without a description row,
// category templates (none, NULL, 0), closing states, and the wait cursor
// around a load.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <vector>

#include "gui/ScriptedPrompts.h"
#include "platform/DateTime.h"
#include "platform/DateTimeText.h"
#include "platform/Exception.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/TaskDatabase.h"
#include "user/logic/DetailLogic.h"

using namespace kemu;
using namespace kemu::testing;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

class DetailLogic : public ::testing::Test {
protected:
  DetailLogic() {
    Logic.SetAuthor(TTaskDatabase::Anna, "anna");
    Logic.DataNew(false);
  }

  // The text of the exception a save raises; "" when it saves.
  std::string SaveFailure() {
    try {
      Logic.DataSave();
    } catch (const platform::Exception& E) {
      return E.Message;
    }
    return "";
  }
  std::string Task(std::int32_t Id, const std::string& Column) {
    return Db.Value("SELECT " + Column + " FROM TaskList WHERE Id = " + std::to_string(Id));
  }
  std::string MemoCount() { return Db.Value("SELECT COUNT(*) FROM Memos"); }

  TTaskDatabase Db;
  TDetailFixture Parts;
  TLookupList &Client = Parts.Client, &Category = Parts.Category, &Priority = Parts.Priority, &State = Parts.State;
  gui::TMemoDocument& Description = Parts.Description;
  gui::TScriptedPrompts& Prompts = Parts.Prompts;
  TDetailLogic Logic{"Db", Parts.Parts(), Parts.Form};
};

TEST_F(DetailLogic, ANewTaskIsStoredAsTypedAndLoadsBack) {
  const std::string Subject = "O'Neil: 100% \"done\" _now_";
  Logic.SetSubject(Subject + std::string(80, 'x'));
  Choose(Client, TTaskDatabase::OBrien);
  Choose(Priority, TTaskDatabase::Low);
  Type(Description, "Steps: it's 'quoted' and :param");
  ASSERT_TRUE(Logic.DataModified());
  const std::int32_t Id = Logic.DataSave();
  EXPECT_GT(Id, 0);
  EXPECT_FALSE(Logic.DataModified());
  EXPECT_EQ(Task(Id, "Subject").size(), 70u);
  EXPECT_EQ(Task(Id, "Subject").substr(0, Subject.size()), Subject);
  EXPECT_EQ(Task(Id, "UpdateCounter"), "0");
  EXPECT_EQ(Task(Id, "TargetDate"), "NULL");
  EXPECT_EQ(Task(Id, "TargetDateSet"), "0");
  EXPECT_EQ(Task(Id, "Finished"), "NULL");
  EXPECT_EQ(Task(Id, "RegisteredSet"), "1");
  EXPECT_EQ(Task(Id, "Client_Id"), "2");
  EXPECT_EQ(Task(Id, "Priority_Id"), "2");
  EXPECT_EQ(Task(Id, "Author_Id"), "1");
  EXPECT_EQ(Db.MemoText(Task(Id, "Memo_Id")), "Steps: it's 'quoted' and :param");

  Logic.DataNew(false);
  EXPECT_TRUE(Description.IsEmpty());
  ASSERT_TRUE(Logic.DataLoad(Id));
  EXPECT_EQ(Logic.View().Subject.substr(0, Subject.size()), Subject);
  EXPECT_EQ(Logic.View().AuthorText, "anna");
  EXPECT_EQ(Logic.View().IdText, std::to_string(Id));
  EXPECT_FALSE(Logic.View().TargetDateSet);
  EXPECT_EQ(Logic.View().FinishedText, "-");
  EXPECT_EQ(Client.ItemId(), TTaskDatabase::OBrien);
  EXPECT_EQ(Shown(Description), "Steps: it's 'quoted' and :param");
  EXPECT_FALSE(Logic.DataModified());
}

TEST_F(DetailLogic, AnUpdateRaisesTheCounterAndWritesChangedLookupsOnly) {
  const std::int32_t Id = Logic.DataSave();
  ASSERT_TRUE(Logic.DataLoad(Id));
  // Another writer changed the client behind the loaded counter's back; the
  // editor's unchanged client must not overwrite it.
  Db.Exec("UPDATE TaskList SET Client_Id = 2 WHERE Id = " + std::to_string(Id));
  Choose(Priority, TTaskDatabase::Low);
  const platform::TDateTime Target = platform::EncodeDate(2027, 3, 4);
  Logic.SetTargetDate(Target, true);
  EXPECT_EQ(Logic.DataSave(), Id);
  EXPECT_EQ(Task(Id, "UpdateCounter"), "1");
  EXPECT_EQ(Task(Id, "Priority_Id"), "2");
  EXPECT_EQ(Task(Id, "Client_Id"), "2");
  EXPECT_EQ(Task(Id, "TargetDateSet"), "1");
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList WHERE TargetDate = '04.03.2027'"), "1");
  Logic.SetSubject("again");
  EXPECT_EQ(SaveFailure(), "");
  EXPECT_EQ(Task(Id, "UpdateCounter"), "2");
}

TEST_F(DetailLogic, ASaveAfterAnotherUsersChangeOrDeleteIsRefusedAndStaysModified) {
  struct Case {
    std::string Other, Expected;
  } Cases[] = {
      {"UPDATE TaskList SET UpdateCounter = 7, Subject = 'theirs' WHERE Id = %",
       "Meanwhile an other user changed the record!"},
      {"DELETE FROM TaskList WHERE Id = %", "Meanwhile an other user deleted the record!"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Expected);
    Logic.DataNew(false);
    Logic.SetSubject("first");
    const std::int32_t Id = Logic.DataSave();
    ASSERT_TRUE(Logic.DataLoad(Id));
    Logic.SetSubject("mine");
    Type(Description, "my text");
    std::string Other = C.Other;
    Other.replace(Other.find('%'), 1, std::to_string(Id));
    Db.Exec(Other);
    const std::string Memos = MemoCount();
    EXPECT_EQ(SaveFailure(), C.Expected);
    EXPECT_TRUE(Logic.DataModified());
    EXPECT_EQ(Logic.UpdateCounter(), 0);
    EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList WHERE Subject = 'mine'"), "0");
    EXPECT_EQ(MemoCount(), Memos);
    for (const std::string& MemoId : Db.Column("SELECT Id FROM Memos"))
      EXPECT_THAT(Db.MemoText(MemoId), ::testing::Not(HasSubstr("my text")));
  }
}

TEST_F(DetailLogic, LoadingATaskDeletedMeanwhileTellsAndShowsANewTask) {
  Logic.SetSubject("gone soon");
  const std::int32_t Id = Logic.DataSave();
  Db.Exec("DELETE FROM TaskList WHERE Id = " + std::to_string(Id));
  EXPECT_FALSE(Logic.DataLoad(Id));
  EXPECT_THAT(Prompts.Log, Contains("information The record was deleted by another user."));
  EXPECT_EQ(Logic.TaskListId(), 0);
  EXPECT_EQ(Logic.View().Subject, "");
  // A task whose author row is gone is not found either.
  Logic.SetSubject("orphan");
  const std::int32_t Orphan = Logic.DataSave();
  Db.Exec("UPDATE TaskList SET Author_Id = 99 WHERE Id = " + std::to_string(Orphan));
  EXPECT_FALSE(Logic.DataLoad(Orphan));
}

TEST_F(DetailLogic, ATaskWithoutDescriptionRowShowsNoOtherTextAndGetsOneWhenWritten) {
  Type(Description, "other task's text");
  const std::int32_t Other = Logic.DataSave();
  ASSERT_TRUE(Logic.DataLoad(Other));
  Db.Exec(
      "INSERT INTO TaskList(UpdateCounter, Subject, Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, "
      "Responsible_Id, State_Id) VALUES (0, 'bare', 1, 0, 1, 1, 1, 1, 1)");
  const std::int32_t Bare = std::stoi(Db.Value("SELECT Id FROM TaskList WHERE Subject = 'bare'"));
  ASSERT_TRUE(Logic.DataLoad(Bare));
  EXPECT_EQ(Shown(Description), "");
  EXPECT_EQ(Logic.MemoId(), 0);

  Type(Description, "now written");
  Logic.DataSave();
  const std::string MemoId = Task(Bare, "Memo_Id");
  EXPECT_NE(MemoId, "0");
  EXPECT_EQ(Db.MemoText(MemoId), "now written");

  // A delete of a task without a row leaves Memos alone.
  Db.Exec("UPDATE TaskList SET Memo_Id = 0 WHERE Id = " + std::to_string(Bare));
  ASSERT_TRUE(Logic.DataLoad(Bare));
  const std::string Memos = MemoCount();
  EXPECT_TRUE(Logic.DataDelete());
  EXPECT_EQ(MemoCount(), Memos);
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList WHERE Id = " + std::to_string(Bare)), "0");
  // A stored task's delete takes its row along.
  ASSERT_TRUE(Logic.DataLoad(Other));
  const std::string OtherMemo = Task(Other, "Memo_Id");
  EXPECT_TRUE(Logic.DataDelete());
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM Memos WHERE Id = " + OtherMemo), "0");
}

TEST_F(DetailLogic, CategoryTemplatesNoneNullAndZeroAndWhatIsStored) {
  // NULL and 0 mean no template and raise nothing.
  for (std::int32_t Plain : {TTaskDatabase::Bug, TTaskDatabase::Plain}) {
    Choose(Category, Plain);
    EXPECT_NO_THROW(Logic.CategoryChanged());
    EXPECT_TRUE(Description.IsEmpty());
  }
  Choose(Category, TTaskDatabase::Feature);
  Logic.CategoryChanged();
  EXPECT_EQ(Shown(Description), "A template: steps");
  // An unedited template gives way to none.
  for (std::int32_t Plain : {TTaskDatabase::Bug, TTaskDatabase::Secret}) {
    Choose(Category, TTaskDatabase::Feature);
    Logic.CategoryChanged();
    Choose(Category, Plain);
    Logic.CategoryChanged();
    EXPECT_TRUE(Description.IsEmpty()) << Plain;
  }
  // What the person sees is stored, edited or not.
  Choose(Category, TTaskDatabase::Feature);
  Logic.CategoryChanged();
  Logic.SetSubject("with template");
  const std::int32_t Id = Logic.DataSave();
  EXPECT_EQ(Db.MemoText(Task(Id, "Memo_Id")), "A template: steps");
  EXPECT_NE(Task(Id, "Memo_Id"), std::to_string(TTaskDatabase::TemplateMemo));
  // A stored task's text is not replaced.
  Choose(Category, TTaskDatabase::Bug);
  Logic.CategoryChanged();
  EXPECT_EQ(Shown(Description), "A template: steps");
}

TEST_F(DetailLogic, AClosingStateFinishesTheTaskOnlyWhenChosen) {
  TDetailDefaults Defaults;
  Defaults.StateItemId = TTaskDatabase::Done;
  Logic.SetDefaults(Defaults);
  Logic.DataNew(true);
  EXPECT_EQ(State.ItemId(), TTaskDatabase::Done);
  EXPECT_EQ(Logic.View().FinishedText, "-");
  Choose(State, TTaskDatabase::Done);
  Logic.StateChanged();
  const std::string Today = platform::DateToStr(platform::Date());
  EXPECT_THAT(Logic.View().FinishedText, HasSubstr(Today));
  EXPECT_EQ(Logic.View().FinishedText.substr(0, 1), " ");
  const std::int32_t Id = Logic.DataSave();
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList WHERE Finished = '" + Today + "'"), "1");
  Choose(State, TTaskDatabase::Open);
  Logic.StateChanged();
  EXPECT_EQ(Logic.View().FinishedText, "-");
  Logic.DataSave();
  EXPECT_EQ(Task(Id, "Finished"), "NULL");
  // Delete of a new task only resets.
  Logic.DataNew(false);
  Logic.SetSubject("never saved");
  EXPECT_FALSE(Logic.DataDelete());
  EXPECT_EQ(Logic.View().Subject, "");
}

// How many wait cursors are shown at a time.
struct TCountingWait : gui::TWaitCursor {
  void Show() override { ++Shown; }
  void Restore() override { --Shown; }
  int Shown = 0;
};

// The description, which notes whether a wait cursor was shown when it was read, and can fail.
struct TDescriptionWatchingWait : gui::TMemoDocument {
  explicit TDescriptionWatchingWait(const TCountingWait& Wait) : FWait(Wait) {}
  void Load(std::uint32_t Id, std::uint32_t UpdateCounter) override {
    ShownAtLoad.push_back(FWait.Shown);
    if (Fail) throw platform::Exception("read failed");
    TMemoDocument::Load(Id, UpdateCounter);
  }
  std::vector<int> ShownAtLoad;
  bool Fail = false;

private:
  const TCountingWait& FWait;
};

// A long description takes a while: the wait cursor is shown while a task
// and its description load, and put back after, also when the load fails.
TEST_F(DetailLogic, TheWaitCursorIsShownWhileATaskLoadsAndPutBackAfter) {
  Type(Description, "a long text");
  const std::int32_t Id = Logic.DataSave();
  TCountingWait Wait;
  TDescriptionWatchingWait Watched(Wait);
  TDetailLogic Other("Db", {Client, Category, Priority, Parts.Responsible, State, Watched, Prompts, Wait}, Parts.Form);
  Other.DataNew(false);

  ASSERT_TRUE(Other.DataLoad(Id));
  EXPECT_EQ(Watched.PlainText(), "a long text");
  EXPECT_EQ(Watched.ShownAtLoad, std::vector<int>{1});
  EXPECT_EQ(Wait.Shown, 0);

  Watched.Fail = true;
  Other.DataNew(false);
  EXPECT_ANY_THROW(Other.DataLoad(Id));
  EXPECT_EQ(Watched.ShownAtLoad, (std::vector<int>{1, 1}));
  EXPECT_EQ(Wait.Shown, 0);
}

}  // namespace
