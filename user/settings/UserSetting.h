#pragma once
// The logged-on user's settings in the user program: loaded after login from
// the user's Memos row (Users.Setting_Id) on the database "Db", changed in
// memory by the forms, saved by the options box and at close. Two programs
// logged on as one user overwrite each other's record: the last save wins.
//
// Failures of the setting id, of the row and of the record are reported
// through TMsg.Error; engine failures pass to the caller.
//
// Thread rule: GUI thread only; the singleton is not guarded.
#include <cstdint>
#include <vector>

#include "user/settings/UserSettingRecord.h"

namespace kemu {

class TUserSetting {
public:
  // The one instance with the defaults, made on first use.
  static TUserSetting& Instance();
  // Frees it; the next Instance makes a fresh one.
  static void InstanceRelease();

  // Reads the record of row iUserSettingId; a negative id reads nothing.
  void Load(std::int32_t iUserId, std::int32_t iUserSettingId);
  // Writes the record over the row's Text; a negative id writes nothing.
  // Where the row is gone, a new row takes the record and the user's
  // Setting_Id is pointed at it, in one transaction. False where the record
  // could be stored nowhere (the user's own row gone too): the caller tells
  // the person, whose settings would otherwise be lost without a word.
  [[nodiscard]] bool Save();

  std::int32_t UserId() const { return FiUserId; }

  bool WordWrap() const { return FValues.WordWrap; }
  void SetWordWrap(bool Value) { FValues.WordWrap = Value; }
  bool ReloadOnActivate() const { return FValues.ReloadOnActivate; }
  void SetReloadOnActivate(bool Value) { FValues.ReloadOnActivate = Value; }
  bool AutoSave() const { return FValues.AutoSave; }
  void SetAutoSave(bool Value) { FValues.AutoSave = Value; }
  bool LastSavedClient() const { return FValues.LastSavedClient; }
  void SetLastSavedClient(bool Value) { FValues.LastSavedClient = Value; }
  std::int32_t CategoryItemId() const { return FValues.CategoryItemId; }
  void SetCategoryItemId(std::int32_t Value) { FValues.CategoryItemId = Value; }
  std::int32_t PriorityItemId() const { return FValues.PriorityItemId; }
  void SetPriorityItemId(std::int32_t Value) { FValues.PriorityItemId = Value; }
  std::int32_t ResponsibleItemId() const { return FValues.ResponsibleItemId; }
  void SetResponsibleItemId(std::int32_t Value) { FValues.ResponsibleItemId = Value; }
  std::int32_t StateItemId() const { return FValues.StateItemId; }
  void SetStateItemId(std::int32_t Value) { FValues.StateItemId = Value; }
  std::vector<std::uint32_t>& WorkList() { return FValues.WorkList; }
  // The column layouts, in the stored form the task list writes.
  TSettingBytes& GridColsAssigned() { return FValues.GridColsAssigned; }
  TSettingBytes& GridColsNotAssigned() { return FValues.GridColsNotAssigned; }
  TSettingBytes& GridColsFilter() { return FValues.GridColsFilter; }

  const TUserSettingValues& Values() const { return FValues; }

private:
  std::int32_t fiSettingId = 0;
  std::int32_t FiUserId = -1;
  TUserSettingValues FValues;
};

}  // namespace kemu
