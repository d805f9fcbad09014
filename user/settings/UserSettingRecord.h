#pragma once
// The logged-on user's settings as values, and their stored form: a record
// of entries, each a 32-bit tag, a 32-bit length and that many bytes of value
// (little endian), kept in the Text of the user's Memos row.
//
// Every entry is consumed by its stated length, whatever its tag: a known
// entry longer than its value has the rest skipped, one shorter than its
// value leaves the setting unchanged. A length below zero or past the end of
// the record, or a header cut short, ends the reading there; what was read
// before stays.
//
// Thread rule: plain values and pure functions.
#include <cstdint>
#include <optional>
#include <vector>

namespace kemu {

using TSettingBytes = std::vector<std::uint8_t>;

struct TUserSettingValues {
  bool WordWrap = false;
  bool ReloadOnActivate = true;
  bool AutoSave = false;
  bool LastSavedClient = false;
  std::int32_t CategoryItemId = -1;
  std::int32_t PriorityItemId = -1;
  std::int32_t ResponsibleItemId = -1;
  std::int32_t StateItemId = -1;
  std::vector<std::uint32_t> WorkList;
  // The task list's column layouts of the own, unassigned and all-tasks views.
  TSettingBytes GridColsAssigned, GridColsNotAssigned, GridColsFilter;

  bool operator==(const TUserSettingValues&) const = default;
};

class TUserSettingRecord {
public:
  enum TTag : std::int32_t {
    tWordWrap = 1001,
    tAutoSave = 1002,
    tLastSavedClient = 1003,
    tReloadOnActivate = 1012,
    tWorkList = 1100,
    tCategoryItemId = 2001,
    tPriorityItemId = 2002,
    tResponsibleItemId = 2003,
    tStateItemId = 2004,
    tGridColsAssigned = 9001,
    tGridColsNotAssigned = 9002,
    tGridColsFilter = 9003,
  };

  // Every setting, the work list only when it holds ids.
  static TSettingBytes Encode(const TUserSettingValues& Values);
  // Sets what the record's entries hold; a setting without an entry keeps
  // its value. Nothing when the whole record was read, else the tag of the
  // entry where reading stopped (0 when not even the tag was there).
  static std::optional<std::int32_t> Decode(const TSettingBytes& Record, TUserSettingValues& Values);
};

}  // namespace kemu
