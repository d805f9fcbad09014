#include "Common/RemadeTables.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "Common/TaskSchema.h"
#include "Common/TaskSqlWriter.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"

namespace kemu {

namespace {

// The columns of other tables that name a text by its number.
struct TTextReference {
  const char* Table;
  const char* Column;
};
constexpr TTextReference TextReferences[] = {
    {"TaskList", "Memo_Id"}, {"Categories", "Template_Id"}, {"Users", "Setting_Id"}};

std::int32_t HighestNamedText(qxl::TQXLDatabase& Db) {
  std::int32_t Highest = 0;
  for (const TTextReference& Reference : TextReferences) {
    if (!Db.TableExists(Reference.Table)) continue;
    qxl::TQXLQuery Query;
    Query.SetDatabaseName(Db.DatabaseName());
    Query.SetSQL({std::string("SELECT MAX(") + Reference.Column + ") AS Highest FROM " + Reference.Table});
    Query.Open();
    if (const qxl::TField& Field = Query.FieldByName("Highest"); !Field.IsNull())
      Highest = std::max(Highest, Field.AsInteger());
  }
  return Highest;
}

// A key supplied raises the counter to it, and a deleted row does not
// lower it again: the next text takes the number after Highest.
void StartTextsAbove(TTaskSqlWriter& Writer, std::int32_t Highest) {
  if (Highest <= 0) return;
  Writer.Exec("INSERT INTO Memos(Id) VALUES(" + std::to_string(Highest) + ")");
  Writer.Exec("DELETE FROM Memos WHERE Id = " + std::to_string(Highest));
}

void Remake(qxl::TQXLDatabase& Db, const std::string& Table) {
  TTaskSqlWriter Writer(Db.DatabaseName());
  for (const std::string& Sql : TaskTableSql(Table)) Writer.Exec(Sql);
  if (Table == "Memos") StartTextsAbove(Writer, HighestNamedText(Db));
}

}  // namespace

TRemadeTables RemakeMissingTaskTables(qxl::TQXLDatabase& Db, const std::vector<std::string>& Missing) {
  TRemadeTables Remade;
  for (const std::string& Table : Missing) {
    if (Db.TableExists(Table) || TaskTableSql(Table).empty()) continue;
    try {
      Remake(Db, Table);
      Remade.Made.push_back(Table);
    } catch (const std::exception& Error) {
      // Kept as a handler: the tables that could be made are, and the box
      // names the others with the first reason.
      if (Remade.Failure.empty()) Remade.Failure = Error.what();
    }
  }
  return Remade;
}

}  // namespace kemu
