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

// The damaged file that a repair kept beside the repaired one, as the
// repair's Log names it; "" when it kept none. The engine picks the first
// free name of "<file>.damaged", "<file>.damaged2", ..., so only the repair
// can say which one it took: the names in the folder cannot.
std::string KeptFileOfRepair(const std::string& Log);

// What the person is told about Missing (not empty) when Program starts;
// Kept is the file the repair that left them out kept, "" where no repair
// of this process made the file (another program's repair is not known
// here, and the folder's names would only guess it).
std::string MissingTablesText(const std::vector<std::string>& Missing, const std::string& Kept,
                              const std::string& Program = "KEMU");

}  // namespace kemu
