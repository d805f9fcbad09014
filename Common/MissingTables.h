#pragma once
// The tables of the task database that a file lacks, and the words that say
// so when a program starts on it: a repair that could not give a table back
// leaves a file without it, and keeps the damaged file beside it.
// Thread rule: the GUI thread (the database component's).
#include <string>
#include <vector>

#include "Common/TaskSchema.h"
#include "engine/datasets/components/QXLDatabase.h"

namespace kemu {

// The tables of Needed that Db lacks, in Needed's order. Raises the list's
// own error when the table list cannot be read.
std::vector<std::string> MissingTaskTables(qxl::TQXLDatabase& Db,
                                           const std::vector<std::string>& Needed = TaskTableNames());

// The damaged file that the last repair of Db's file kept beside it; ""
// when there is none.
std::string LastKeptDamagedFile(qxl::TQXLDatabase& Db);

// What the person is told about Missing (not empty) when Program starts;
// Kept as LastKeptDamagedFile gives it.
std::string MissingTablesText(const std::vector<std::string>& Missing, const std::string& Kept,
                              const std::string& Program = "KEMU");

}  // namespace kemu
