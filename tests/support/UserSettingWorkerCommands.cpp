/*
 * Runs the user-setting-save worker command. RunUserSettingWorkerCommand checks the argument list
 * and hands it to SaveRepeatedly. SaveRepeatedly opens the file, loads one settings row into the
 * TUserSetting singleton, waits at the shared gate, then assigns and saves the same seeded values
 * again and again, each save timed inside the gate's period. Saves refused with code -4 are
 * counted rather than thrown, so several workers can race on one row and each reports its tally.
 */
#include "tests/support/UserSettingWorkerCommands.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLEngineError.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "tools/WorkerGate.h"
#include "user/settings/UserSetting.h"

namespace kemu::testsupport {

// Seed's parity sets the four flags, and the ids count up from Seed. For Seed 2: WorkList holds 5
// entries of 2, GridColsAssigned 102 bytes of 2, GridColsFilter 2002 bytes of 4.
TUserSettingValues UserSettingFromSeed(std::int32_t Seed) {
  TUserSettingValues V;
  V.WordWrap = Seed % 2 == 1;
  V.ReloadOnActivate = Seed % 2 == 0;
  V.AutoSave = Seed % 2 == 1;
  V.LastSavedClient = Seed % 2 == 1;
  V.CategoryItemId = Seed;
  V.PriorityItemId = Seed + 1;
  V.ResponsibleItemId = Seed + 2;
  V.StateItemId = Seed + 3;
  V.WorkList.assign(static_cast<std::size_t>(3 + Seed % 5), static_cast<std::uint32_t>(Seed));
  V.GridColsAssigned.assign(static_cast<std::size_t>(100 + Seed), static_cast<std::uint8_t>(Seed));
  V.GridColsNotAssigned.assign(50, static_cast<std::uint8_t>(Seed + 1));
  V.GridColsFilter.assign(static_cast<std::size_t>(2000 + Seed), static_cast<std::uint8_t>(Seed + 2));
  return V;
}

void AssignUserSetting(TUserSetting& Settings, const TUserSettingValues& V) {
  Settings.SetWordWrap(V.WordWrap);
  Settings.SetReloadOnActivate(V.ReloadOnActivate);
  Settings.SetAutoSave(V.AutoSave);
  Settings.SetLastSavedClient(V.LastSavedClient);
  Settings.SetCategoryItemId(V.CategoryItemId);
  Settings.SetPriorityItemId(V.PriorityItemId);
  Settings.SetResponsibleItemId(V.ResponsibleItemId);
  Settings.SetStateItemId(V.StateItemId);
  Settings.WorkList() = V.WorkList;
  Settings.GridColsAssigned() = V.GridColsAssigned;
  Settings.GridColsNotAssigned() = V.GridColsNotAssigned;
  Settings.GridColsFilter() = V.GridColsFilter;
}

namespace {

int SaveRepeatedly(const std::string& File, const std::string& Gate, std::int32_t SettingId, std::int32_t Seed,
                   int Times) {
  qxl::TQXLEngineScope Engine;
  qxl::RegisterSQLExpressions();
  qxl::TQXLDatabase Db;
  Db.SetDatabaseName("Db");
  Db.SetDatabaseFileName(File);
  Db.Password = TaskDatabasePassword;
  Db.MultiUser = true;
  Db.Open();
  // Every worker passes 1 as the first argument, so they act as one user on the chosen row.
  TUserSetting& Settings = TUserSetting::Instance();
  Settings.Load(1, SettingId);
  const TUserSettingValues V = UserSettingFromSeed(Seed);
  // The values are built before the gate, so each timed period holds only the assignment and the
  // save.
  qxl::worker::PassGate(Gate);
  qxl::worker::TPeriod Period(Gate);
  int Saved = 0, Conflicts = 0;
  for (int Run = 0; Run < Times; ++Run) {
    Period.Begin();
    AssignUserSetting(Settings, V);
    // A save whose row another program changed between reading and writing
    // it is refused by the engine; the program reports that to the person.
    try {
      if (!Settings.Save()) throw std::runtime_error("the settings were stored nowhere");
      ++Saved;
    } catch (const qxl::EQXLEngineError& E) {
      // Any other engine error leaves SaveRepeatedly and ends the worker.
      if (E.ErrorCode() != -4) throw;
      ++Conflicts;
    }
    Period.Finish();
    // A lock given back and taken again at once is never free for anyone
    // else: each save rests a little afterwards, as a person would.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  Period.Print();
  std::printf("%d\n%d\n", Saved, Conflicts);
  TUserSetting::InstanceRelease();
  qxl::UnregisterSQLExpressions();
  return 0;
}

}  // namespace

std::optional<int> RunUserSettingWorkerCommand(const std::vector<std::string>& Args) {
  // Only a six-item list that starts with user-setting-save is handled; anything else gives
  // nullopt. std::stoi throws on SETTINGID, SEED or TIMES that is not a number.
  if (Args.size() == 6 && Args[0] == "user-setting-save")
    return SaveRepeatedly(Args[1], Args[2], std::stoi(Args[3]), std::stoi(Args[4]), std::stoi(Args[5]));
  return std::nullopt;
}

}  // namespace kemu::testsupport
