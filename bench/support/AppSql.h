#pragma once
// The SQL texts the user program sends for its task list, its task editor and
// its memo store, copied line for line from the program's own functions
// (user/sql/TaskListSql, user/sql/TaskSql, user/sql/SqlText, gui/memo/MemoStore): the
// program's library needs Qt, which the benchmarks do not link. A change
// there belongs here too, so that the benchmark keeps measuring what the
// program runs.
// Thread rule: pure functions, any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/DateTimeText.h"

namespace qxl::appsql {

inline std::string Num(std::int32_t Value) { return std::to_string(Value); }

inline std::string QuotedStr(std::string_view Text) {
  std::string Out = "'";
  for (const char Ch : Text) {
    if (Ch == '\'') Out += '\'';
    Out += Ch;
  }
  return Out + "'";
}

inline std::string DateSqlText(platform::TDateTime Value, bool Set) {
  return Set ? platform::DateToStr(Value) : std::string();
}

inline std::string FinishedSqlText(platform::TDateTime Finished) { return DateSqlText(Finished, Finished > 0); }

// ---- The task list: its query over the task table and six lookups, with the
// grid's default sort (Client, Category, Priority, Responsible).

inline std::vector<std::string> TaskListSql(const std::string& WhereClause) {
  return {"SELECT",
          " TaskList.Id, TaskList.Registered, TaskList.TargetDate, TaskList.Finished, TaskList.Subject, ",
          " Clients.Client, ",
          " Categories.Category, Categories.Private, Categories.Extension,",
          " Priorities.Priority, Priorities.Extension AS PriorityExt,",
          " Users_Responsible.Name AS Responsible, ",
          " Users_Author.Name AS Author, ",
          " States.State, States.Extension AS StateExt",
          "FROM TaskList",
          " INNER JOIN Clients ON (TaskList.Client_Id = Clients.Id)",
          " INNER JOIN Categories ON (TaskList.Category_Id = Categories.Id)",
          " INNER JOIN Priorities ON (TaskList.Priority_Id = Priorities.Id)",
          " INNER JOIN Users AS Users_Responsible ON (TaskList.Responsible_Id = Users_Responsible.Id)",
          " INNER JOIN Users AS Users_Author ON (TaskList.Author_Id = Users_Author.Id)",
          " INNER JOIN States ON (TaskList.State_Id = States.Id)",
          WhereClause,
          "ORDER BY Client ASC, Categories.Extension ASC, Priorities.Extension ASC, Responsible ASC"};
}

inline std::string OwnTasksWhere(std::int32_t Me) {
  return std::string("WHERE (TaskList.Finished = NULL)") + "\r\n" + " AND (TaskList.Responsible_Id = " + Num(Me) + ")";
}

inline std::string UnassignedTasksWhere(std::int32_t Me) {
  std::string Where;
  for (const std::string& Line :
       {std::string("WHERE (TaskList.Finished = NULL)"), " AND (TaskList.Responsible_Id = " + Num(0) + ")",
        " AND ((Categories.Private = " + Num(0) + ")", " OR   (TaskList.Author_Id = " + Num(Me) + "))"})
    Where += Line + "\r\n";
  return Where;
}

// The all-tasks view with a subject typed in its filter box (no wildcards)
// and the condition "open".
inline std::string AllTasksSubjectWhere(std::int32_t Me, const std::string& Subject) {
  std::string Where;
  for (const std::string& Line :
       {"WHERE ((Categories.Private = " + Num(0) + ")", " OR (TaskList.Author_Id = " + Num(Me) + ")",
        " OR (TaskList.Responsible_Id = " + Num(Me) + "))", " AND (TaskList.Subject LIKE \"" + Subject + "%\")",
        " AND (StateExt < " + Num(100000) + ")"})
    Where += Line + "\r\n";
  return Where;
}

// ---- The task editor.

struct TTaskValues {
  std::int32_t UpdateCounter = 0;
  platform::TDateTime Registered = 0;
  platform::TDateTime TargetDate = 0;
  bool TargetDateSet = false;
  platform::TDateTime Finished = 0;  // 0: not finished
  std::string Subject;
  std::int32_t AuthorId = 0, MemoId = 0, ClientId = 0, CategoryId = 0, PriorityId = 0, ResponsibleId = 0,
               StateId = 0;
};

inline std::vector<std::string> LoadTaskSql(std::int32_t TaskId) {
  return {"SELECT TaskList.*, Users.Name", "FROM TaskList", "INNER JOIN Users ON (TaskList.Author_Id = Users.Id)",
          "WHERE TaskList.Id = " + Num(TaskId)};
}

inline std::vector<std::string> UpdateCounterSql(std::int32_t TaskId) {
  return {"SELECT UpdateCounter", "FROM TaskList", "WHERE TaskList.Id = " + Num(TaskId)};
}

inline std::vector<std::string> InsertTaskSql(const TTaskValues& T) {
  return {"INSERT INTO TaskList(UpdateCounter,Registered,RegisteredSet,TargetDate,TargetDateSet,Finished,Subject, "
          "Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id)",
          "VALUES (" + Num(T.UpdateCounter) + "," + QuotedStr(DateSqlText(T.Registered, true)) + ",1," +
              QuotedStr(DateSqlText(T.TargetDate, T.TargetDateSet)) + "," + Num(T.TargetDateSet ? 1 : 0) + "," +
              QuotedStr(FinishedSqlText(T.Finished)) + "," + QuotedStr(T.Subject) + "," + Num(T.AuthorId) + "," +
              Num(T.MemoId) + "," + Num(T.ClientId) + "," + Num(T.CategoryId) + "," + Num(T.PriorityId) + "," +
              Num(T.ResponsibleId) + "," + Num(T.StateId) + ")"};
}

inline std::string LastTaskIdSql() { return "SELECT LastAutoinc(TaskList, Id) AS LastId FROM TaskList"; }

// An update that changes no lookup: the editor's save of a task whose
// choices stayed.
inline std::vector<std::string> UpdateTaskSql(std::int32_t TaskId, std::int32_t ExpectedCounter,
                                              const TTaskValues& V) {
  return {"UPDATE TaskList SET",
          "UpdateCounter = " + Num(V.UpdateCounter),
          ",Registered = " + QuotedStr(DateSqlText(V.Registered, true)),
          ",TargetDate = " + QuotedStr(DateSqlText(V.TargetDate, V.TargetDateSet)),
          ",TargetDateSet = " + Num(V.TargetDateSet ? 1 : 0),
          ",Finished = " + QuotedStr(FinishedSqlText(V.Finished)),
          ",Subject = " + QuotedStr(V.Subject),
          "WHERE Id = " + Num(TaskId) + " AND UpdateCounter = " + Num(ExpectedCounter)};
}

inline std::vector<std::string> DeleteTaskSql(std::int32_t TaskId, std::int32_t MemoId) {
  if (MemoId == 0) return {"DELETE FROM TaskList WHERE Id = " + Num(TaskId)};
  return {"DELETE FROM TaskList WHERE Id = " + Num(TaskId) + ";", "DELETE FROM Memos WHERE Id = " + Num(MemoId)};
}

// ---- The memo store.

inline std::string MemoRowSql(std::int32_t Id) { return "SELECT * FROM Memos WHERE Id = " + Num(Id); }
inline std::string InsertMemoSql() { return "INSERT INTO Memos(Text) VALUES(NULL)"; }
inline std::string LastMemoIdSql() { return "SELECT LastAutoinc(Memos, Id) AS LastId FROM Memos"; }

}  // namespace qxl::appsql
