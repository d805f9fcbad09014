/*
 * Works out the tables the manager needs from the task schema list, cached once on first call. It
 * throws ETablesMissing with a message built from the missing names, Kept and the program title
 * when the database lacks any of them.
 */
#include "manager/ManagerTables.h"

#include "Common/MissingTables.h"
#include "Common/TaskSchema.h"
#include "manager/ManagerTexts.h"

namespace manager {

const std::vector<std::string>& ManagerTableNames() {
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> Read;
    for (const std::string& Name : kemu::TaskTableNames())
      if (Name != "TaskList") Read.push_back(Name);
    return Read;
  }();
  return Names;
}

void RequireManagerTables(qxl::TQXLDatabase& Db, const std::string& Kept) {
  const std::vector<std::string> Missing = kemu::MissingTaskTables(Db, ManagerTableNames());
  if (!Missing.empty()) throw ETablesMissing(kemu::MissingTablesText(Missing, Kept, AppTitle));
}

}  // namespace manager
