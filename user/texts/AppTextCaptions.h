#pragma once
// The captions the program takes from the AppTexts rows: which row names
// which view button, label, condition item, grid column title and the add
// client action. A missing row leaves the built-in caption.
// Thread rule: pure functions, any thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kemu {

struct TAppCaptions {
  std::optional<std::string> NotAssignedView, FilterView, WorkListHeader, AddClient;
  std::optional<std::vector<std::string>> Conditions;
  // Label name ("lblClient") to caption with its ':'; the all-tasks view's
  // and the editor's labels of the same name share it, except those listed
  // in DetailOnly.
  std::map<std::string, std::string> Labels;
  // Grid field to column title.
  std::map<std::string, std::string> ColumnTitles;
};

// Rows by id as read from AppTexts.
TAppCaptions CaptionsFromTexts(const std::map<int, std::string>& Texts);
// The labels only the editor has.
bool DetailOnlyLabel(const std::string& Label);

}  // namespace kemu
