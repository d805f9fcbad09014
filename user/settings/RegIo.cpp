#include "user/settings/RegIo.h"


#include "Common/MsgUtils.h"
#include "gui/settings/QtSettingsStore.h"

namespace kemu {

namespace {

// The settings of the program are the whole of its file: no group inside.
constexpr const char* Key = "";
constexpr std::size_t PlacementBytes = 16;
constexpr std::size_t GridColumnBytes = 4096;

std::unique_ptr<TRegIo>& Singleton() {
  static std::unique_ptr<TRegIo> Instance;
  return Instance;
}

void PutInt32(std::vector<std::uint8_t>& Out, std::int32_t Value) {
  const auto U = static_cast<std::uint32_t>(Value);
  for (int Shift = 0; Shift < 32; Shift += 8) Out.push_back(static_cast<std::uint8_t>(U >> Shift));
}

std::int32_t GetInt32(const std::vector<std::uint8_t>& In, std::size_t At) {
  std::uint32_t U = 0;
  for (int i = 3; i >= 0; --i) U = (U << 8) | In[At + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(U);
}

}  // namespace

TRegIo& TRegIo::Instance() {
  if (!Singleton())
    Singleton() = std::make_unique<TRegIo>(
        std::make_unique<TQtSettingsStore>(QSettings::UserScope, "Tessik Works", "KEMU1"),
        std::make_unique<TQtSettingsStore>(QSettings::SystemScope, "Tessik Works", "KEMU1"));
  return *Singleton();
}

void TRegIo::InstanceRelease() { Singleton().reset(); }

TRegIo::TRegIo(std::unique_ptr<TSettingsStore> User, std::unique_ptr<TSettingsStore> Default)
    : FUser(std::move(User)), FDefault(std::move(Default)) {}

std::int32_t TRegIo::RequiredInteger(const std::string& Name) {
  const std::optional<std::int32_t> Value = FUser->ReadInteger(Key, Name);
  if (!Value) throw ESettingsError("The settings value " + Name + " is missing");
  return *Value;
}

bool TRegIo::WindowSizeLoad(TWindowPlacement& aForm) {
  bool Applied = false;
  try {
    if (!FUser->Exists(Key)) return false;
    const auto MF = FUser->ReadBytes(Key, "MF");
    if (MF && MF->size() == PlacementBytes) {
      aForm.Top = GetInt32(*MF, 4);
      aForm.Left = GetInt32(*MF, 0);
      aForm.Width = GetInt32(*MF, 8);
      aForm.Height = GetInt32(*MF, 12);
      Applied = true;
    }
    aForm.State = RequiredInteger("WS") == 2 ? TWindowState::Maximized : TWindowState::Normal;
  } catch (const std::exception& E) {
    TMsg::Error(std::string("Window position and size load failed: ") + E.what(), 0);
  }
  return Applied;
}

bool TRegIo::WindowSizeSave(const TWindowPlacement& aForm) {
  try {
    if (!FUser->Writable(Key)) return false;
    FUser->WriteInteger(Key, "WS", static_cast<std::int32_t>(aForm.State));
    if (aForm.State == TWindowState::Normal) {
      std::vector<std::uint8_t> MF;
      for (std::int32_t Value : {aForm.Left, aForm.Top, aForm.Width, aForm.Height}) PutInt32(MF, Value);
      FUser->WriteBytes(Key, "MF", MF);
    }
    return true;
  } catch (const std::exception& E) {
    TMsg::Error(E.what(), 0);
    return false;
  }
}

bool TRegIo::WindowSizeLoad(QWidget& aForm) {
  TWindowPlacement Placement = PlacementOf(aForm);
  Placement.State = TWindowState::Normal;
  const bool Applied = WindowSizeLoad(Placement);
  ApplyPlacement(aForm, Placement);
  return Applied;
}

bool TRegIo::WindowSizeSave(const QWidget& aForm) { return WindowSizeSave(PlacementOf(aForm)); }

bool TRegIo::CurrentUserLoad() {
  try {
    if (!FUser->Exists(Key)) return false;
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

bool TRegIo::DefaultAvailable() {
  try {
    return FDefault->Writable(Key);
  } catch (const std::exception& E) {
    FsLastError = E.what();
    return false;
  }
}

bool TRegIo::DefaultLoad() {
  try {
    return FDefault->Exists(Key);
  } catch (const std::exception& E) {
    FsLastError = E.what();
    return false;
  }
}

bool TRegIo::DefaultSave() {
  try {
    if (FDefault->Writable(Key)) return true;
    FsLastError = "No permission to write in the default registry file!";
  } catch (const std::exception& E) {
    FsLastError = E.what();
  }
  return false;
}

}  // namespace kemu
