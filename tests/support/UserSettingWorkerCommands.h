#pragma once
// A command of the storage worker program that saves a user's settings
// record as the user program does, as one of several programs logged on as
// the same user. Linked into qxl_store_worker only when the tests are built.
//
//   user-setting-save FILE GATE SETTINGID SEED TIMES
//       opens FILE as "Db" with the task database's password, loads the
//       settings of row SETTINGID, waits at GATE (tools/WorkerGate.h), then
//       saves TIMES times a record whose every setting comes from SEED
//       (UserSettingFromSeed) and prints "period START END", then the
//       number of saves made and of saves refused, one a line: a save the
//       engine refuses because another program changed the row in between
//       (-4) is counted, not raised.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "user/settings/UserSetting.h"
#include "user/settings/UserSettingRecord.h"

namespace kemu::testsupport {

// The settings a worker with Seed saves: every field differs between seeds.
TUserSettingValues UserSettingFromSeed(std::int32_t Seed);

// Gives Settings every one of Values through its setters, as the program's
// forms do, for the next save.
void AssignUserSetting(TUserSetting& Settings, const TUserSettingValues& Values);

std::optional<int> RunUserSettingWorkerCommand(const std::vector<std::string>& Args);

}  // namespace kemu::testsupport
