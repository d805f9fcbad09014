#pragma once
// The SQL texts of the task editor: load, counter check, insert and its new
// id, update, delete and the category template. An update names the counter
// it expects in its WHERE, so that a change by another user between the
// check and the update changes no row instead of being overwritten.
// Thread rule: pure functions, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace kemu {

// A task's columns as the editor writes them.
struct TTaskValues {
  std::int32_t UpdateCounter = 0;
  platform::TDateTime Registered = 0;
  platform::TDateTime TargetDate = 0;
  bool TargetDateSet = false;
  // 0: not finished.
  platform::TDateTime Finished = 0;
  std::string Subject;
  std::int32_t AuthorId = 0, MemoId = 0, ClientId = 0, CategoryId = 0, PriorityId = 0, ResponsibleId = 0, StateId = 0;
};

// What an update writes beside the fixed columns: the lookups whose choice
// was changed, and a description row made for a task that had none.
struct TTaskChanges {
  std::optional<std::int32_t> ClientId, CategoryId, PriorityId, ResponsibleId, StateId, MemoId;
};

std::vector<std::string> LoadTaskSql(std::int32_t TaskId);
std::vector<std::string> UpdateCounterSql(std::int32_t TaskId);
std::vector<std::string> InsertTaskSql(const TTaskValues& Task);
std::string LastTaskIdSql();
// Values.UpdateCounter is the new counter; ExpectedCounter the one loaded.
std::vector<std::string> UpdateTaskSql(std::int32_t TaskId, std::int32_t ExpectedCounter, const TTaskValues& Values,
                                       const TTaskChanges& Changes);
// One text for both rows; a task without a description row deletes only itself.
std::vector<std::string> DeleteTaskSql(std::int32_t TaskId, std::int32_t MemoId);
std::string TemplateSql(std::int32_t CategoryId);
// The stored text of a description row.
std::string DescriptionSql(std::int32_t MemoId);

}  // namespace kemu
