#pragma once
// The SQL of the task list and its views: the one query over the task table
// joined with its six lookups, its ORDER BY from the grid's first columns,
// and the WHERE each view hands it. The all-tasks view's subject filter goes
// in as a string literal, never as SQL.
// Thread rule: pure functions, any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace kemu {

// The field names of the grid's ten default columns, in order.
const std::vector<std::string>& DefaultColumnFields();

// The sort key of a grid column's field.
std::string SortKey(const std::string& Field);
// The keys of the first four of Fields, each ascending.
std::string OrderByClause(const std::vector<std::string>& Fields);
std::vector<std::string> TaskListSql(const std::string& WhereClause, const std::vector<std::string>& Fields);

std::string OwnTasksWhere(std::int32_t Me);
std::string UnassignedTasksWhere(std::int32_t Me);

// A filter frame's choice: the "*" item has the extension -1.
struct TFilterItem {
  std::int32_t Id = -1;
  std::int32_t Extension = -1;
};

// The condition box's items.
enum TStateCondition { scAll = 0, scOpen = 1, scClosed = 2 };

struct TAllTasksFilter {
  std::string Subject;
  TFilterItem Client, Category, Priority, Responsible, State;
  int Condition = scOpen;
  platform::TDateTime From = 0, To = 0;
};

struct TAllTasksWhere {
  std::string Where;
  // The subject without double quotes, written back into the filter's box.
  std::string Subject;
};

TAllTasksWhere AllTasksWhere(std::int32_t Me, const TAllTasksFilter& Filter);

}  // namespace kemu
