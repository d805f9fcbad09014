#pragma once
// Where messages go while no sink is installed: a message box with one OK
// button, shown and waited for. The default writes to stderr; the programs put
// their windowed box in its place at start, tests a recording double.
// Thread rule: GUI thread only; the installed box is not guarded.
#include <string>

namespace kemu {

enum class TMsgBoxType { Information, Warning, Error, Custom };

class TMsgBox {
public:
  virtual ~TMsgBox() = default;
  // Shows aText and returns once the person has closed the box.
  virtual void Show(TMsgBoxType aType, const std::string& aText) = 0;
};

// The box that writes "<type>: <text>" lines to stderr.
TMsgBox& StderrMsgBox();

// The box in use; the stderr box unless one was installed.
TMsgBox& CurrentMsgBox();
// Installs aBox (nullptr: the stderr box) and returns the previous one.
TMsgBox* SetMsgBox(TMsgBox* aBox);

// Installs a box for the life of the guard.
class TScopedMsgBox {
public:
  explicit TScopedMsgBox(TMsgBox& aBox) : FPrevious(SetMsgBox(&aBox)) {}
  ~TScopedMsgBox() { SetMsgBox(FPrevious); }
  TScopedMsgBox(const TScopedMsgBox&) = delete;
  TScopedMsgBox& operator=(const TScopedMsgBox&) = delete;

private:
  TMsgBox* FPrevious;
};

}  // namespace kemu
