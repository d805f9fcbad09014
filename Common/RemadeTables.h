#pragma once
// The task tables a repair could not give back, made again, empty, in the
// repaired file from the programs' own definition: the schema that the
// definitions the manager gives the repair are read from. Without them
// neither program can work on the file, though it may still hold every
// other table's rows; with them, the lookup rows the tasks name are put
// back as for a table the repair gave back empty.
// Thread rule: the thread of the database component.
#include <string>
#include <vector>

#include "engine/datasets/components/QXLDatabase.h"

namespace kemu {

struct TRemadeTables {
  // The tables made, in the order asked for.
  std::vector<std::string> Made;
  // Why the first table that could not be made was not; "" where every one was.
  std::string Failure;
};

// Makes each table of Missing (names of TaskTableNames) that Db (open)
// lacks, empty, with its indexes. The texts table made again starts its
// numbers above every number the other tables still name (a task's
// description, a category's template, a user's settings), so that a new
// text never takes the number of one that was lost and is read in its
// place. A table that cannot be made is left out, and the others are made.
TRemadeTables RemakeMissingTaskTables(qxl::TQXLDatabase& Db, const std::vector<std::string>& Missing);

}  // namespace kemu
