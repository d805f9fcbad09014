#include "manager/RegIo.h"

#include "gui/settings/QtSettingsStore.h"
#include "manager/ManagerTexts.h"

namespace manager {

namespace {

constexpr const char* kApplicationKey = "KEMU Manager1";
constexpr const char* kWordWrapValue = "EWW";
// The values sit at the top of the application's settings.
const std::string kKey;

std::unique_ptr<TRegIo>& Singleton()
{
  static std::unique_ptr<TRegIo> Held;
  return Held;
}

}  // namespace

TRegIo& TRegIo::Instance()
{
  if (!Singleton())
    Singleton() = std::make_unique<TRegIo>(
        std::make_unique<kemu::TQtSettingsStore>(QSettings::UserScope, kMaker, kApplicationKey));
  return *Singleton();
}

void TRegIo::InstanceRelease() { Singleton().reset(); }

TRegIo::TRegIo(std::unique_ptr<kemu::TSettingsStore> User) : FUser(std::move(User)) {}

bool TRegIo::CurrentUserLoad()
{
  try {
    const std::optional<std::int32_t> Value = FUser->ReadInteger(kKey, kWordWrapValue);
    if (!Value) return false;
    FbWordWrap = *Value != 0;
    return true;
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

bool TRegIo::CurrentUserSave()
{
  try {
    FUser->WriteInteger(kKey, kWordWrapValue, FbWordWrap ? 1 : 0);
    return true;
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

}  // namespace manager
