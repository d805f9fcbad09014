// The task list's query with each view's WHERE run on a fresh task
// database: which tasks each view lists, and that the subject filter takes
// what a person types (quotes, ':', '%', '_') as text.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/LostLookups.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/DateTime.h"
#include "tests/user/TaskDatabase.h"
#include "user/sql/QueryText.h"
#include "user/sql/SqlText.h"
#include "user/sql/TaskListSql.h"

using namespace kemu;
using namespace kemu::testing;
using Subjects = std::vector<std::string>;

namespace {

class TaskListQuery : public ::testing::Test {
protected:
  void SetUp() override {
    // Subject, author, responsible, category, state, finished.
    struct Row {
      const char* Subject;
      int Author, Responsible, Category, State;
      const char* Finished;
    } Rows[] = {
        {"anna open", 2, 1, TTaskDatabase::Bug, 1, ""},
        {"anna done", 2, 1, TTaskDatabase::Bug, 2, "05.05.2015"},
        {"free public", 2, 0, TTaskDatabase::Bug, 1, ""},
        {"free secret of ben", 2, 0, TTaskDatabase::Secret, 1, ""},
        {"free secret of anna", 1, 0, TTaskDatabase::Secret, 1, ""},
        {"ben's: 100% \"x\"", 2, 2, TTaskDatabase::Bug, 1, ""},
        {"ben's: 100_ y", 2, 2, TTaskDatabase::Bug, 1, ""},
        {"ben's secret", 2, 2, TTaskDatabase::Secret, 2, "01.01.2009"},
        // What a Greek subject became when it was stored before its
        // characters were refused.
        {"???? b", 2, 2, TTaskDatabase::Bug, 1, ""},
    };
    for (const Row& R : Rows)
      Db.Exec(
          "INSERT INTO TaskList(UpdateCounter, Registered, Finished, Subject, Author_Id, Memo_Id, Client_Id, "
          "Category_Id, Priority_Id, Responsible_Id, State_Id) VALUES (0, '01.02.2020', " +
          QuotedStr(R.Finished) + ", " + QuotedStr(R.Subject) + ", " + std::to_string(R.Author) + ", 0, 1, " +
          std::to_string(R.Category) + ", 1, " + std::to_string(R.Responsible) + ", " + std::to_string(R.State) + ")");
  }

  Subjects List(const std::string& Where) {
    qxl::TQXLQuery Query;
    Query.SetDatabaseName("Db");
    SetQueryLines(Query, TaskListSql(Where, DefaultColumnFields()));
    Query.SetRequestLive(true);
    Query.Open();
    Subjects Found;
    for (Query.First(); !Query.Eof(); Query.Next()) Found.push_back(Query.FieldByName("Subject").AsString());
    std::sort(Found.begin(), Found.end());
    return Found;
  }
  Subjects AllWith(const std::string& Subject, int Condition = scAll, std::int32_t Me = TTaskDatabase::Anna) {
    TAllTasksFilter Filter;
    Filter.Subject = Subject;
    Filter.Condition = Condition;
    Filter.From = platform::EncodeDate(2010, 1, 1);
    Filter.To = platform::Date();
    return List(AllTasksWhere(Me, Filter).Where);
  }
  // What each view lists for each user of the seed, and for one the tasks
  // do not name.
  std::vector<Subjects> EveryView() {
    std::vector<Subjects> Views;
    for (const std::int32_t Me : {TTaskDatabase::Anna, TTaskDatabase::Ben, 7}) {
      Views.push_back(List(OwnTasksWhere(Me)));
      Views.push_back(List(UnassignedTasksWhere(Me)));
      for (const int Condition : {scAll, scOpen, scClosed}) Views.push_back(AllWith("", Condition, Me));
    }
    return Views;
  }

  TTaskDatabase Db;
};

TEST_F(TaskListQuery, EachViewListsItsTasks) {
  EXPECT_EQ(List(OwnTasksWhere(TTaskDatabase::Anna)), (Subjects{"anna open"}));
  EXPECT_EQ(List(UnassignedTasksWhere(TTaskDatabase::Anna)), (Subjects{"free public", "free secret of anna"}));
  EXPECT_EQ(List(UnassignedTasksWhere(TTaskDatabase::Ben)), (Subjects{"free public", "free secret of ben"}));
  EXPECT_EQ(AllWith("*"), (Subjects{"???? b", "anna done", "anna open", "ben's: 100% \"x\"", "ben's: 100_ y",
                                    "free public", "free secret of anna"}));
  EXPECT_EQ(AllWith("", scOpen), (Subjects{"???? b", "anna open", "ben's: 100% \"x\"", "ben's: 100_ y", "free public",
                                           "free secret of anna"}));
  // Closed within 2010 to today: the 2009 one is out (and private to ben anyway).
  EXPECT_EQ(AllWith("", scClosed), (Subjects{"anna done"}));
}

// A repair that could not read a lookup's page leaves its rows out and keeps
// the tasks; the list's inner joins then drop every task that names one. The
// rows put back under the lost numbers give each view its tasks back: the
// users, the clients, a private category, a priority and the closing state
// were lost here (a category put back is private, as this one was).
TEST_F(TaskListQuery, TasksWhoseLookupRowsWereLostAreInTheirViewsAgainOnceTheRowsArePutBack) {
  const std::vector<Subjects> Before = EveryView();
  ASSERT_EQ(Before[0], (Subjects{"anna open"}));
  for (const char* Lost : {"DELETE FROM Users", "DELETE FROM Clients", "DELETE FROM Categories WHERE Id = 3",
                           "DELETE FROM Priorities WHERE Id = 1", "DELETE FROM States WHERE Id = 2"})
    Db.Exec(Lost);
  EXPECT_EQ(List(OwnTasksWhere(TTaskDatabase::Anna)), Subjects{}) << "the inner joins drop them";
  const TLostLookups PutBack = PutBackLostLookups(Db.Database(), nullptr);
  EXPECT_EQ(PutBack.TasksKept, 9);
  EXPECT_EQ(EveryView(), Before);
  // The closing state put back still closes: its tasks are all finished.
  EXPECT_EQ(Db.Value("SELECT Extension FROM States WHERE Id = 2"), "100000");
  EXPECT_EQ(Db.Value("SELECT State FROM States WHERE Id = 2"), "(lost in the repair: state 2)");
}

TEST_F(TaskListQuery, TheSubjectFilterTakesTypedTextLiterally) {
  struct Case {
    std::string Typed;
    Subjects Expected;
  } Cases[] = {
      {"anna", {"anna done", "anna open"}},
      {"ben's: 100", {"ben's: 100% \"x\"", "ben's: 100_ y"}},
      {"ben's: 100%", {"ben's: 100% \"x\""}},
      {"ben's: 100_", {"ben's: 100_ y"}},
      // Double quotes are dropped from the filter.
      {"\"ben\"'s", {"ben's: 100% \"x\"", "ben's: 100_ y"}},
      {"%", {}},
      {"_nna", {}},
      // Characters the code page lacks match no stored subject, not the '?'
      // they would become.
      {"\u039a\u03b1\u03bb\u03b7", {}},
      {"?", {"???? b"}},
  };
  for (const Case& C : Cases) EXPECT_EQ(AllWith(C.Typed), C.Expected) << C.Typed;
}

}  // namespace
