/*
 * Assembles the task list SELECT from a fixed column list, the shared FROM lines, a view's WHERE
 * and an ORDER BY taken from the grid's column order. Each view's WHERE is one string whose lines
 * are joined by CRLF. The all-tasks view starts from the visibility rule and adds one line per
 * filter frame whose item is not "*", then one state condition. A grid layout counts as the task
 * list's only when it holds exactly the ten default fields.
 */
#include "user/sql/TaskListSql.h"

#include <algorithm>

#include "Common/StoredText.h"
#include "Common/TaskSchema.h"
#include "user/sql/SqlText.h"

namespace kemu {

namespace {

// Joins the lines inside one WHERE string.
const char* const LineBreak = "\r\n";

std::string Num(std::int32_t Value) { return std::to_string(Value); }

// A subject prefix as a double-quoted LIKE pattern. The wildcards a person
// may type ('%', '_') stand for themselves: only then the pattern names an
// escape character, so that the plain case keeps its simple form.
std::string SubjectCondition(const std::string& Subject) {
  // No stored subject holds a character the code page lacks; the same text
  // made 8-bit would match the '?' that stands for such characters.
  if (!UnstorableCharacters(Subject).empty()) return " AND (1 = 0)";
  const bool HasWildcards = Subject.find_first_of("%_") != std::string::npos;
  // AllTasksWhere removes double quotes before calling this, so the subject cannot end the
  // double-quoted literal. Example: "Call" gives LIKE "Call%".
  if (!HasWildcards) return " AND (TaskList.Subject LIKE \"" + Subject + "%\")";
  std::string Pattern;
  for (const char Ch : Subject) {
    // Example: 50%_ becomes 50\%\_, and a typed backslash is doubled because it is now the escape
    // character.
    if (Ch == '%' || Ch == '_' || Ch == '\\') Pattern += '\\';
    Pattern += Ch;
  }
  return " AND (TaskList.Subject LIKE \"" + Pattern + "%\" ESCAPE \"\\\")";
}

}  // namespace

const std::vector<std::string>& DefaultColumnFields() {
  static const std::vector<std::string> Fields = {"Client", "Category", "Priority",   "Responsible", "Author",
                                                  "State",  "Subject",  "Registered", "TargetDate",  "Finished"};
  return Fields;
}

bool IsTaskListLayout(const std::vector<std::string>& Fields) {
  // Comparing sorted copies ignores order but not duplicates: Client twice and no Finished does
  // not match.
  std::vector<std::string> Sorted = Fields, Known = DefaultColumnFields();
  std::sort(Sorted.begin(), Sorted.end());
  std::sort(Known.begin(), Known.end());
  return Sorted == Known;
}

std::string SortKey(const std::string& Field) {
  // Lookup columns sort by their extension, not by their caption text.
  if (Field == "Category") return "Categories.Extension";
  if (Field == "Priority") return "Priorities.Extension";
  if (Field == "State") return "States.Extension";
  return Field;
}

std::string OrderByClause(const std::vector<std::string>& Fields) {
  std::string Clause;
  // Example: Client, Subject, State, Priority, Author gives "Client ASC, Subject ASC,
  // States.Extension ASC, Priorities.Extension ASC".
  const std::size_t Count = std::min<std::size_t>(Fields.size(), 4);
  for (std::size_t i = 0; i < Count; ++i)
    Clause = i == 0 ? SortKey(Fields[i]) + " ASC" : Clause + ", " + SortKey(Fields[i]) + " ASC";
  return Clause;
}

std::vector<std::string> TaskListSql(const std::string& WhereClause, const std::vector<std::string>& Fields) {
  std::vector<std::string> Lines = {
      "SELECT",
      " TaskList.Id, TaskList.Registered, TaskList.TargetDate, TaskList.Finished, TaskList.Subject, ",
      " Clients.Client, ",
      " Categories.Category, Categories.Private, Categories.Extension,",
      " Priorities.Priority, Priorities.Extension AS PriorityExt,",
      " Users_Responsible.Name AS Responsible, ",
      " Users_Author.Name AS Author, ",
      " States.State, States.Extension AS StateExt"};
  // The shared FROM and join lines sit between the column list and the view's WHERE.
  const std::vector<std::string>& From = TaskListFromLines();
  Lines.insert(Lines.end(), From.begin(), From.end());
  Lines.push_back(WhereClause);
  Lines.push_back("ORDER BY " + OrderByClause(Fields));
  return Lines;
}

std::string OwnTasksWhere(std::int32_t Me) {
  return std::string("WHERE (TaskList.Finished = NULL)") + LineBreak + " AND (TaskList.Responsible_Id = " + Num(Me) +
         ")";
}

std::string UnassignedTasksWhere(std::int32_t Me) {
  std::string Where;
  // Unfinished, responsible id 0, and either a public category or authored by Me. Every line ends
  // with CRLF, unlike in OwnTasksWhere.
  for (const std::string& Line :
       {std::string("WHERE (TaskList.Finished = NULL)"), " AND (TaskList.Responsible_Id = " + Num(0) + ")",
        " AND ((Categories.Private = " + Num(0) + ")", " OR   (TaskList.Author_Id = " + Num(Me) + "))"})
    Where += Line + LineBreak;
  return Where;
}

TAllTasksWhere AllTasksWhere(std::int32_t Me, const TAllTasksFilter& F) {
  // Every all-tasks query keeps this visibility rule: a public category, or a task authored by or
  // assigned to Me.
  std::vector<std::string> Lines = {"WHERE ((Categories.Private = " + Num(0) + ")",
                                    " OR (TaskList.Author_Id = " + Num(Me) + ")",
                                    " OR (TaskList.Responsible_Id = " + Num(Me) + "))"};
  TAllTasksWhere Result;
  Result.Subject = F.Subject;
  // An empty subject or "*" adds no subject line.
  if (!F.Subject.empty() && F.Subject != "*") {
    // Quotes are stripped because the pattern sits in a double-quoted literal. The caller gets the
    // stripped text back.
    std::erase(Result.Subject, '"');
    Lines.push_back(SubjectCondition(Result.Subject));
  }
  const std::pair<const char*, const TFilterItem*> Frames[] = {{" AND (TaskList.Client_Id = ", &F.Client},
                                                               {" AND (TaskList.Category_Id = ", &F.Category},
                                                               {" AND (TaskList.Priority_Id = ", &F.Priority},
                                                               {" AND (TaskList.Responsible_Id = ", &F.Responsible}};
  // A frame adds its id only when its item's extension is 0 or more. The "*" item's -1 skips it.
  for (const auto& [Text, Item] : Frames)
    if (Item->Extension >= 0) Lines.push_back(Text + Num(Item->Id) + ")");
  // A chosen state overrides the condition box. Open means StateExt below 100000. Closed means
  // 100000 or more, with Finished within From..To inclusive. scAll adds nothing.
  if (F.State.Extension >= 0) {
    Lines.push_back(" AND (TaskList.State_Id = " + Num(F.State.Id) + ")");
  } else if (F.Condition == scOpen) {
    Lines.push_back(" AND (StateExt < " + Num(100000) + ")");
  } else if (F.Condition == scClosed) {
    Lines.push_back(" AND (StateExt > " + Num(99999) + ")");
    Lines.push_back(" AND (TaskList.Finished >= " + QuotedStr(DateSqlText(F.From, true)) + ")");
    Lines.push_back(" AND (TaskList.Finished <= " + QuotedStr(DateSqlText(F.To, true)) + ")");
  }
  // Each line gets CRLF, so the WHERE ends with one.
  for (const std::string& Line : Lines) Result.Where += Line + LineBreak;
  return Result;
}

}  // namespace kemu
