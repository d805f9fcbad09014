/*
 * Stores a window's placement under a key as "MF" bytes and a "WS" integer, and checks the default
 * user's store. Every routine catches the store's exceptions, so callers only ever see false. The
 * Qt-window overloads take the widget's current placement as the starting point, run the
 * byte-level load, then fit and apply the result through LoadPlacement; saves read PlacementOf and
 * write WS before MF.
 */
#include "gui/settings/ProgramSettings.h"

#include <cstdint>
#include <optional>

#include "Common/MsgUtils.h"

namespace gui {

namespace {

// Four int32 fields of four bytes each.
constexpr std::size_t PlacementBytes = 16;

void PutInt32(TSettingsStore::TBytes& Out, std::int32_t Value) {
  const auto U = static_cast<std::uint32_t>(Value);
  // Little-endian, lowest byte first: 0x01020304 gives 04 03 02 01, and -1 goes through uint32 to
  // give four FF bytes.
  for (int Shift = 0; Shift < 32; Shift += 8) Out.push_back(static_cast<std::uint8_t>(U >> Shift));
}

std::int32_t GetInt32(const TSettingsStore::TBytes& In, std::size_t At) {
  std::uint32_t U = 0;
  // Byte At+3 is shifted in first, so 04 03 02 01 rebuilds 0x01020304; the caller must guarantee
  // four bytes from At.
  for (int I = 3; I >= 0; --I) U = (U << 8) | In[At + static_cast<std::size_t>(I)];
  return static_cast<std::int32_t>(U);
}

}  // namespace

bool WindowSizeLoad(TSettingsStore& Store, const std::string& Key, TWindowPlacement& Placement) {
  bool Applied = false;
  try {
    // A missing key returns false with no message and leaves Placement untouched.
    if (!Store.Exists(Key)) return false;
    const std::optional<TSettingsStore::TBytes> MF = Store.ReadBytes(Key, "MF");
    // A missing MF, or one of any length other than 16, is ignored; the fields keep their values
    // and WS is still read.
    if (MF && MF->size() == PlacementBytes) {
      Placement.Left = GetInt32(*MF, 0);
      Placement.Top = GetInt32(*MF, 4);
      Placement.Width = GetInt32(*MF, 8);
      Placement.Height = GetInt32(*MF, 12);
      Applied = true;
    }
    const std::optional<std::int32_t> WS = Store.ReadInteger(Key, "WS");
    // This throw reaches the catch below, so the failure is reported while MF, if applied, stays
    // applied.
    if (!WS) throw ESettingsError("The settings value WS is missing");
    // Only 2 maximises; a stored 1 (minimised) comes back as the normal state.
    Placement.State = *WS == 2 ? TWindowState::Maximized : TWindowState::Normal;
  } catch (const std::exception& Error) {
    kemu::TMsg::Error(std::string("Window position and size load failed: ") + Error.what(), 0);
  }
  return Applied;
}

bool WindowSizeSave(TSettingsStore& Store, const std::string& Key, const TWindowPlacement& Placement) {
  try {
    if (!Store.Writable(Key)) return false;
    // WS is written for every state, but MF only for a normal window, so the store keeps the last
    // normal geometry of a window saved while maximised.
    Store.WriteInteger(Key, "WS", static_cast<std::int32_t>(Placement.State));
    if (Placement.State == TWindowState::Normal) {
      TSettingsStore::TBytes MF;
      for (std::int32_t Value : {Placement.Left, Placement.Top, Placement.Width, Placement.Height}) PutInt32(MF, Value);
      Store.WriteBytes(Key, "MF", MF);
    }
    return true;
  } catch (const std::exception& Error) {
    kemu::TMsg::Error(Error.what(), 0);
    return false;
  }
}

bool WindowSizeLoad(TSettingsStore& Store, const std::string& Key, QWidget& Window) {
  TWindowPlacement Placement = PlacementOf(Window);
  // Starting from Normal means a missing or unreadable WS gives the normal state, not the window's
  // current one.
  Placement.State = TWindowState::Normal;
  const bool Applied = WindowSizeLoad(Store, Key, Placement);
  // Applied even when nothing was loaded, so the window is still fitted onto a screen.
  LoadPlacement(Window, Placement);
  return Applied;
}

bool WindowSizeSave(TSettingsStore& Store, const std::string& Key, const QWidget& Window) {
  return WindowSizeSave(Store, Key, PlacementOf(Window));
}

bool DefaultAvailable(TSettingsStore& Default, const std::string& Key, std::string& LastError) {
  try {
    // Some stores may raise here; the text goes to LastError.
    return Default.Writable(Key);
  } catch (const std::exception& Error) {
    LastError = Error.what();
    return false;
  }
}

bool DefaultLoad(TSettingsStore& Default, const std::string& Key, std::string& LastError) {
  try {
    // Only checks that something is stored; nothing is read.
    return Default.Exists(Key);
  } catch (const std::exception& Error) {
    LastError = Error.what();
    return false;
  }
}

bool DefaultSave(TSettingsStore& Default, const std::string& Key, std::string& LastError) {
  try {
    // A store that answers false without raising gets a fixed message.
    if (Default.Writable(Key)) return true;
    LastError = "No permission to write in the default registry file!";
  } catch (const std::exception& Error) {
    LastError = Error.what();
  }
  return false;
}

}  // namespace gui
