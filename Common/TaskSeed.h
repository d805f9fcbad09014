#pragma once
// The rows a task database holds before a program first opens it, and the
// demonstration rows added on request. Thread rule: one thread.
#include <cstdint>
#include <vector>

#include "Common/TaskSchema.h"

namespace kemu {

class TTaskSqlWriter;

// The keys of the rows the seed made, for the demonstration rows to point at.
struct TTaskSeedIds {
  std::int32_t NobodyUser = 0;
  std::int32_t DemoUser = 0;
  std::int32_t NoClient = 0;
  std::vector<std::int32_t> Categories, Priorities, States;  // in the order listed by the seed
};

// The version, the task sheet's layout, every caption row, the user row 0
// that unassigned tasks join to, the user "demo", the client "-" and the
// active lookups. The old structure carries the version before the update
// and the client rows the update has to mend.
TTaskSeedIds SeedTaskDatabase(TTaskSqlWriter& Writer, TTaskDatabaseKind Kind);

// A second user with a password, more clients, a category with a template
// and a dozen tasks with rich-text descriptions.
void SeedDemoRows(TTaskSqlWriter& Writer, const TTaskSeedIds& Ids);

}  // namespace kemu
