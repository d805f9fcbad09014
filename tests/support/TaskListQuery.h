#pragma once
// A query over KEMU's task list as the list itself joins it: the task table
// with an inner join on each of its six lookups, so that the tests count
// exactly the tasks some view can show.
#include <string>

#include "Common/TaskSchema.h"

namespace qxl::testsupport {

// "SELECT Columns FROM TaskList INNER JOIN …".
inline std::string TaskListQuery(const std::string& Columns) {
  std::string Sql = "SELECT " + Columns;
  for (const std::string& Line : kemu::TaskListFromLines()) Sql += " " + Line;
  return Sql;
}

}  // namespace qxl::testsupport
