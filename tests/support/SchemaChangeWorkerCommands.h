#pragma once
// Commands of the storage worker program for the tests of structure changes
// beside other processes: SQL run in a loop while another process changes
// the table, money moved between accounts in transactions, and a structure
// change stopped at a chosen write of the file for the test to kill. Each
// looping command waits at GATE first (tools/WorkerGate.h), loops until the
// file STOP exists and prints one line per run: "row V1,V2,..." (the first
// row of a SELECT), "affected N", "moved FROM TO AMOUNT", "done", or
// "refused CODE MESSAGE" for a statement that raised (CODE -1: no engine
// code). PASSWORD is "-" for a plain file. The last argument never holds "="
// (the program takes trailing arguments with "=" for its options).
//
//   sql-loop FILE PASSWORD GATE SQL STOP
//       runs SQL, its parameter :i (if any) being the run's number.
//   sql-cycle FILE PASSWORD GATE SQL1 ... SQLn TIMES
//       runs SQL1 to SQLn in turn, TIMES statements in all.
//   sql-transfer FILE PASSWORD GATE ACCOUNTS SEED STOP
//       in one UPDATE each: takes an amount off one account of table
//       Accounts (Id 1 to ACCOUNTS, Bal) and adds it to another; one that
//       does not find both rows prints "missed FROM TO (OUTCOME)".
//   sql-gated FILE PASSWORD READY SQL WRITE
//       runs SQL and stops before the file system's WRITE-th write from its
//       start (creating READY) to be killed; WRITE 0: runs it to its end and
//       prints "writes N".
#include <optional>
#include <string>
#include <vector>

namespace qxl::testsupport {

std::optional<int> RunSchemaChangeWorkerCommand(const std::vector<std::string>& Args);

}  // namespace qxl::testsupport
