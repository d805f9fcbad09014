// The manager program's entry: the engine, the main window over the
// database named by the first argument (else KEMU.qxl beside the program),
// and the event loop.
#include <QApplication>

#include <optional>

#include "Common/MsgBox.h"
#include "Common/ProgramEngine.h"
#include "gui/ExceptionGuard.h"
#include "gui/QtMessageBoxSeam.h"
#include "gui/QtPrompts.h"
#include "gui/QtUserInterface.h"
#include "manager/FormMain.h"
#include "manager/ManagerTexts.h"
#include "manager/RegIo.h"

namespace {

int Run(QApplication& App) {
  const kemu::TProgramEngine Engine;
  gui::TQtUserInterface Dialogs;
  gui::TUserInterfaceInstallation InstallDialogs(Dialogs);
  gui::TQtPrompts Prompts;
  std::vector<std::string> Arguments;
  for (const QString& Argument : App.arguments().mid(1)) Arguments.push_back(Argument.toStdString());
  int Result = 0;
  {
    manager::TfrmMain Main(Prompts, Arguments, QCoreApplication::applicationDirPath().toStdString());
    Prompts.SetParent(&Main);
    Dialogs.SetParent(&Main);
    Main.show();
    Result = App.exec();
    Prompts.SetParent(nullptr);
    Dialogs.SetParent(nullptr);
  }
  manager::TRegIo::InstanceRelease();
  return Result;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QApplication::setApplicationName(manager::AppTitle);
  // Messages before the debug output window exists are shown in boxes, and
  // so is every error the guard catches. Without a screen (the offscreen
  // platform) no one could close a box: the seam's own stderr box takes them.
  gui::TQtMessageBoxSeam Boxes;
  std::optional<kemu::TScopedMsgBox> InstallBoxes;
  if (QGuiApplication::platformName() != "offscreen") InstallBoxes.emplace(Boxes);
  try {
    return Run(App);
  } catch (...) {
    // No failure ends the program by an abort: one that no window was there
    // to take (the start before the main window, the end after it) is said
    // in the standard box.
    try {
      kemu::CurrentMsgBox().Show(kemu::TMsgBoxType::Error, gui::ExceptionMessage(std::current_exception()));
    } catch (...) {
    }
    return 1;
  }
}
