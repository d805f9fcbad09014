#pragma once
// The manager's registry settings: the memo editor's word-wrap choice under
// "Tessik Works" / "KEMU Manager1", as the integer 0 or 1 in EWW. Kept and
// written back at close; nothing else reads it. A failure never raises: its
// message stays in LastError.
// Thread rule: the GUI thread; the singleton (Instance) is not guarded.
#include <memory>
#include <string>

#include "gui/settings/SettingsStore.h"

namespace manager {

class TRegIo {
public:
  // The one instance over QSettings, made on first use.
  static TRegIo& Instance();
  static void InstanceRelease();

  explicit TRegIo(std::unique_ptr<kemu::TSettingsStore> User);

  // EWW into WordWrap; a missing value or a failure gives false.
  bool CurrentUserLoad();
  // Writes EWW, making the key when it is missing.
  bool CurrentUserSave();

  bool WordWrap() const { return FbWordWrap; }
  void SetWordWrap(bool Value) { FbWordWrap = Value; }
  const std::string& LastError() const { return FsLastError; }

private:
  std::unique_ptr<kemu::TSettingsStore> FUser;
  std::string FsLastError;
  bool FbWordWrap = false;
};

}  // namespace manager
