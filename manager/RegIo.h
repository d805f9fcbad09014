#pragma once
// The manager's registry settings under "Tessik Works" / "KEMU Manager1":
// the memo editor's word-wrap choice as the integer 0 or 1 in EWW, kept and
// written back at close, which nothing else reads. The window and
// default-user routines behave as the user program's under the manager's
// key (the default user's settings are the machine's scope of that name);
// the program never calls them.
//
// No routine raises: the window routines report a failure through
// TMsg.Error, the others keep it in LastError; all answer False then.
//
// Thread rule: the GUI thread; the singleton (Instance) is not guarded.
#include <memory>
#include <string>

#include "gui/settings/SettingsStore.h"
#include "gui/settings/WindowPlacement.h"

class QWidget;

namespace manager {

using gui::TWindowPlacement;
using gui::TWindowState;

class TRegIo {
public:
  // The one instance over QSettings, made on first use.
  static TRegIo& Instance();
  static void InstanceRelease();

  TRegIo(std::unique_ptr<gui::TSettingsStore> User, std::unique_ptr<gui::TSettingsStore> Default);

  // EWW into WordWrap; a missing value or a failure gives false.
  bool CurrentUserLoad();
  // Writes EWW, making the key when it is missing.
  bool CurrentUserSave();

  // "MF" (Left, Top, Width, Height, 16 bytes) is applied only when it has
  // 16 bytes; "WS" 2 maximises, any other value gives the normal state.
  // True when MF was applied.
  bool WindowSizeLoad(TWindowPlacement& aForm);
  // "WS" always, "MF" only in the normal state.
  bool WindowSizeSave(const TWindowPlacement& aForm);
  bool WindowSizeLoad(QWidget& aForm);
  bool WindowSizeSave(const QWidget& aForm);

  // The default user's settings: writable, present, opened for writing.
  bool DefaultAvailable();
  bool DefaultLoad();
  bool DefaultSave();

  bool WordWrap() const { return FbWordWrap; }
  void SetWordWrap(bool Value) { FbWordWrap = Value; }
  const std::string& LastError() const { return FsLastError; }

private:
  std::unique_ptr<gui::TSettingsStore> FUser, FDefault;
  std::string FsLastError;
  bool FbWordWrap = false;
};

}  // namespace manager
