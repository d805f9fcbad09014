#include "manager/RegIo.h"

#include <QSettings>

#include <stdexcept>

#include "manager/ManagerTexts.h"

namespace manager {

namespace {
constexpr const char* kApplicationKey = "KEMU Manager1";
constexpr const char* kWordWrapValue = "EWW";
}  // namespace

std::unique_ptr<TRegIo>& TRegIo::Slot()
{
  static std::unique_ptr<TRegIo> Held;
  return Held;
}

TRegIo& TRegIo::Instance()
{
  std::unique_ptr<TRegIo>& Held = Slot();
  if (!Held) Held.reset(new TRegIo());
  return *Held;
}

void TRegIo::InstanceRelease() { Slot().reset(); }

bool TRegIo::CurrentUserLoad()
{
  FbWordWrap = false;
  try {
    QSettings Settings(kMaker, kApplicationKey);
    if (Settings.status() != QSettings::NoError) throw std::runtime_error("The registry cannot be read");
    if (!Settings.contains(kWordWrapValue)) return false;
    FbWordWrap = Settings.value(kWordWrapValue).toInt() != 0;
    return true;
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

bool TRegIo::CurrentUserSave()
{
  try {
    QSettings Settings(kMaker, kApplicationKey);
    Settings.setValue(kWordWrapValue, FbWordWrap ? 1 : 0);
    Settings.sync();
    if (Settings.status() != QSettings::NoError) throw std::runtime_error("The registry cannot be written");
    return true;
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

}  // namespace manager
