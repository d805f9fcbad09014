/*
 * Keeps the manager's word-wrap flag and window placement in a per-user settings store, and
 * reaches a machine-scope store for the default user's settings. Instance builds both stores over
 * QSettings on its first call, and InstanceRelease drops them. The word-wrap load and save catch
 * exceptions, keep the message in FsLastError and answer false.
 */
#include "manager/RegIo.h"

#include "Common/MsgUtils.h"
#include "gui/settings/ProgramSettings.h"
#include "gui/settings/QtSettingsStore.h"
#include "manager/ManagerTexts.h"

namespace manager {

namespace {

constexpr const char* ApplicationKey = "KEMU Manager1";
constexpr const char* WordWrapValue = "EWW";
// The values sit at the top of the application's settings.
const std::string RootKey;

std::unique_ptr<TRegIo>& Singleton() {
  // Being function-local, the holder is made on first call, not at static initialisation.
  static std::unique_ptr<TRegIo> Held;
  return Held;
}

}  // namespace

TRegIo& TRegIo::Instance() {
  // After InstanceRelease, the next call builds fresh stores.
  if (!Singleton())
    Singleton() = std::make_unique<TRegIo>(
        std::make_unique<gui::TQtSettingsStore>(QSettings::UserScope, Maker, ApplicationKey),
        std::make_unique<gui::TQtSettingsStore>(QSettings::SystemScope, Maker, ApplicationKey));
  return *Singleton();
}

void TRegIo::InstanceRelease() { Singleton().reset(); }

TRegIo::TRegIo(std::unique_ptr<gui::TSettingsStore> User, std::unique_ptr<gui::TSettingsStore> Default)
    : FUser(std::move(User)), FDefault(std::move(Default)) {}

bool TRegIo::CurrentUserLoad() {
  try {
    const std::optional<std::int32_t> Value = FUser->ReadInteger(RootKey, WordWrapValue);
    // A missing value leaves FbWordWrap as it was.
    if (!Value) return false;
    // Any nonzero value counts as on, so a stored 2 reads as true.
    FbWordWrap = *Value != 0;
    return true;
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

bool TRegIo::CurrentUserSave() {
  try {
    FUser->WriteInteger(RootKey, WordWrapValue, FbWordWrap ? 1 : 0);
    return true;
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

bool TRegIo::WindowSizeLoad(TWindowPlacement& aForm) { return gui::WindowSizeLoad(*FUser, RootKey, aForm); }

bool TRegIo::WindowSizeSave(const TWindowPlacement& aForm) { return gui::WindowSizeSave(*FUser, RootKey, aForm); }

bool TRegIo::WindowSizeLoad(QWidget& aForm) { return gui::WindowSizeLoad(*FUser, RootKey, aForm); }

bool TRegIo::WindowSizeSave(const QWidget& aForm) { return gui::WindowSizeSave(*FUser, RootKey, aForm); }

// FsLastError is passed so that the helper can record its failure there.
bool TRegIo::DefaultAvailable() { return gui::DefaultAvailable(*FDefault, RootKey, FsLastError); }

bool TRegIo::DefaultLoad() { return gui::DefaultLoad(*FDefault, RootKey, FsLastError); }

bool TRegIo::DefaultSave() { return gui::DefaultSave(*FDefault, RootKey, FsLastError); }

}  // namespace manager
