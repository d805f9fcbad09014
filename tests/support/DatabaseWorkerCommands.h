#pragma once
// Commands of the storage worker program that use a database file as a user
// of the programs does: through a database component of their own (multi-
// user) and a table component, connecting for each insert and disconnecting
// after it. The table holds ID (integer) and Text, the item text of the ID
// (ItemText.h). PASSWORD is "-" for a plain file. Linked into
// qxl_store_worker only when the tests are built.
//
//   db-insert FILE PASSWORD TABLE ID MARKER SIZE TRIGGER
//       waits for the file TRIGGER, then connects, inserts the record ID and
//       disconnects; prints ID once the connection that committed it is
//       closed, or "error CODE"
//   db-insert-loop FILE PASSWORD TABLE FIRST COUNT MARKER SIZE [GATE]
//       COUNT times: connects, inserts the next ID from FIRST on and
//       disconnects, printing each ID once its connection is closed; a
//       connection refused while the file is held elsewhere is tried again.
//       With GATE, halfway through (disconnected) it makes the file
//       GATE.half and waits for the file GATE
//   db-table-cycle FILE PASSWORD GATE TIMES TABLE [RENAMED]
//       connects once and passes GATE (tools/WorkerGate.h), then TIMES times:
//       creates TABLE (one integer field ID) and deletes it again, or, with
//       RENAMED, renames the existing TABLE to RENAMED and back; prints
//       each cycle's number (from 0) once it is done, and "error CODE" for
//       a refused step, which ends it with exit code 1
#include <optional>
#include <string>
#include <vector>

namespace qxl::testsupport {

// Runs Args when it names a database command and returns its exit code;
// nothing when it names none.
std::optional<int> RunDatabaseWorkerCommand(const std::vector<std::string>& Args);

}  // namespace qxl::testsupport
