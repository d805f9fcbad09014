#pragma once
// KEMU's task list as far as its lookups go: the FROM clause of its list,
// whose six inner joins drop a task whose client, category, priority, state
// or users a table lacks.
namespace manager::testing {

inline constexpr const char* ListedTasksSql =
    "SELECT TaskList.Id FROM TaskList"
    " INNER JOIN Clients ON (TaskList.Client_Id = Clients.Id)"
    " INNER JOIN Categories ON (TaskList.Category_Id = Categories.Id)"
    " INNER JOIN Priorities ON (TaskList.Priority_Id = Priorities.Id)"
    " INNER JOIN Users AS Users_Responsible ON (TaskList.Responsible_Id = Users_Responsible.Id)"
    " INNER JOIN Users AS Users_Author ON (TaskList.Author_Id = Users_Author.Id)"
    " INNER JOIN States ON (TaskList.State_Id = States.Id)";

}  // namespace manager::testing
