#pragma once
// The user program's settings that belong to the person and the machine
// rather than to the database: the main window's place and state, the width
// of the left panel and the last entry chosen in the login box. They live in
// the settings of "Tessik Works" "KEMU1"; the default user's settings are the
// machine's scope of the same name.
//
// No routine raises: the window and grid routines report a failure through
// TMsg.Error, the others keep it in LastError; all answer False then.
//
// Thread rule: GUI thread only; the singleton is not guarded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/settings/SettingsStore.h"
#include "gui/settings/WindowPlacement.h"

class QWidget;

namespace kemu {

using gui::TWindowPlacement;
using gui::TWindowState;

class TRegIo {
public:
  // The one instance over QSettings, made on first use.
  static TRegIo& Instance();
  static void InstanceRelease();

  TRegIo(std::unique_ptr<gui::TSettingsStore> User, std::unique_ptr<gui::TSettingsStore> Default);

  // "MF" (Left, Top, Width, Height, 16 bytes) is applied only when it has
  // 16 bytes; "WS" 2 maximises, any other value gives the normal state.
  // True when MF was applied.
  bool WindowSizeLoad(TWindowPlacement& aForm);
  // "WS" always, "MF" only in the normal state.
  bool WindowSizeSave(const TWindowPlacement& aForm);
  bool WindowSizeLoad(QWidget& aForm);
  bool WindowSizeSave(const QWidget& aForm);

  // "LPW" into LeftPanelWidth, then "LNI" into LoginNameIdx; True when both were read.
  bool CurrentUserLoad();
  bool CurrentUserSave();

  // A grid's stored column layout, "GC", at most 4096 bytes.
  bool GridColLoad(std::vector<std::uint8_t>& aColumns);
  bool GridColSave(const std::vector<std::uint8_t>& aColumns);

  // The default user's settings: writable, present, opened for writing.
  bool DefaultAvailable();
  bool DefaultLoad();
  bool DefaultSave();

  const std::string& LastError() const { return FsLastError; }
  std::int32_t LeftPanelWidth() const { return FiLeftPanelWidth; }
  void SetLeftPanelWidth(std::int32_t Value) { FiLeftPanelWidth = Value; }
  std::int32_t LoginNameIdx() const { return FiLoginNameIdx; }
  void SetLoginNameIdx(std::int32_t Value) { FiLoginNameIdx = Value; }

private:
  // The value, or gui::ESettingsError naming the missing one.
  std::int32_t RequiredInteger(const std::string& Name);

  std::unique_ptr<gui::TSettingsStore> FUser, FDefault;
  std::string FsLastError;
  std::int32_t FiLeftPanelWidth = 0;
  std::int32_t FiLoginNameIdx = 0;
};

}  // namespace kemu
