#pragma once
// Commands of the storage worker program that run SQL text on a database
// file through a database component and the SQL processor, as one process
// of several. PASSWORD is "-" for a plain file. Linked into qxl_store_worker
// only when the tests are built.
//
//   sql-repeat FILE PASSWORD GATE SQL TIMES
//       runs SQL TIMES times, the parameter :i being the run's number (0 to
//       TIMES - 1); waits at GATE first (tools/WorkerGate.h) and prints
//       "period START END". TIMES comes last: the program takes trailing
//       arguments with "=" for its options.
//   sql-hold-open FILE PASSWORD READY STOP
//       opens FILE shared, writes READY, closes when STOP exists
//   sql-hold-then-exclusive FILE PASSWORD READY EXCLUSIVE HELD STOP
//       opens FILE shared and writes READY; when EXCLUSIVE exists, opens it
//       again exclusively and writes HELD; closes when STOP exists
//   sql-stopped FILE PASSWORD READY SQL1 ... SQLn WRITE
//       runs SQL1 to SQLn in turn and prints "done" or "refused CODE MESSAGE"
//       for each; the word STOP in a statement's place, and the WRITE-th write
//       to the file from the open on (0: none), create READY and stop the
//       process (SIGSTOP) there; once continued it goes on.
#include <optional>
#include <string>
#include <vector>

namespace qxl::testsupport {

// Runs Args when it names an SQL command and returns its exit code;
// nothing when it names none.
std::optional<int> RunSqlWorkerCommand(const std::vector<std::string>& Args);

}  // namespace qxl::testsupport
