#pragma once
// The task tables the manager reads, and its refusal of a file that lacks
// one: a repair that could not give a table back leaves such a file, and
// the engine's own "not exists" would name neither the table's loss nor the
// damaged file the repair kept. Nothing the manager offers gives a table
// back (repairing the repaired file copies the same tables), so the program
// says which and ends, as KEMU does.
// Thread rule: the GUI thread (the database component's).
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace qxl {
class TQXLDatabase;
}

namespace manager {

// A file that lacks tables the manager reads; the message names them.
class ETablesMissing : public platform::Exception {
public:
  using Exception::Exception;
};

// Every task table but the tasks, which no page of the manager shows.
const std::vector<std::string>& ManagerTableNames();

// Raises ETablesMissing when Db lacks one of ManagerTableNames, naming each
// and Kept, the damaged file the repair this program just ran kept ("" for
// none); the list's own error when the list cannot be read. Opens Db when it
// is closed.
void RequireManagerTables(qxl::TQXLDatabase& Db, const std::string& Kept = "");

}  // namespace manager
