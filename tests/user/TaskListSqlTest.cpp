// The task list's query, its ORDER BY from the grid's first four columns,
// and the WHERE of the three views with the all-tasks view's filters.
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "user/sql/TaskListSql.h"

using namespace kemu;

namespace {

// Only the first four fields count; Category, Priority and State sort by their lookup's Extension
// column, and any other name, including a case variant, passes through unchanged.
TEST(TaskListSql, OrderByTheFirstFourColumnsKeys) {
  struct Case {
    std::vector<std::string> Fields;
    std::string Expected;
  } Cases[] = {
      {DefaultColumnFields(), "Client ASC, Categories.Extension ASC, Priorities.Extension ASC, Responsible ASC"},
      {{"Subject", "Client", "Category", "Priority", "State"},
       "Subject ASC, Client ASC, Categories.Extension ASC, Priorities.Extension ASC"},
      {{"State", "Author", "Registered", "Finished"}, "States.Extension ASC, Author ASC, Registered ASC, Finished ASC"},
      // Exact names only.
      {{"category", "STATE"}, "category ASC, STATE ASC"},
      {{"TargetDate"}, "TargetDate ASC"},
  };
  for (const Case& C : Cases) EXPECT_EQ(OrderByClause(C.Fields), C.Expected);
}

TEST(TaskListSql, TheListQueryHoldsTheWhereAsOneLine) {
  const std::vector<std::string> Sql = TaskListSql("WHERE X\r\n AND Y", DefaultColumnFields());
  ASSERT_EQ(Sql.size(), 17u);
  EXPECT_EQ(Sql[0], "SELECT");
  EXPECT_EQ(Sql[1], " TaskList.Id, TaskList.Registered, TaskList.TargetDate, TaskList.Finished, TaskList.Subject, ");
  EXPECT_EQ(Sql[7], " States.State, States.Extension AS StateExt");
  EXPECT_EQ(Sql[8], "FROM TaskList");
  EXPECT_EQ(Sql[12], " INNER JOIN Users AS Users_Responsible ON (TaskList.Responsible_Id = Users_Responsible.Id)");
  EXPECT_EQ(Sql[14], " INNER JOIN States ON (TaskList.State_Id = States.Id)");
  // The WHERE's embedded CR LF stays inside its one line instead of splitting it.
  EXPECT_EQ(Sql[15], "WHERE X\r\n AND Y");
  EXPECT_EQ(Sql[16], "ORDER BY Client ASC, Categories.Extension ASC, Priorities.Extension ASC, Responsible ASC");
  EXPECT_EQ(TaskListSql("", DefaultColumnFields())[15], "");
}

TEST(TaskListSql, WhereOfOwnAndUnassignedTasks) {
  // Both are compared as exact text, spacing and CR LF included; the unassigned view also lets the
  // author see a task in a private category.
  EXPECT_EQ(OwnTasksWhere(5), "WHERE (TaskList.Finished = NULL)\r\n AND (TaskList.Responsible_Id = 5)");
  EXPECT_EQ(UnassignedTasksWhere(5),
            "WHERE (TaskList.Finished = NULL)\r\n AND (TaskList.Responsible_Id = 0)\r\n"
            " AND ((Categories.Private = 0)\r\n OR   (TaskList.Author_Id = 5))\r\n");
}

TEST(TaskListSql, AllTasksFilters) {
  // Every all-tasks WHERE for user 5 starts with this visibility test; each case adds only its
  // tail.
  const std::string Head =
      "WHERE ((Categories.Private = 0)\r\n OR (TaskList.Author_Id = 5)\r\n OR (TaskList.Responsible_Id = 5))\r\n";
  const TFilterItem Star;
  // To carries a fraction of a day, yet the clause shows only its date, 09.12.2026.
  const platform::TDateTime From = platform::EncodeDate(2010, 1, 1), To = platform::EncodeDate(2026, 12, 9) + 0.4;
  auto Filter = [](std::string Subject, int Condition, TFilterItem State = {}) {
    TAllTasksFilter F;
    F.Subject = std::move(Subject);
    F.Condition = Condition;
    F.State = State;
    return F;
  };
  TAllTasksFilter Lookups = Filter("", scAll);
  // The first member of an item becomes the id in the clause: Client {4, 1} yields Client_Id = 4
  // and Responsible {0, 0} yields Responsible_Id = 0, while a default item, as for Category, adds
  // no clause.
  Lookups.Client = {4, 1};
  Lookups.Category = Star;
  Lookups.Priority = {6, 0};
  Lookups.Responsible = {0, 0};
  TAllTasksFilter ChosenState = Filter("", scClosed, {9, 100001});
  ChosenState.From = From;
  ChosenState.To = To;
  TAllTasksFilter Closed = Filter("", scClosed);
  Closed.From = From;
  Closed.To = To;
  struct Case {
    TAllTasksFilter Filter;
    std::string Tail, Subject;
  } Cases[] = {
      {Filter("", scAll), "", ""},
      {Filter("*", scOpen), " AND (StateExt < 100000)\r\n", "*"},
      {Filter("Ab\"c\"", scAll), " AND (TaskList.Subject LIKE \"Abc%\")\r\n", "Abc"},
      {Filter("it's: x", scAll), " AND (TaskList.Subject LIKE \"it's: x%\")\r\n", "it's: x"},
      {Filter("50%_a\\", scAll), " AND (TaskList.Subject LIKE \"50\\%\\_a\\\\%\" ESCAPE \"\\\")\r\n", "50%_a\\"},
      {Lookups,
       " AND (TaskList.Client_Id = 4)\r\n AND (TaskList.Priority_Id = 6)\r\n AND (TaskList.Responsible_Id = 0)\r\n",
       ""},
      // A chosen state overrides the condition and its period.
      {ChosenState, " AND (TaskList.State_Id = 9)\r\n", ""},
      {Closed,
       " AND (StateExt > 99999)\r\n AND (TaskList.Finished >= '01.01.2010')\r\n"
       " AND (TaskList.Finished <= '09.12.2026')\r\n",
       ""},
  };
  for (const Case& C : Cases) {
    // Subject holds the typed text with double quotes removed and wildcards left as typed, so
    // "Ab\"c\"" gives "Abc", while the LIKE pattern escapes %, _ and \, adds ESCAPE only then, and
    // appends %.
    const TAllTasksWhere W = AllTasksWhere(5, C.Filter);
    EXPECT_EQ(W.Where, Head + C.Tail);
    EXPECT_EQ(W.Subject, C.Subject);
  }
}

}  // namespace
