// The task editor's SQL texts, line by line, and how values go into them:
// quotes doubled, dates in the fixed short date, unset dates as '', the
// update bound to the counter it expects.
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "user/sql/SqlText.h"
#include "user/sql/TaskSql.h"

using namespace kemu;
using Lines = std::vector<std::string>;

namespace {

// The values shared by the insert and update tests: a registration time of 0.75 into the day,
// which the expected texts drop to the date alone, a target date marked as set, and a subject with
// a single quote, colon, percent sign and double quotes, of which only the single quote is
// doubled.
TTaskValues Task() {
  TTaskValues T;
  T.UpdateCounter = 0;
  T.Registered = platform::EncodeDate(2026, 12, 9) + 0.75;
  T.TargetDate = platform::EncodeDate(2027, 1, 2);
  T.TargetDateSet = true;
  T.Subject = "O'Neil: 100% \"done\"";
  T.AuthorId = 3;
  T.MemoId = 17;
  T.ClientId = 4;
  T.CategoryId = 5;
  T.PriorityId = 6;
  T.ResponsibleId = 7;
  T.StateId = 8;
  return T;
}

using O = std::optional<std::int32_t>;
// An empty optional leaves that lookup out of the update; the arguments go in the order client,
// category, priority, responsible, state, memo, which is also the order of the update's extra
// lines.
TTaskChanges Changes(O Client, O Category, O Priority, O Responsible, O State, O Memo) {
  TTaskChanges C;
  C.ClientId = Client;
  C.CategoryId = Category;
  C.PriorityId = Priority;
  C.ResponsibleId = Responsible;
  C.StateId = State;
  C.MemoId = Memo;
  return C;
}

// A quote inside a text is doubled, so two quotes become six with the outer pair. A date with its
// set flag false, or a finished value of 0 or below, becomes an empty text. A time of day such as
// 0.99 does not move the date.
TEST(SqlText, LiteralsOfTextsAndDates) {
  struct Case {
    std::string Got, Expected;
  } Cases[] = {
      {QuotedStr(""), "''"},
      {QuotedStr("it's"), "'it''s'"},
      {QuotedStr("''"), "''''''"},
      {QuotedStr("a\"b:c%_"), "'a\"b:c%_'"},
      {DateSqlText(platform::EncodeDate(2026, 12, 9) + 0.5, true), "09.12.2026"},
      {DateSqlText(platform::EncodeDate(2026, 12, 9), false), ""},
      {FinishedSqlText(0), ""},
      {FinishedSqlText(-1), ""},
      {FinishedSqlText(platform::EncodeDate(2010, 1, 1) + 0.99), "01.01.2010"},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Got, C.Expected);
}

TEST(TaskSql, LoadCheckLastIdAndTemplate) {
  EXPECT_EQ(LoadTaskSql(42), (Lines{"SELECT TaskList.*, Users.Name", "FROM TaskList",
                                    "INNER JOIN Users ON (TaskList.Author_Id = Users.Id)", "WHERE TaskList.Id = 42"}));
  EXPECT_EQ(UpdateCounterSql(7), (Lines{"SELECT UpdateCounter", "FROM TaskList", "WHERE TaskList.Id = 7"}));
  EXPECT_EQ(LastTaskIdSql(), "SELECT LastAutoinc(TaskList, Id) AS LastId FROM TaskList");
  EXPECT_EQ(TemplateSql(3), "SELECT Template_Id FROM Categories WHERE Id = 3");
}

// Finished is left unset in Task and comes out as ''. The second case shows an unset target date
// written as '' with flag 0, and an empty subject as ''.
TEST(TaskSql, InsertWritesEveryColumnInOrder) {
  EXPECT_EQ(InsertTaskSql(Task()),
            (Lines{"INSERT INTO TaskList(UpdateCounter,Registered,RegisteredSet,TargetDate,TargetDateSet,Finished,"
                   "Subject, Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id)",
                   "VALUES (0,'09.12.2026',1,'02.01.2027',1,'','O''Neil: 100% \"done\"',3,17,4,5,6,7,8)"}));
  TTaskValues Unset = Task();
  Unset.TargetDateSet = false;
  Unset.Finished = platform::EncodeDate(2026, 12, 10);
  Unset.Subject.clear();
  EXPECT_EQ(InsertTaskSql(Unset)[1], "VALUES (0,'09.12.2026',1,'',0,'10.12.2026','',3,17,4,5,6,7,8)");
}

// The lines up to Subject are the same in every case; a lookup is added only when its optional
// holds a value, and a held 0 is still written, as Responsible_Id = 0 shows.
TEST(TaskSql, UpdateNamesOnlyChangedLookupsAndTheExpectedCounter) {
  TTaskValues V = Task();
  V.UpdateCounter = 5;
  const Lines Fixed = {
      "UPDATE TaskList SET", "UpdateCounter = 5", ",Registered = '09.12.2026'",         ",TargetDate = '02.01.2027'",
      ",TargetDateSet = 1",  ",Finished = ''",    ",Subject = 'O''Neil: 100% \"done\"'"};
  struct Case {
    TTaskChanges Changes;
    Lines Extra;
  } Cases[] = {
      {Changes({}, {}, {}, {}, {}, {}), {}},
      {Changes({}, {}, 6, {}, {}, {}), {",Priority_Id = 6"}},
      {Changes(4, 5, 6, 0, 8, {}),
       {",Client_Id = 4", ",Category_Id = 5", ",Priority_Id = 6", ",Responsible_Id = 0", ",State_Id = 8"}},
      {Changes({}, {}, {}, {}, 8, 99), {",State_Id = 8", ",Memo_Id = 99"}},
  };
  for (const Case& C : Cases) {
    Lines Expected = Fixed;
    Expected.insert(Expected.end(), C.Extra.begin(), C.Extra.end());
    // The SET line carries V's counter 5, while WHERE uses the 4 passed as the expected counter,
    // so the update matches no row once another save has moved the counter on.
    Expected.push_back("WHERE Id = 12 AND UpdateCounter = 4");
    EXPECT_EQ(UpdateTaskSql(12, 4, V, C.Changes), Expected);
  }
}

TEST(TaskSql, DeleteLeavesMemosAloneWithoutADescriptionRow) {
  // A memo id of 0 means no description row, so only the task's delete is produced, without the
  // trailing semicolon.
  EXPECT_EQ(DeleteTaskSql(12, 30), (Lines{"DELETE FROM TaskList WHERE Id = 12;", "DELETE FROM Memos WHERE Id = 30"}));
  EXPECT_EQ(DeleteTaskSql(12, 0), (Lines{"DELETE FROM TaskList WHERE Id = 12"}));
}

}  // namespace
