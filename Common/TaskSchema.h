#pragma once
// The task database both programs work on: its nine tables and indexes in the
// engine's SQL, the rows a database needs before a program can use it, and
// the one routine that makes such a file. The fresh-database tool, the tests
// and the end-to-end runs all make their databases here, so that they work on
// the file a user gets.
//
// Thread rule: one thread; the engine must not be shut down meanwhile.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace kemu {

// The password every task database is created with.
inline constexpr const char* TaskDatabasePassword = "Rk#4w%";
// The name under which both programs open the task database, and which their
// queries name.
inline constexpr const char* TaskDatabaseName = "Db";
inline constexpr std::int32_t DefaultTaskDatabaseConnections = 30;
// Every slot costs lock space in the file and in each process that opens it.
inline constexpr std::int32_t MaxTaskDatabaseConnections = 1000;

enum class TTaskDatabaseKind {
  Fresh,         // the schema and the rows a program needs
  Demo,          // a fresh database with users, clients and tasks to look at
  OldStructure,  // the layout before the structure update of the manager
};

struct TTaskDatabaseOptions {
  TTaskDatabaseKind Kind = TTaskDatabaseKind::Fresh;
  std::int32_t Connections = DefaultTaskDatabaseConnections;
  // An existing file that nobody uses is replaced.
  bool Force = false;
  // Where the file is made: the real files unless a test puts another in.
  platform::FileSystem* Files = nullptr;
};

// The file exists and Force was not given.
class ETaskDatabaseExists : public platform::Exception {
public:
  using Exception::Exception;
};
// Another handle has the file open; never replaced.
class ETaskDatabaseInUse : public platform::Exception {
public:
  using Exception::Exception;
};

// The nine tables and the three indexes, one statement each.
std::vector<std::string> TaskSchemaSql(TTaskDatabaseKind Kind);

// The tables in the order the schema makes them.
const std::vector<std::string>& TaskTableNames();

// The task list's FROM clause, a line each: the task table and an inner join
// with each of its six lookups, so that a task whose client, category,
// priority, state or users a table lacks is in no view.
const std::vector<std::string>& TaskListFromLines();

// The statements of TaskSchemaSql that make Table (one of TaskTableNames)
// and its indexes, in their order; none for another name.
std::vector<std::string> TaskTableSql(const std::string& Table, TTaskDatabaseKind Kind = TTaskDatabaseKind::Fresh);

// Makes FileName as Options say. Raises ETaskDatabaseExists,
// ETaskDatabaseInUse, platform::Exception for a number of connections
// outside 1 to MaxTaskDatabaseConnections, or the engine's or file system's
// error; on any failure after the file was begun, the file is removed again.
void MakeTaskDatabase(const std::string& FileName, const TTaskDatabaseOptions& Options = {});

}  // namespace kemu
