#pragma once
// Commands of the storage worker program for the tests of structure changes
// beside other processes: SQL run in a loop while another process changes
// the table, money moved between accounts in transactions, statements run
// with pauses or told waits, and a structure change stopped at a chosen write
// of the file for the test to kill. Each looping command waits at GATE first
// (tools/WorkerGate.h), loops until the file STOP exists and prints one line
// per run: "row V1,V2,..." (the first
// row of a SELECT), "affected N", "moved FROM TO AMOUNT", "done", or
// "refused CODE MESSAGE" for a statement that raised (CODE -1: no engine
// code). PASSWORD is "-" for a plain file. The last argument never holds "="
// (the program takes trailing arguments with "=" for its options).
//
//   sql-loop FILE PASSWORD GATE SQL STOP
//       runs SQL, its parameter :i (if any) being the run's number.
//   sql-cycle FILE PASSWORD GATE SQL1 ... SQLn TIMES
//       runs SQL1 to SQLn in turn, TIMES statements in all.
//   sql-transfer FILE PASSWORD GATE ACCOUNTS SEED MODE QUIET STOP
//       in one transaction each, started and ended through SQL statements
//       (MODE sql) or the database component's calls (MODE calls): takes an
//       amount off one account of table Accounts (Id 1 to ACCOUNTS, Bal) and
//       adds it to another, in two UPDATEs; a transaction whose UPDATE does
//       not find its row rolls back and prints "missed ID (OUTCOME)". Between
//       two transfers, while the file QUIET exists, it answers with the file
//       QUIET.SEED and waits for QUIET to go.
//   sql-quiet-cycle FILE PASSWORD GATE QUIET WORKERS SQL1 ... SQLn TIMES
//       as sql-cycle; a statement refused runs again, once, in a quiet
//       moment: it creates QUIET, waits until WORKERS files answered it,
//       runs, and takes them and QUIET away; prints "done quiet" or the
//       refusal then.
//   sql-script FILE PASSWORD PAUSED GO SQL1 ... SQLn
//       runs SQL1 to SQLn once each, in turn, one line each; the k-th word
//       PAUSE in their place creates the file PAUSED.k and waits for GO.k.
//   sql-waits FILE PASSWORD WAITING SQL
//       runs SQL once and prints "done" or its refusal, then "waits N": the
//       pauses it made waiting for locks; the first creates the file WAITING.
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
