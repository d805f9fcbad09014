#pragma once
// The options box's values: the user's three switches and four default ids
// for a new task, as the per-user settings hold them, and their lookups.
// Thread rule: none (plain values).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kemu {

struct TOptionsValues {
  bool ReloadOnActivate = false;
  bool AutoSave = false;
  bool LastSavedClient = false;
  std::int32_t CategoryItemId = -1;
  std::int32_t PriorityItemId = -1;
  std::int32_t ResponsibleItemId = -1;
  std::int32_t StateItemId = -1;
  bool operator==(const TOptionsValues&) const = default;
};

// One lookup of the box: its text column, its item query and its list.
struct TOptionsLookup {
  std::string FieldText;
  std::string ItemQuery;
  std::string ListQuery;
};

// Category, priority, responsible user and state, in this order.
const std::vector<TOptionsLookup>& OptionsLookups();
// The clients of extension 1, the task editor's client frame.
const TOptionsLookup& ClientLookup();

// What the options box says when lists of its defaults were not read:
// Fields names them ("priority"), Cause (may be empty) says why.
std::string ListsNotReadText(const std::vector<std::string>& Fields, const std::string& Cause);

// What OK does with the values: store them in the user's settings and save
// the settings record (also when nothing changed).
using TOptionsSave = std::function<void(const TOptionsValues&)>;

class TUserSetting;
// The box's values as the user's settings hold them.
TOptionsValues OptionsFromSetting(const TUserSetting& Setting);
// OK's save: the values into Setting, and Setting saved.
TOptionsSave SaveToSetting(TUserSetting& Setting);

}  // namespace kemu
