// The task database as MakeTaskDatabase leaves it: what the programs find in
// a fresh, a demonstration and an old-structure file, and that a failure
// leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "Common/PasswordKeys.h"
#include "Common/TaskSchema.h"
#include "engine/datasets/export/QXLExportToSqlOptions.h"
#include "engine/datasets/table/QXLTable.h"
#include "tests/Common/TaskDatabaseUser.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TaskListQuery.h"

using namespace kemu;
using namespace qxl;

namespace {

// The task list of the user program: the tasks with all six lookups joined.
const std::string TaskListJoin = testsupport::TaskListQuery("TaskList.Id, Users_Responsible.Name AS Responsible");

std::string ReadText(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

TEST(TaskDatabase, OpensOnlyWithItsPassword) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Fresh);
  User.Db.reset();
  TQXLDatabase Wrong;
  Wrong.SetDatabaseName("Wrong");
  Wrong.SetDatabaseFileName(User.File);
  Wrong.Password = "rk#4w%";
  Wrong.SilentMode = true;
  EXPECT_ANY_THROW(Wrong.Open());
  EXPECT_FALSE(Wrong.Connected());
}

TEST(TaskDatabase, HoldsTheNineTablesAndTheLookupIndexes) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Fresh);
  std::vector<std::string> Tables;
  User.Db->GetTablesList(Tables);
  for (const std::string& Name : TaskTableNames())
    EXPECT_NE(std::find(Tables.begin(), Tables.end(), Name), Tables.end()) << Name;
  EXPECT_EQ(Tables.size(), 9u);
  for (const char* Name : {"Categories", "Priorities", "States"}) {
    TQXLTable T;
    T.SetDatabaseName("Db");
    T.SetTableName(Name);
    T.SetIndexName("ExtensionAscIdx");
    T.Open();
    // The lookups are listed by rank through that index.
    std::int32_t Last = -1;
    for (; !T.Eof(); T.Next()) {
      EXPECT_GE(T.FieldByName("Extension").AsInteger(), Last) << Name;
      Last = T.FieldByName("Extension").AsInteger();
    }
    EXPECT_GT(Last, 0) << Name;
  }
}

TEST(TaskDatabase, FreshFileHoldsTheRowsTheProgramsNeed) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Fresh);
  const struct {
    const char* Sql;
    const char* Expected;
  } Cases[] = {
      {"SELECT Data FROM AppInternals WHERE Id = 101", "V1.03.11"},
      {"SELECT Data FROM AppInternals WHERE Id = 920", "210;25;10;13;13;"},
      {"SELECT Data FROM AppInternals WHERE Id = 930", "0;25;115;140;"},
      {"SELECT Text FROM AppTexts WHERE Id = 10111", "all;open;closed"},
      {"SELECT COUNT(*) FROM AppTexts WHERE Id IN (10101, 10102, 10111, 10121, 10131, 10201, 10202, 10203, 10204, "
       "10205, 10206, 10207, 10208, 10209, 10210, 10212) AND Text IS NOT NULL",
       "16"},
      {"SELECT Name FROM Users WHERE Id = 0", "-/-"},
      {"SELECT Extension FROM Users WHERE Id = 0", "1"},
      {"SELECT Extension FROM Users WHERE Name = 'demo'", "2"},
      {"SELECT COUNT(*) FROM Users WHERE Name = 'demo' AND PwdKey IS NULL", "1"},
      {"SELECT COUNT(*) FROM Users INNER JOIN Memos ON (Users.Setting_Id = Memos.Id) WHERE Users.Name = 'demo'", "1"},
      {"SELECT Extension FROM Clients WHERE Client = '-'", "1"},
      {"SELECT COUNT(*) FROM States WHERE Extension >= 100000", "1"},
      {"SELECT COUNT(*) FROM States WHERE Extension > 0 AND Extension < 100000", "3"},
      {"SELECT COUNT(*) FROM Categories WHERE Extension > 0", "3"},
      {"SELECT COUNT(*) FROM Priorities WHERE Extension > 0", "3"},
      {"SELECT COUNT(*) FROM TaskList", "0"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(User.Value(Case.Sql), Case.Expected) << Case.Sql;
}

// Every table the programs insert into without an Id gives the row a key.
TEST(TaskDatabase, InsertsWithoutAnIdGetTheirKey) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Fresh);
  const struct {
    const char* Table;
    const char* Insert;
  } Cases[] = {
      {"TaskList", "INSERT INTO TaskList(UpdateCounter, Registered, Subject) VALUES(0, '09.12.2026', 'x')"},
      {"Memos", "INSERT INTO Memos(Text) VALUES(NULL)"},
      {"Users", "INSERT INTO Users(Name, Extension) VALUES('new', 2)"},
      {"Clients", "INSERT INTO Clients(Client) VALUES('new')"},
      {"Categories", "INSERT INTO Categories(Category, Private, Extension) VALUES('new', 0, 5)"},
      {"Priorities", "INSERT INTO Priorities(Priority, Extension) VALUES('new', 5)"},
      {"States", "INSERT INTO States(State, Extension) VALUES('new', 5)"},
  };
  for (const auto& Case : Cases) {
    const std::string Table = Case.Table;
    const std::int32_t Before = User.Count("SELECT Id FROM " + Table);
    User.Exec(Case.Insert);
    const std::string Id = User.Value("SELECT LastAutoinc(" + Table + ", Id) AS LastId FROM " + Table);
    EXPECT_EQ(User.Count("SELECT Id FROM " + Table), Before + 1) << Table;
    EXPECT_EQ(User.Count("SELECT Id FROM " + Table + " WHERE Id = " + Id), 1) << Table << " " << Id;
    EXPECT_GT(std::stoi(Id), 0) << Table;
  }
  // A new client is listed everywhere: the column's default.
  EXPECT_EQ(User.Value("SELECT Extension FROM Clients WHERE Client = 'new'"), "1");
}

TEST(TaskDatabase, DemoTasksAllAppearInTheTaskList) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Demo);
  const std::int32_t Tasks = User.Count("SELECT Id FROM TaskList");
  EXPECT_GE(Tasks, 12);
  EXPECT_EQ(User.Count(TaskListJoin), Tasks);
  // Unassigned tasks are listed through user 0, and only while it exists.
  const std::int32_t Unassigned = User.Count(TaskListJoin + " WHERE TaskList.Responsible_Id = 0");
  EXPECT_GT(Unassigned, 0);
  User.Select(TaskListJoin + " WHERE TaskList.Responsible_Id = 0");
  for (; !User.Query.Eof(); User.Query.Next()) EXPECT_EQ(User.Query.FieldByName("Responsible").AsString(), "-/-");
  User.Query.Close();
  User.Exec("DELETE FROM Users WHERE Id = 0");
  EXPECT_EQ(User.Count(TaskListJoin), Tasks - Unassigned);
}

TEST(TaskDatabase, DemoRowsSpreadOverUsersStatesDatesAndClients) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Demo);
  const struct {
    const char* Sql;
    const char* Expected;
  } Cases[] = {
      // Closed tasks carry a finished date, open ones none.
      {"SELECT COUNT(*) FROM TaskList INNER JOIN States ON (TaskList.State_Id = States.Id) "
       "WHERE States.Extension >= 100000 AND TaskList.Finished IS NULL",
       "0"},
      {"SELECT COUNT(*) FROM TaskList INNER JOIN States ON (TaskList.State_Id = States.Id) "
       "WHERE States.Extension < 100000 AND TaskList.Finished IS NOT NULL",
       "0"},
      // A second user who logs in with a password.
      {"SELECT COUNT(*) FROM Users WHERE Extension > 1 AND PwdKey IS NOT NULL", "1"},
      {"SELECT Name FROM Users WHERE Extension > 1 AND PwdKey IS NOT NULL", "chief"},
      {"SELECT COUNT(*) FROM Clients WHERE Client = 'O''Neill Garden'", "1"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(User.Value(Case.Sql), Case.Expected) << Case.Sql;
  // The login compares the key of what is typed: the demo's password is "kemu".
  EXPECT_EQ(User.Value("SELECT PwdKey FROM Users WHERE Name = 'chief'"), PasswordToPwdKey("kemu"));
  const struct {
    const char* Column;
    std::int32_t AtLeast;
  } Spread[] = {{"Responsible_Id", 3}, {"Author_Id", 3}, {"State_Id", 4}, {"Client_Id", 4}, {"Registered", 10}};
  for (const auto& S : Spread)
    EXPECT_GE(User.Count(std::string("SELECT DISTINCT ") + S.Column + " FROM TaskList"), S.AtLeast) << S.Column;
  // Every description and the category template are rich text.
  std::vector<std::int32_t> Memos;
  for (const char* Sql : {"SELECT Memo_Id FROM TaskList", "SELECT Template_Id FROM Categories WHERE Template_Id > 0"}) {
    User.Select(Sql);
    for (; !User.Query.Eof(); User.Query.Next()) Memos.push_back(User.Query.Fields(0).AsInteger());
    User.Query.Close();
  }
  EXPECT_EQ(Memos.size(), static_cast<std::size_t>(User.Count("SELECT Id FROM TaskList") + 1));
  for (std::int32_t Id : Memos) EXPECT_EQ(User.MemoText(Id).rfind("{\\rtf1\\ansi", 0), 0u) << Id;
  EXPECT_GT(User.Count("SELECT Id FROM TaskList WHERE TargetDate IS NULL"), 0);
  EXPECT_GT(User.Count("SELECT Id FROM TaskList WHERE TargetDate IS NOT NULL"), 0);
}

TEST(TaskDatabase, OldStructureHasWhatTheUpdateMends) {
  TTaskDatabaseUser User(TTaskDatabaseKind::OldStructure);
  EXPECT_EQ(User.Value("SELECT Data FROM AppInternals WHERE Id = 101"), "V1.03.10");
  EXPECT_EQ(User.Count("SELECT Id FROM Clients WHERE Client IS NULL"), 1);
  EXPECT_EQ(User.Count("SELECT Id FROM Clients WHERE Extension IS NULL"), 1);
  // Neither column has a default nor refuses NULL yet.
  User.Exec("INSERT INTO Clients(Client) VALUES('added')");
  EXPECT_EQ(User.Count("SELECT Id FROM Clients WHERE Client = 'added' AND Extension IS NULL"), 1);
}

// The script of a fresh file is checked in, so that a change of the schema
// or of its rows shows in review. After an intended change, copy the
// .actual file the failure leaves in the working folder over the checked-in one.
TEST(TaskDatabase, SqlExportOfAFreshFileIsTheCheckedInScript) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Fresh);
  std::string Script;
  for (const std::string& Name : TaskTableNames()) {
    TQXLTable T;
    T.SetDatabaseName("Db");
    T.SetTableName(Name);
    T.ExportToSqlOptions().Data = true;
    T.ExportToSqlOptions().FieldNamesInInserts = true;
    Script += T.ExportToSQL();
  }
  const std::string Golden = std::string(QXL_SOURCE_ROOT) + "/tests/Common/fresh_task_database.sql";
  const std::string Expected = ReadText(Golden);
  if (Script != Expected) {
    std::ofstream("fresh_task_database.sql.actual", std::ios::binary) << Script;
    FAIL() << "the export differs from " << Golden << "; it is in fresh_task_database.sql.actual";
  }
}

TEST(TaskDatabase, RefusesAnExistingFileUnlessForcedAndAFileInUseAlways) {
  TTaskDatabaseUser User(TTaskDatabaseKind::Fresh);
  const auto Before = ReadWholeFile(User.File);
  TTaskDatabaseOptions Options;
  for (bool Force : {false, true}) {
    Options.Force = Force;
    EXPECT_THROW(MakeTaskDatabase(User.File, Options), ETaskDatabaseInUse) << Force;
  }
  EXPECT_EQ(ReadWholeFile(User.File), Before);
  EXPECT_TRUE(User.Db->TableExists("Users"));
  User.Db.reset();
  Options.Force = false;
  EXPECT_THROW(MakeTaskDatabase(User.File, Options), ETaskDatabaseExists);
  EXPECT_EQ(ReadWholeFile(User.File), Before);
  Options.Force = true;
  Options.Kind = TTaskDatabaseKind::Demo;
  MakeTaskDatabase(User.File, Options);
  EXPECT_NE(ReadWholeFile(User.File), Before);
}

TEST(TaskDatabase, ConnectionsOutsideTheirRangeMakeNoFile) {
  TScratchDir Dir;
  for (std::int32_t Connections : {0, -1, MaxTaskDatabaseConnections + 1}) {
    TTaskDatabaseOptions Options;
    Options.Connections = Connections;
    EXPECT_THROW(MakeTaskDatabase(Dir.File("n.qxl"), Options), platform::Exception) << Connections;
    EXPECT_FALSE(platform::RealFileSystem().Exists(Dir.File("n.qxl"))) << Connections;
  }
}

// The rows of each table of a task database that a make left, as one text.
std::string RowsOfEachTable(const std::string& File) {
  struct TExpressions {
    TExpressions() { RegisterSQLExpressions(); }
    ~TExpressions() { UnregisterSQLExpressions(); }
  } Expressions;
  TQXLEngineScope Engine;
  TQXLDatabase Db;
  Db.SetDatabaseName("Made");
  Db.SetDatabaseFileName(File);
  Db.Password = TaskDatabasePassword;
  Db.SilentMode = true;
  Db.Open();
  TQXLQuery Query;
  Query.SetDatabaseName("Made");
  std::string Rows;
  for (const char* Table :
       {"AppInternals", "AppTexts", "Users", "Clients", "Categories", "Priorities", "States", "TaskList", "Memos"}) {
    Query.SetSQL({std::string("SELECT COUNT(*) FROM ") + Table});
    Query.Open();
    Rows += std::string(Table) + " " + Query.Fields(0).AsString() + "; ";
    Query.Close();
  }
  return Rows;
}

// A write failing at any stage (the empty file, the tables, the rows)
// leaves no file. Only the free pages given back at the file's end as the
// make leaves it may fail without failing the make: the file is whole
// without that cut, and then holds every row.
TEST(TaskDatabase, AFailedMakeRemovesTheFileItBegan) {
  TScratchDir Dir;
  int Total = 0;
  const std::string Counted = Dir.File("counted.qxl");
  {
    platform::test::FaultyFileSystem Counting;
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    Options.Files = &Counting;
    MakeTaskDatabase(Counted, Options);
    Total = Counting.Writes();
  }
  ASSERT_GT(Total, 10);
  const std::string Whole = RowsOfEachTable(Counted);
  int Failed = 0;
  for (int K : {1, Total / 4, Total / 2, Total - 1, Total}) {
    platform::test::FaultyFileSystem Faulty;
    Faulty.FailWrite(K, ENOSPC, -1);
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    Options.Files = &Faulty;
    const std::string File = Dir.File("failed" + std::to_string(K) + ".qxl");
    bool Threw = false;
    try {
      MakeTaskDatabase(File, Options);
    } catch (const std::exception&) {
      Threw = true;
    }
    if (Threw) {
      ++Failed;
      EXPECT_FALSE(platform::RealFileSystem().Exists(File)) << "write " << K << " of " << Total;
    } else {
      EXPECT_GE(K, Total / 2) << "write " << K << " of " << Total;
      EXPECT_EQ(RowsOfEachTable(File), Whole) << "write " << K << " of " << Total;
    }
  }
  EXPECT_GE(Failed, 3);
}

}  // namespace
