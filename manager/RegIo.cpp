#include "manager/RegIo.h"

#include "Common/MsgUtils.h"
#include "gui/settings/QtSettingsStore.h"
#include "manager/ManagerTexts.h"

namespace manager {

namespace {

constexpr const char* ApplicationKey = "KEMU Manager1";
constexpr const char* WordWrapValue = "EWW";
constexpr std::size_t PlacementBytes = 16;
// The values sit at the top of the application's settings.
const std::string RootKey;

std::unique_ptr<TRegIo>& Singleton()
{
  static std::unique_ptr<TRegIo> Held;
  return Held;
}

void PutInt32(gui::TSettingsStore::TBytes& Out, std::int32_t Value)
{
  const auto U = static_cast<std::uint32_t>(Value);
  for (int Shift = 0; Shift < 32; Shift += 8) Out.push_back(static_cast<std::uint8_t>(U >> Shift));
}

std::int32_t GetInt32(const gui::TSettingsStore::TBytes& In, std::size_t At)
{
  std::uint32_t U = 0;
  for (int I = 3; I >= 0; --I) U = (U << 8) | In[At + static_cast<std::size_t>(I)];
  return static_cast<std::int32_t>(U);
}

}  // namespace

TRegIo& TRegIo::Instance()
{
  if (!Singleton())
    Singleton() = std::make_unique<TRegIo>(
        std::make_unique<gui::TQtSettingsStore>(QSettings::UserScope, Maker, ApplicationKey),
        std::make_unique<gui::TQtSettingsStore>(QSettings::SystemScope, Maker, ApplicationKey));
  return *Singleton();
}

void TRegIo::InstanceRelease() { Singleton().reset(); }

TRegIo::TRegIo(std::unique_ptr<gui::TSettingsStore> User, std::unique_ptr<gui::TSettingsStore> Default)
    : FUser(std::move(User)), FDefault(std::move(Default))
{
}

bool TRegIo::CurrentUserLoad()
{
  try {
    const std::optional<std::int32_t> Value = FUser->ReadInteger(RootKey, WordWrapValue);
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
    FUser->WriteInteger(RootKey, WordWrapValue, FbWordWrap ? 1 : 0);
    return true;
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

bool TRegIo::WindowSizeLoad(TWindowPlacement& aForm)
{
  bool Applied = false;
  try {
    if (!FUser->Exists(RootKey)) return false;
    const std::optional<gui::TSettingsStore::TBytes> MF = FUser->ReadBytes(RootKey, "MF");
    if (MF && MF->size() == PlacementBytes) {
      aForm.Left = GetInt32(*MF, 0);
      aForm.Top = GetInt32(*MF, 4);
      aForm.Width = GetInt32(*MF, 8);
      aForm.Height = GetInt32(*MF, 12);
      Applied = true;
    }
    const std::optional<std::int32_t> WS = FUser->ReadInteger(RootKey, "WS");
    if (!WS) throw gui::ESettingsError("The settings value WS is missing");
    aForm.State = *WS == 2 ? TWindowState::Maximized : TWindowState::Normal;
  } catch (const std::exception& Error) {
    kemu::TMsg::Error(std::string("Window position and size load failed: ") + Error.what(), 0);
  }
  return Applied;
}

bool TRegIo::WindowSizeSave(const TWindowPlacement& aForm)
{
  try {
    if (!FUser->Writable(RootKey)) return false;
    FUser->WriteInteger(RootKey, "WS", static_cast<std::int32_t>(aForm.State));
    if (aForm.State == TWindowState::Normal) {
      gui::TSettingsStore::TBytes MF;
      for (std::int32_t Value : {aForm.Left, aForm.Top, aForm.Width, aForm.Height}) PutInt32(MF, Value);
      FUser->WriteBytes(RootKey, "MF", MF);
    }
    return true;
  } catch (const std::exception& Error) {
    kemu::TMsg::Error(Error.what(), 0);
    return false;
  }
}

bool TRegIo::WindowSizeLoad(QWidget& aForm)
{
  TWindowPlacement Placement = PlacementOf(aForm);
  Placement.State = TWindowState::Normal;
  const bool Applied = WindowSizeLoad(Placement);
  ApplyPlacement(aForm, Placement);
  return Applied;
}

bool TRegIo::WindowSizeSave(const QWidget& aForm) { return WindowSizeSave(PlacementOf(aForm)); }

bool TRegIo::DefaultAvailable()
{
  try {
    return FDefault->Writable(RootKey);
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

bool TRegIo::DefaultLoad()
{
  try {
    return FDefault->Exists(RootKey);
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
    return false;
  }
}

bool TRegIo::DefaultSave()
{
  try {
    if (FDefault->Writable(RootKey)) return true;
    FsLastError = "No permission to write in the default registry file!";
  } catch (const std::exception& Error) {
    FsLastError = Error.what();
  }
  return false;
}

}  // namespace manager
