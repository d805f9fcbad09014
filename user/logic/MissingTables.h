#pragma once
// The tables of the task database that a file lacks, and the words that say
// so when KEMU starts on it: a repair that could not give a table back
// leaves a file without it, and keeps the damaged file beside it.
// Thread rule: the GUI thread (the database component's).
#include <string>
#include <vector>

#include "engine/datasets/components/QXLDatabase.h"

namespace kemu {

// The task tables Db lacks, in the order the schema makes them.
std::vector<std::string> MissingTaskTables(qxl::TQXLDatabase& Db);

// The damaged file that the last repair of Db's file kept beside it; ""
// when there is none.
std::string LastKeptDamagedFile(qxl::TQXLDatabase& Db);

// What the person is told about Missing (not empty); Kept as
// LastKeptDamagedFile gives it.
std::string MissingTablesText(const std::vector<std::string>& Missing, const std::string& Kept);

}  // namespace kemu
