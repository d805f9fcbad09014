/*
 * Builds the task editor's SQL as lines of text. Ids go in as decimal text, and subjects and dates
 * go in as quoted literals. The conflict check works in two steps: UpdateCounterSql reads the
 * stored counter, and UpdateTaskSql's WHERE names the counter that was loaded. LastTaskIdSql
 * selects LastAutoinc over TaskList's Id for the row an insert made.
 */
#include "user/sql/TaskSql.h"

#include "user/sql/SqlText.h"

namespace kemu {

namespace {

std::string Num(std::int32_t Value) { return std::to_string(Value); }

}  // namespace

std::vector<std::string> LoadTaskSql(std::int32_t TaskId) {
  // The join adds the author's name, Users.Name, beside every task column.
  return {"SELECT TaskList.*, Users.Name", "FROM TaskList", "INNER JOIN Users ON (TaskList.Author_Id = Users.Id)",
          "WHERE TaskList.Id = " + Num(TaskId)};
}

std::vector<std::string> UpdateCounterSql(std::int32_t TaskId) {
  return {"SELECT UpdateCounter", "FROM TaskList", "WHERE TaskList.Id = " + Num(TaskId)};
}

std::vector<std::string> InsertTaskSql(const TTaskValues& T) {
  // RegisteredSet is always written as 1. TargetDateSet follows the flag, and an unset target date
  // goes in as ''. Finished is '' when 0 or below.
  return {
      "INSERT INTO TaskList(UpdateCounter,Registered,RegisteredSet,TargetDate,TargetDateSet,Finished,Subject, "
      "Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id)",
      "VALUES (" + Num(T.UpdateCounter) + "," + QuotedStr(DateSqlText(T.Registered, true)) + ",1," +
          QuotedStr(DateSqlText(T.TargetDate, T.TargetDateSet)) + "," + Num(T.TargetDateSet ? 1 : 0) + "," +
          QuotedStr(FinishedSqlText(T.Finished)) + "," + QuotedStr(T.Subject) + "," + Num(T.AuthorId) + "," +
          Num(T.MemoId) + "," + Num(T.ClientId) + "," + Num(T.CategoryId) + "," + Num(T.PriorityId) + "," +
          Num(T.ResponsibleId) + "," + Num(T.StateId) + ")"};
}

std::string LastTaskIdSql() { return "SELECT LastAutoinc(TaskList, Id) AS LastId FROM TaskList"; }

std::vector<std::string> UpdateTaskSql(std::int32_t TaskId, std::int32_t ExpectedCounter, const TTaskValues& V,
                                       const TTaskChanges& C) {
  std::vector<std::string> Lines = {"UPDATE TaskList SET",
                                    "UpdateCounter = " + Num(V.UpdateCounter),
                                    ",Registered = " + QuotedStr(DateSqlText(V.Registered, true)),
                                    ",TargetDate = " + QuotedStr(DateSqlText(V.TargetDate, V.TargetDateSet)),
                                    ",TargetDateSet = " + Num(V.TargetDateSet ? 1 : 0),
                                    ",Finished = " + QuotedStr(FinishedSqlText(V.Finished)),
                                    ",Subject = " + QuotedStr(V.Subject)};
  // Only lookups holding a value are written; the others keep their stored ids.
  const std::pair<const char*, const std::optional<std::int32_t>*> Lookups[] = {
      {",Client_Id = ", &C.ClientId},           {",Category_Id = ", &C.CategoryId}, {",Priority_Id = ", &C.PriorityId},
      {",Responsible_Id = ", &C.ResponsibleId}, {",State_Id = ", &C.StateId},       {",Memo_Id = ", &C.MemoId}};
  for (const auto& [Text, Value] : Lookups)
    if (*Value) Lines.push_back(Text + Num(**Value));
  // With a stale ExpectedCounter no row matches and nothing is written.
  Lines.push_back("WHERE Id = " + Num(TaskId) + " AND UpdateCounter = " + Num(ExpectedCounter));
  return Lines;
}

std::vector<std::string> DeleteTaskSql(std::int32_t TaskId, std::int32_t MemoId) {
  // MemoId 0 means no description row, so only the task is deleted. Otherwise the first statement
  // ends with ';' so that both run as one text.
  if (MemoId == 0) return {"DELETE FROM TaskList WHERE Id = " + Num(TaskId)};
  return {"DELETE FROM TaskList WHERE Id = " + Num(TaskId) + ";", "DELETE FROM Memos WHERE Id = " + Num(MemoId)};
}

std::string TemplateSql(std::int32_t CategoryId) {
  return "SELECT Template_Id FROM Categories WHERE Id = " + Num(CategoryId);
}

std::string DescriptionSql(std::int32_t MemoId) { return "SELECT Text FROM Memos WHERE Id = " + Num(MemoId); }

}  // namespace kemu
