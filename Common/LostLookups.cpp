#include "Common/LostLookups.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "Common/TaskSqlWriter.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"

namespace kemu {

namespace {

// The widest text column of a lookup (Categories.Category and the others).
constexpr std::size_t LookupTextSize = 40;
// Users' Extension: above 1 may log on; 1 is offered as responsible only.
constexpr std::int32_t LogOnExtension = 1;
// Clients' Extension of a client offered for new tasks.
constexpr std::int32_t OfferedClientExtension = 1;
// States' Extension: a closing state from here on.
constexpr std::int32_t ClosingStateExtension = 100000;
// The step between open states put back: the last digit of a state's
// Extension is the task list's font style, which a state put back leaves
// plain.
constexpr std::int32_t OpenStateStep = 10;

// A lookup table, the word its rows' texts name it by, the column of its
// text, and the TaskList columns that name its rows.
struct TLookup {
  const char* Table;
  const char* Noun;
  const char* TextColumn;
  std::vector<const char*> TaskColumns;
};

const std::vector<TLookup>& Lookups() {
  static const std::vector<TLookup> List = {{"Clients", "client", "Client", {"Client_Id"}},
                                            {"Categories", "category", "Category", {"Category_Id"}},
                                            {"Priorities", "priority", "Priority", {"Priority_Id"}},
                                            {"States", "state", "State", {"State_Id"}},
                                            {"Users", "user", "Name", {"Responsible_Id", "Author_Id"}}};
  return List;
}

// A task as far as its lookups go: the ID each column names (none for NULL).
struct TTaskRefs {
  std::map<std::string, std::int32_t> Ids;
  bool Finished = false;
};

std::vector<TTaskRefs> ReadTasks(const std::string& DatabaseName) {
  qxl::TQXLQuery Query;
  Query.SetDatabaseName(DatabaseName);
  Query.SetSQL(
      {"SELECT Client_Id, Category_Id, Priority_Id, State_Id, Responsible_Id, Author_Id, Finished FROM "
       "TaskList"});
  Query.Open();
  std::vector<TTaskRefs> Tasks;
  for (; !Query.Eof(); Query.Next()) {
    TTaskRefs Task;
    for (const TLookup& Lookup : Lookups())
      for (const char* Column : Lookup.TaskColumns)
        if (const qxl::TField& Field = Query.FieldByName(Column); !Field.IsNull()) Task.Ids[Column] = Field.AsInteger();
    Task.Finished = !Query.FieldByName("Finished").IsNull();
    Tasks.push_back(std::move(Task));
  }
  return Tasks;
}

// The rows a lookup table holds: their IDs, and the highest rank (its
// Extension) among them, after which the rows put back are listed; of
// States, the highest rank of an open state too.
struct THeld {
  std::set<std::int32_t> Ids;
  std::int32_t LastRank = 0;
  std::int32_t LastOpenRank = 0;
};

THeld ReadHeld(const std::string& DatabaseName, const std::string& Table) {
  qxl::TQXLQuery Query;
  Query.SetDatabaseName(DatabaseName);
  Query.SetSQL({"SELECT Id, Extension FROM " + Table});
  Query.Open();
  THeld Held;
  for (; !Query.Eof(); Query.Next()) {
    if (const qxl::TField& Field = Query.FieldByName("Id"); !Field.IsNull()) Held.Ids.insert(Field.AsInteger());
    if (const qxl::TField& Field = Query.FieldByName("Extension"); !Field.IsNull()) {
      Held.LastRank = std::max(Held.LastRank, Field.AsInteger());
      if (Field.AsInteger() < ClosingStateExtension) Held.LastOpenRank = std::max(Held.LastOpenRank, Field.AsInteger());
    }
  }
  return Held;
}

// The IDs of Lookup that Tasks name and Held lacks.
std::set<std::int32_t> Lost(const TLookup& Lookup, const std::vector<TTaskRefs>& Tasks,
                            const std::set<std::int32_t>& Held) {
  std::set<std::int32_t> Ids;
  for (const TTaskRefs& Task : Tasks)
    for (const char* Column : Lookup.TaskColumns)
      if (const auto It = Task.Ids.find(Column); It != Task.Ids.end() && !Held.contains(It->second))
        Ids.insert(It->second);
  return Ids;
}

bool EveryTaskFinished(const std::vector<TTaskRefs>& Tasks, std::int32_t StateId) {
  for (const TTaskRefs& Task : Tasks)
    if (const auto It = Task.Ids.find("State_Id"); It != Task.Ids.end() && It->second == StateId && !Task.Finished)
      return false;
  return true;
}

// The Extension of the row put back under Id into Lookup's table, which
// holds Held; Offered counts the rows put back there that are listed after
// the rows held.
std::int32_t PutBackExtension(const TLookup& Lookup, std::int32_t Id, const THeld& Held, std::int32_t& Offered,
                              const std::vector<TTaskRefs>& Tasks) {
  const std::string Table = Lookup.Table;
  if (Table == "Users") return Id == 0 ? LogOnExtension : 0;
  if (Table == "Clients") return OfferedClientExtension;
  if (Table != "States") return Held.LastRank + ++Offered;
  if (EveryTaskFinished(Tasks, Id)) return ClosingStateExtension;
  const std::int64_t Rank =
      (static_cast<std::int64_t>(std::max(Held.LastOpenRank, 0)) / OpenStateStep + ++Offered) * OpenStateStep;
  return static_cast<std::int32_t>(std::min<std::int64_t>(Rank, ClosingStateExtension - OpenStateStep));
}

// The row put back under Id with its Extension.
std::string InsertSql(const TLookup& Lookup, std::int32_t Id, bool LostInRepair, std::int32_t Extension) {
  const std::string Key = std::to_string(Id);
  const std::string Text = SqlQuoted(LostLookupText(Lookup.Noun, Id, LostInRepair));
  const std::string Table = Lookup.Table;
  const std::string Rank = std::to_string(Extension);
  if (Table == "Users")
    return "INSERT INTO Users(Id, Name, Extension, PwdKey) VALUES(" + Key + ", " + Text + ", " + Rank + ", " +
           SqlQuoted(LostUserPwdKey) + ")";
  if (Table == "Categories")
    return "INSERT INTO Categories(Id, Category, Private, Extension) VALUES(" + Key + ", " + Text + ", 1, " + Rank +
           ")";
  return "INSERT INTO " + Table + "(Id, " + Lookup.TextColumn + ", Extension) VALUES(" + Key + ", " + Text + ", " +
         Rank + ")";
}

// The tasks that name an ID of LostByColumn under that column.
std::int64_t TasksNaming(const std::vector<TTaskRefs>& Tasks,
                         const std::map<std::string, std::set<std::int32_t>>& LostByColumn) {
  std::int64_t Count = 0;
  for (const TTaskRefs& Task : Tasks)
    for (const auto& [Column, Id] : Task.Ids)
      if (const auto It = LostByColumn.find(Column); It != LostByColumn.end() && It->second.contains(Id)) {
        ++Count;
        break;
      }
  return Count;
}

void Store(qxl::TQXLDatabase& Db, const std::vector<std::string>& Statements) {
  if (Statements.empty()) return;
  qxl::TQXLQuery Query;
  Query.SetDatabaseName(Db.DatabaseName());
  Db.StartTransaction();
  try {
    for (const std::string& Sql : Statements) {
      Query.Close();
      Query.SetSQL({Sql});
      Query.ExecSQL();
    }
    Db.Commit(true);
  } catch (...) {
    if (Db.InTransaction()) Db.Rollback();
    throw;
  }
}

}  // namespace

std::string LostLookupText(const std::string& Noun, std::int32_t Id, bool LostInRepair) {
  const std::string What = Noun + " " + std::to_string(Id) + ")";
  const std::string Text = (LostInRepair ? "(lost in the repair: " : "(missing before the repair: ") + What;
  if (Text.size() <= LookupTextSize) return Text;
  return (LostInRepair ? "(lost: " : "(missing: ") + What;
}

TLostLookups PutBackLostLookups(qxl::TQXLDatabase& Db, const TLostInRepair& LostInRepair) {
  const std::vector<TTaskRefs> Tasks = ReadTasks(Db.DatabaseName());
  TLostLookups Result;
  std::vector<std::string> Statements;
  std::map<std::string, std::set<std::int32_t>> LostByColumn;
  for (const TLookup& Lookup : Lookups()) {
    const THeld Held = ReadHeld(Db.DatabaseName(), Lookup.Table);
    const std::set<std::int32_t> Ids = Lost(Lookup, Tasks, Held.Ids);
    if (Ids.empty()) continue;
    const bool InRepair = !LostInRepair || LostInRepair(Lookup.Table);
    TLookupPutBack Back{Lookup.Table, Lookup.Noun, {Ids.begin(), Ids.end()}, InRepair, {}};
    std::int32_t Offered = 0;
    for (const std::int32_t Id : Ids) {
      const std::int32_t Extension = PutBackExtension(Lookup, Id, Held, Offered, Tasks);
      if (Back.Table == "States" && Extension >= ClosingStateExtension) Back.Closing.push_back(Id);
      Statements.push_back(InsertSql(Lookup, Id, InRepair, Extension));
    }
    Result.PutBack.push_back(std::move(Back));
    for (const char* Column : Lookup.TaskColumns) LostByColumn[Column] = Ids;
  }
  Store(Db, Statements);
  Result.TasksKept = TasksNaming(Tasks, LostByColumn);
  return Result;
}

bool AnyUserCanLogOn(qxl::TQXLDatabase& Db) {
  qxl::TQXLQuery Query;
  Query.SetDatabaseName(Db.DatabaseName());
  Query.SetSQL({"SELECT Id FROM Users WHERE Extension > " + std::to_string(LogOnExtension)});
  Query.Open();
  return !Query.Eof();
}

}  // namespace kemu
