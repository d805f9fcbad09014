#pragma once
// The manager's registry settings: the memo editor's word-wrap choice under
// "Tessik Works" / "KEMU Manager1", as the integer 0 or 1 in EWW. Kept and
// written back at close; nothing else reads it. A failure never raises: its
// message stays in LastError.
// Thread rule: the GUI thread; one instance per process (Instance).
#include <memory>
#include <string>

namespace manager {

class TRegIo {
public:
  static TRegIo& Instance();
  static void InstanceRelease();

  // EWW into WordWrap; a missing value or a failure gives false.
  bool CurrentUserLoad();
  bool CurrentUserSave();

  bool WordWrap() const { return FbWordWrap; }
  void SetWordWrap(bool Value) { FbWordWrap = Value; }
  const std::string& LastError() const { return FsLastError; }

private:
  TRegIo() = default;
  static std::unique_ptr<TRegIo>& Slot();

  std::string FsLastError;
  bool FbWordWrap = false;
};

}  // namespace manager
