#include "Common/TaskSeed.h"

#include <string>

#include "Common/TaskSqlWriter.h"

namespace kemu {

namespace {

struct TTextRow {
  std::int32_t Id;
  const char* Text;
};

// The captions the user program shows when a row is missing; the manager
// edits them but cannot add rows, so every one must be there.
constexpr TTextRow AppTexts[] = {
    {10101, " New"},       {10102, "All"},         {10111, "all;open;closed"}, {10121, "Period"},
    {10131, " Work List"}, {10201, "Subject"},     {10202, "Client"},          {10203, "Category"},
    {10204, "Priority"},   {10205, "Responsible"}, {10206, "State"},           {10207, "Number"},
    {10208, "Author"},     {10209, "Registered"},  {10210, "Target Date"},     {10212, "Finished"},
};

struct TLookupRow {
  const char* Name;
  std::int32_t Extension;
  std::int32_t Private;  // categories only
};

// The rank's last digit is a colour for priorities and style bits for
// states; a state ranked 100000 or more closes its tasks.
constexpr TLookupRow Categories[] = {{"General", 10, 0}, {"Support", 20, 0}, {"Internal", 30, 1}};
constexpr TLookupRow Priorities[] = {{"High", 11, 0}, {"Normal", 20, 0}, {"Low", 33, 0}};
constexpr TLookupRow States[] = {{"New", 10, 0}, {"In progress", 21, 0}, {"Waiting", 32, 0}, {"Done", 100000, 0}};

std::string Number(std::int32_t Value) { return std::to_string(Value); }

void SeedTexts(TTaskSqlWriter& Writer, TTaskDatabaseKind Kind) {
  const char* Version = Kind == TTaskDatabaseKind::OldStructure ? "V1.03.10" : "V1.03.11";
  // Rows 920 and 930 are read as separated values, where only a value
  // ended by ';' counts: the trailing separators matter.
  const TTextRow Internals[] = {{101, Version}, {920, "210;25;10;13;13;"}, {930, "0;25;115;140;"}};
  for (const TTextRow& Row : Internals)
    Writer.Exec("INSERT INTO AppInternals(Id, Data) VALUES(" + Number(Row.Id) + ", " + SqlQuoted(Row.Text) + ")");
  for (const TTextRow& Row : AppTexts)
    Writer.Exec("INSERT INTO AppTexts(Id, Text) VALUES(" + Number(Row.Id) + ", " + SqlQuoted(Row.Text) + ")");
}

void SeedClients(TTaskSqlWriter& Writer, TTaskDatabaseKind Kind, TTaskSeedIds& Ids) {
  if (Kind != TTaskDatabaseKind::OldStructure) {
    // Inserted as the programs insert a client: the name only, the rank
    // from the column's default.
    Ids.NoClient = Writer.Insert("Clients", "INSERT INTO Clients(Client) VALUES('-')");
    return;
  }
  Ids.NoClient = Writer.Insert("Clients", "INSERT INTO Clients(Client, Extension) VALUES('-', 1)");
  // What the structure update mends: a client without a name, one without a rank.
  Writer.Exec("INSERT INTO Clients(Extension) VALUES(1)");
  Writer.Exec("INSERT INTO Clients(Client) VALUES('Former client')");
}

void SeedLookups(TTaskSqlWriter& Writer, TTaskSeedIds& Ids) {
  for (const TLookupRow& Row : Categories)
    Ids.Categories.push_back(Writer.Insert(
        "Categories", "INSERT INTO Categories(Category, Private, Extension) VALUES(" + SqlQuoted(Row.Name) + ", " +
                          Number(Row.Private) + ", " + Number(Row.Extension) + ")"));
  for (const TLookupRow& Row : Priorities)
    Ids.Priorities.push_back(Writer.Insert("Priorities", "INSERT INTO Priorities(Priority, Extension) VALUES(" +
                                                             SqlQuoted(Row.Name) + ", " + Number(Row.Extension) + ")"));
  for (const TLookupRow& Row : States)
    Ids.States.push_back(Writer.Insert("States", "INSERT INTO States(State, Extension) VALUES(" + SqlQuoted(Row.Name) +
                                                     ", " + Number(Row.Extension) + ")"));
}

void SeedUsers(TTaskSqlWriter& Writer, TTaskSeedIds& Ids) {
  // Unassigned tasks point at user 0; the task list's inner joins list them
  // only while this row exists. Its extension 1 offers it as responsible and
  // in the filter (above 0) but keeps it out of the log-in (above 1).
  Writer.Exec("INSERT INTO Users(Id, Name, Extension) VALUES(0, '-/-', 1)");
  Ids.NobodyUser = 0;
  const std::int32_t Settings = Writer.InsertMemo("");
  Ids.DemoUser = Writer.Insert(
      "Users", "INSERT INTO Users(Name, Extension, Setting_Id) VALUES('demo', 2, " + Number(Settings) + ")");
}

}  // namespace

TTaskSeedIds SeedTaskDatabase(TTaskSqlWriter& Writer, TTaskDatabaseKind Kind) {
  TTaskSeedIds Ids;
  SeedTexts(Writer, Kind);
  SeedUsers(Writer, Ids);
  SeedClients(Writer, Kind, Ids);
  SeedLookups(Writer, Ids);
  return Ids;
}

}  // namespace kemu
