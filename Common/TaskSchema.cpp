/*
 * Holds the task database's schema as SQL text and makes new files from it. MakeTaskDatabase
 * checks the connection count and the target, then guards the new file. It creates and opens the
 * file under a unique component name. FillTaskDatabase then runs the schema and the seed, plus the
 * demo rows for Demo, through one TTaskSqlWriter. TaskTableSql filters the same statement list by
 * table, so a remade table matches a new file's.
 */
#include "Common/TaskSchema.h"

#include "Common/NewFileGuard.h"
#include "Common/TaskSeed.h"
#include "Common/TaskSqlWriter.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "platform/Guid.h"

namespace kemu {

namespace {

// The layout before the manager's structure update: a client's name and
// rank could be missing, and a new client got no rank.
constexpr const char* OldClients =
    "CREATE TABLE Clients (Id AUTOINC(INTEGER), Client VARCHAR(80), Extension INTEGER, PRIMARY KEY (Id))";
// The current layout: the name is required and the BYTE rank defaults to 1, so a client inserted
// by name alone gets rank 1.
constexpr const char* Clients =
    "CREATE TABLE Clients (Id AUTOINC(INTEGER), Client VARCHAR(80) NOT NULL, Extension BYTE NOT NULL DEFAULT 1, "
    "PRIMARY KEY (Id))";

// A file another handle has open is never replaced, with or without Force.
void CheckTarget(platform::FileSystem& Files, const std::string& FileName, bool Force) {
  if (!Files.Exists(FileName)) return;
  try {
    // Opening the file read-only and exclusively, then closing it at once, probes whether another
    // handle holds it. This runs before the Force check, so a file in use is refused even with
    // Force.
    Files.Open(FileName, platform::AccessMode::ReadOnly, platform::ShareMode::Exclusive)->Close();
  } catch (const platform::EOSError& E) {
    // Only a sharing violation counts as in use; any other OS error is passed on unchanged.
    if (E.ErrorCode == platform::ErrorSharingViolation) throw ETaskDatabaseInUse(FileName + " is in use");
    throw;
  }
  // Here the file exists and nobody has it open. With Force the function returns and the making
  // goes ahead over it.
  if (!Force) throw ETaskDatabaseExists(FileName + " exists already");
}

// The schema comes first, then the seed, whose keys the demo rows need. Everything uses one writer
// on the database named DatabaseName.
void FillTaskDatabase(const std::string& DatabaseName, TTaskDatabaseKind Kind) {
  TTaskSqlWriter Writer(DatabaseName);
  for (const std::string& Sql : TaskSchemaSql(Kind)) Writer.Exec(Sql);
  const TTaskSeedIds Ids = SeedTaskDatabase(Writer, Kind);
  if (Kind == TTaskDatabaseKind::Demo) SeedDemoRows(Writer, Ids);
}

}  // namespace

// A function-local static, built on the first call; every caller gets a reference to the same
// list.
const std::vector<std::string>& TaskTableNames() {
  static const std::vector<std::string> Names{"TaskList", "Memos", "Clients",      "Categories", "Priorities",
                                              "States",   "Users", "AppInternals", "AppTexts"};
  return Names;
}

// Every line after the first starts with a blank, so the lines stay separated when joined end to
// end.
const std::vector<std::string>& TaskListFromLines() {
  static const std::vector<std::string> Lines{
      "FROM TaskList",
      " INNER JOIN Clients ON (TaskList.Client_Id = Clients.Id)",
      " INNER JOIN Categories ON (TaskList.Category_Id = Categories.Id)",
      " INNER JOIN Priorities ON (TaskList.Priority_Id = Priorities.Id)",
      " INNER JOIN Users AS Users_Responsible ON (TaskList.Responsible_Id = Users_Responsible.Id)",
      " INNER JOIN Users AS Users_Author ON (TaskList.Author_Id = Users_Author.Id)",
      " INNER JOIN States ON (TaskList.State_Id = States.Id)"};
  return Lines;
}

// Only the Clients statement differs by Kind. The index name ExtensionAscIdx is used on three
// different tables.
std::vector<std::string> TaskSchemaSql(TTaskDatabaseKind Kind) {
  return {
      "CREATE TABLE TaskList (Id AUTOINC(INTEGER), UpdateCounter INTEGER NOT NULL, Registered DATE, "
      "RegisteredSet INTEGER, TargetDate DATE, TargetDateSet INTEGER, Finished DATE, Subject VARCHAR(70), "
      "Author_Id INTEGER, Memo_Id INTEGER, Client_Id INTEGER, Category_Id INTEGER, Priority_Id INTEGER, "
      "Responsible_Id INTEGER, State_Id INTEGER, PRIMARY KEY (Id))",
      "CREATE TABLE Memos (Id AUTOINC(INTEGER), Text BLOB, PRIMARY KEY (Id))",
      Kind == TTaskDatabaseKind::OldStructure ? OldClients : Clients,
      "CREATE TABLE Categories (Id AUTOINC(INTEGER), Category VARCHAR(40), Private INTEGER, Extension INTEGER, "
      "Template_Id INTEGER, PRIMARY KEY (Id))",
      "CREATE TABLE Priorities (Id AUTOINC(INTEGER), Priority VARCHAR(40), Extension INTEGER, PRIMARY KEY (Id))",
      "CREATE TABLE States (Id AUTOINC(INTEGER), State VARCHAR(40), Extension INTEGER, PRIMARY KEY (Id))",
      "CREATE TABLE Users (Id AUTOINC(INTEGER), Name VARCHAR(40), Extension INTEGER, PwdKey VARCHAR(32), "
      "Permission VARCHAR(40), Setting_Id INTEGER, PRIMARY KEY (Id))",
      "CREATE TABLE AppInternals (Id INTEGER, Data VARCHAR(200), PRIMARY KEY (Id))",
      "CREATE TABLE AppTexts (Id INTEGER, Text VARCHAR(200), PRIMARY KEY (Id))",
      "CREATE INDEX ExtensionAscIdx ON Categories (Extension)",
      "CREATE INDEX ExtensionAscIdx ON Priorities (Extension)",
      "CREATE INDEX ExtensionAscIdx ON States (Extension)",
  };
}

std::vector<std::string> TaskTableSql(const std::string& Table, TTaskDatabaseKind Kind) {
  // The schema names each table once, in the same spelling, right after the
  // statement's head: "CREATE TABLE Name (" or "... ON Name (".
  std::vector<std::string> Made;
  // For example, "Categories" yields its CREATE TABLE and its one index. "Memos" yields only its
  // CREATE TABLE, and an unknown name yields an empty list.
  for (const std::string& Sql : TaskSchemaSql(Kind))
    if (Sql.starts_with("CREATE TABLE " + Table + " (") ||
        (Sql.starts_with("CREATE INDEX ") && Sql.find(" ON " + Table + " (") != std::string::npos))
      Made.push_back(Sql);
  return Made;
}

void MakeTaskDatabase(const std::string& FileName, const TTaskDatabaseOptions& Options) {
  // Checked before the engine starts or any file is touched, so a bad count leaves nothing behind.
  if (Options.Connections < 1 || Options.Connections > MaxTaskDatabaseConnections)
    throw platform::Exception("The number of connections must be 1 to " + std::to_string(MaxTaskDatabaseConnections));
  // A null Files means the real file system.
  platform::FileSystem& Files = Options.Files ? *Options.Files : platform::RealFileSystem();
  // Declared before the guard and the database component, so it is destroyed after both.
  qxl::TQXLEngineScope Engine;
  CheckTarget(Files, FileName, Options.Force);
  // Made only after the target check passes, so a refused existing file never comes under the
  // guard. Done is reached only after the database is closed again.
  TNewFileGuard Guard(FileName, Files);
  {
    // A name of its own, so that it meets no database component the caller has.
    const std::string Name = "NewTaskDb" + platform::GuidToString(platform::NewGuid());
    // The inner block ends the component's life before Guard.Done, so the file is released before
    // the guard is told it succeeded.
    qxl::TQXLDatabase Db;
    Db.SetDatabaseName(Name);
    Db.SetDatabaseFileName(FileName);
    Db.SetFileSystem(Files);
    Db.Password = TaskDatabasePassword;
    Db.MaxConnections = Options.Connections;
    Db.SilentMode = true;
    Db.CreateDatabase();
    Db.Open();
    // FillTaskDatabase reaches the file through Name, so the component must already be open under
    // that name.
    FillTaskDatabase(Name, Options.Kind);
    Db.Close();
  }
  Guard.Done();
}

}  // namespace kemu
