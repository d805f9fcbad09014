// The user program's entry: the command line, the debug output window, the
// database "Db", the main window, and the second start once the event loop
// runs.
#include <QApplication>

#include <string>
#include <vector>

#include "Common/MsgUtils.h"
#include "Common/ProgramEngine.h"
#include "Common/TaskSchema.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "gui/ExceptionGuard.h"
#include "gui/LoggingForm.h"
#include "gui/QtMessageBoxSeam.h"
#include "gui/QtPrompts.h"
#include "platform/FileSystem.h"
#include "user/forms/FormMain.h"
#include "user/logic/ExceptionPolicy.h"
#include "user/texts/StartArguments.h"

namespace {

// Opens the database as every form of the program reaches it; false after
// the error box when it cannot be opened.
bool OpenDatabase(qxl::TQXLDatabase& Db, const std::string& File, gui::TPrompts& Prompts) {
  Db.SetDatabaseName(kemu::TaskDatabaseName);
  Db.SetSessionName("Default");
  Db.MultiUser = true;
  Db.Exclusive = false;
  Db.MaxConnections = 5;
  Db.SetDatabaseFileName(File);
  Db.Password = kemu::TaskDatabasePassword;
  try {
    Db.Open();
    return true;
  } catch (...) {
    // Fatal or not, the program cannot go on without its database.
    const kemu::TExceptionVerdict Verdict = kemu::JudgeException(std::current_exception());
    if (Verdict.Fatal)
      kemu::TMsg::Fatal(Verdict.LogText, 0);
    else
      kemu::TMsg::Error(Verdict.LogText, 0);
    Prompts.Error(Verdict.BoxText);
    return false;
  }
}

// The program from its command line to the end of its event loop.
int Run(QApplication& App, gui::TPrompts& Prompts) {
  std::vector<std::string> Arguments;
  for (const QString& A : QApplication::arguments()) Arguments.push_back(A.toStdString());
  if (!Arguments.empty()) Arguments[0] = QApplication::applicationFilePath().toStdString();
  const kemu::TStartArguments Start =
      kemu::ParseStartArguments(Arguments, [](const std::string& F) { return platform::RealFileSystem().Exists(F); });

  gui::TfrmLogging Log;
  Log.Init(Start.LogLevel, Start.LogFile ? ".log" : "");
  kemu::TMsg::Info("Application %s V%s", {"KEMU", "1.10.12 "}, 0);
  if (Start.DatabaseFile.empty()) {
    Prompts.Error(kemu::DatabaseNotFoundText);
    return 1;
  }
  kemu::TMsg::Info("Database: " + Start.DatabaseFile, 0);

  const kemu::TProgramEngine Engine;
  int Code = 1;
  {
    qxl::TQXLDatabase Db;
    if (OpenDatabase(Db, Start.DatabaseFile, Prompts)) {
      kemu::TfrmMain Main(Db, Prompts);
      Main.show();
      bool Ended = false;
      Main.Guard().Post(&Main, [&] {
        if (!Main.StartUp()) {
          Ended = true;
          QApplication::quit();
        }
      });
      Code = App.exec();
      if (Ended) Code = 0;
    }
    Db.Close();
  }
  return Code;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QApplication::setApplicationName("KEMU");
  // Messages before the debug output window exists are shown in boxes.
  gui::TQtMessageBoxSeam Boxes;
  kemu::TScopedMsgBox InstallBoxes(Boxes);
  gui::TQtPrompts Prompts;
  try {
    return Run(App, Prompts);
  } catch (...) {
    // No failure ends the program by an abort: one that no window was there
    // to take (the start before the main window, the database's close after
    // it) is said in a box as any other.
    try {
      Prompts.Error(kemu::JudgeException(std::current_exception()).BoxText);
    } catch (...) {
    }
    return 1;
  }
}
