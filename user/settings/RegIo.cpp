/*
 * Keeps the person's and the machine's settings in two settings stores, the user store and the
 * default store, both reached through one lazily made instance. The window and default routines
 * pass the work to gui helpers with the same empty key. The login values and the grid layout are
 * handled here; failures are caught and turned into a False answer plus LastError or a message.
 */
#include "user/settings/RegIo.h"

#include "Common/MsgUtils.h"
#include "gui/settings/ProgramSettings.h"
#include "gui/settings/QtSettingsStore.h"

namespace kemu {

namespace {

// The settings of the program are the whole of its file: no group inside.
constexpr const char* Key = "";
// Upper limit on a stored grid layout; a longer stored value is cut to this size on load.
constexpr std::size_t GridColumnBytes = 4096;

std::unique_ptr<TRegIo>& Singleton() {
  static std::unique_ptr<TRegIo> Instance;
  return Instance;
}

}  // namespace

// The first call builds both stores under one application name, one in user scope and one in
// system scope. After InstanceRelease the next call builds fresh ones.
TRegIo& TRegIo::Instance() {
  if (!Singleton())
    Singleton() = std::make_unique<TRegIo>(
        std::make_unique<gui::TQtSettingsStore>(QSettings::UserScope, "Tessik Works", "KEMU1"),
        std::make_unique<gui::TQtSettingsStore>(QSettings::SystemScope, "Tessik Works", "KEMU1"));
  return *Singleton();
}

void TRegIo::InstanceRelease() { Singleton().reset(); }

TRegIo::TRegIo(std::unique_ptr<gui::TSettingsStore> User, std::unique_ptr<gui::TSettingsStore> Default)
    : FUser(std::move(User)), FDefault(std::move(Default)) {}

std::int32_t TRegIo::RequiredInteger(const std::string& Name) {
  const std::optional<std::int32_t> Value = FUser->ReadInteger(Key, Name);
  if (!Value) throw gui::ESettingsError("The settings value " + Name + " is missing");
  return *Value;
}

bool TRegIo::WindowSizeLoad(TWindowPlacement& aForm) { return gui::WindowSizeLoad(*FUser, Key, aForm); }

bool TRegIo::WindowSizeSave(const TWindowPlacement& aForm) { return gui::WindowSizeSave(*FUser, Key, aForm); }

bool TRegIo::WindowSizeLoad(QWidget& aForm) { return gui::WindowSizeLoad(*FUser, Key, aForm); }

bool TRegIo::WindowSizeSave(const QWidget& aForm) { return gui::WindowSizeSave(*FUser, Key, aForm); }

bool TRegIo::CurrentUserLoad() {
  try {
    // A missing group answers False and leaves LastError as it was.
    if (!FUser->Exists(Key)) return false;
    // LPW is stored before LNI is read, so a missing LNI still overwrites LeftPanelWidth while the
    // call answers False.
    FiLeftPanelWidth = RequiredInteger("LPW");
    FiLoginNameIdx = RequiredInteger("LNI");
    return true;
  } catch (const std::exception& E) {
    FsLastError = E.what();
    return false;
  }
}

bool TRegIo::CurrentUserSave() {
  try {
    if (!FUser->Writable(Key)) return false;
    FUser->WriteInteger(Key, "LPW", FiLeftPanelWidth);
    FUser->WriteInteger(Key, "LNI", FiLoginNameIdx);
    return true;
  } catch (const std::exception& E) {
    FsLastError = E.what();
    return false;
  }
}

bool TRegIo::GridColLoad(std::vector<std::uint8_t>& aColumns) {
  try {
    if (!FUser->Exists(Key)) return false;
    std::optional<std::vector<std::uint8_t>> GC = FUser->ReadBytes(Key, "GC");
    // A missing or empty value answers False and leaves aColumns untouched.
    if (!GC || GC->empty()) return false;
    if (GC->size() > GridColumnBytes) GC->resize(GridColumnBytes);
    aColumns = std::move(*GC);
    return true;
  } catch (const std::exception& E) {
    TMsg::Error(std::string("Grid column load failed: ") + E.what(), 0);
    return false;
  }
}

bool TRegIo::GridColSave(const std::vector<std::uint8_t>& aColumns) {
  try {
    if (!FUser->Writable(Key)) return false;
    FUser->WriteBytes(Key, "GC", aColumns);
    return true;
  } catch (const std::exception& E) {
    TMsg::Error(std::string("Grid column save failed: ") + E.what(), 0);
    return false;
  }
}

bool TRegIo::DefaultAvailable() { return gui::DefaultAvailable(*FDefault, Key, FsLastError); }

bool TRegIo::DefaultLoad() { return gui::DefaultLoad(*FDefault, Key, FsLastError); }

bool TRegIo::DefaultSave() { return gui::DefaultSave(*FDefault, Key, FsLastError); }

}  // namespace kemu
