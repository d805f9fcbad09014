// KEMUMa started as a program on files it cannot work with: a missing file,
// another program's database, a database whose AppInternals was dropped, and
// one whose AppInternals another process holds. Each gives the standard box
// (on the offscreen platform the box seam writes it to stderr) and a clean
// end with exit code 1, never an uncaught exception.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <filesystem>
#include <functional>

#include "tests/manager/ManagerTestDb.h"
#include "tests/user/DriverProcess.h"

namespace manager::testing {
namespace {

using ::testing::Contains;

struct TRun {
  int ExitCode = -1;
  bool Crashed = false;
  std::string Errors;
};

std::string ProgramPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "manager" / "KEMUMa").string();
}

// The library that makes KEMUMa's start raise before its main window.
std::string StartFailurePath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libqxl_start_failure.so").string();
}

// KEMUMa on File offscreen, with a settings folder of its own; its boxes
// and other output on stderr. Preload: a library loaded into it first.
TRun RunManager(const std::string& File, const std::string& SettingsDir, const std::string& Preload = "") {
  QProcess Program;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("QT_QPA_PLATFORM", "offscreen");
  Env.insert("XDG_CONFIG_HOME", QString::fromStdString(SettingsDir));
  if (!Preload.empty()) {
    Env.insert("LD_PRELOAD", QString::fromStdString(Preload));
    // Under AddressSanitizer its runtime is then not the first library.
    const QString Asan = Env.value("ASAN_OPTIONS");
    Env.insert("ASAN_OPTIONS", (Asan.isEmpty() ? "" : Asan + ":") + "verify_asan_link_order=0");
  }
  Program.setProcessEnvironment(Env);
  Program.start(QString::fromStdString(ProgramPath()), {QString::fromStdString(File)});
  TRun Run;
  if (!Program.waitForStarted(60000) || !Program.waitForFinished(300000)) {
    Program.kill();
    Program.waitForFinished();
    Run.Crashed = true;
    return Run;
  }
  Run.Crashed = Program.exitStatus() != QProcess::NormalExit;
  Run.ExitCode = Program.exitCode();
  Run.Errors = Program.readAllStandardError().toStdString();
  return Run;
}

TEST(ManagerStartProcesses, AFileItCannotUseGivesTheBoxAndACleanEnd) {
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath() << " is not built";
  struct TCase {
    const char* Name;
    // Prepares the open database; returns the file KEMUMa gets.
    std::function<std::string(TManagerDbScope&)> Prepare;
    std::string BoxText;
  };
  std::unique_ptr<kemu::testing::TDriverProcess> Holder;
  const std::vector<TCase> Cases{
      {"missing file", [](TManagerDbScope& Scope) { return Scope.Path("none.qxl"); },
       "Error: Database file not found!"},
      {"AppInternals dropped",
       [](TManagerDbScope& Scope) {
         Exec("DROP TABLE AppInternals");
         return Scope.File();
       },
       "Error: The database file has no table 'AppInternals'. KEMU Manager cannot work without it and will be "
       "closed."},
      {"another program's database",
       [](TManagerDbScope& Scope) {
         for (const char* Table :
              {"Clients", "Users", "Memos", "AppInternals", "AppTexts", "Categories", "Priorities", "States"})
           Exec(std::string("DROP TABLE ") + Table);
         Exec("CREATE TABLE Orders (Id INTEGER, Item VARCHAR(20))");
         return Scope.File();
       },
       "Error: The database file has no tables 'Memos', 'Clients', 'Categories', 'Priorities', 'States', 'Users', "
       "'AppInternals', 'AppTexts'. KEMU Manager cannot work without them and will be closed."},
      {"AppInternals held by another process",
       [&Holder](TManagerDbScope& Scope) {
         Holder = std::make_unique<kemu::testing::TDriverProcess>(std::vector<std::string>{Scope.File(), "demo", ""},
                                                                  Scope.Path("holder.out"));
         EXPECT_THAT(Holder->Do("hold AppInternals"), Contains("ok hold"));
         return Scope.File();
       },
       "Error: Cannot open table 'AppInternals'. Table is locked"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TManagerDbScope Scope;
    const std::string File = Case.Prepare(Scope);
    Scope.Db().Close();
    const TRun Run = RunManager(File, Scope.Path("settings"));
    Holder.reset();
    EXPECT_FALSE(Run.Crashed) << Run.Errors;
    EXPECT_EQ(Run.ExitCode, 1) << Run.Errors;
    EXPECT_EQ(Run.Errors.find("terminate called"), std::string::npos) << Run.Errors;
    EXPECT_NE(Run.Errors.find(Case.BoxText), std::string::npos) << Run.Errors;
  }
}

// A failure of the start before the main window exists, which no window's
// guard takes: the entry's own catch says it in the standard box and ends
// the program with exit code 1, never by an abort.
TEST(ManagerStartProcesses, AStartThatRaisesBeforeTheMainWindowGivesTheBoxAndACleanEnd) {
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath() << " is not built";
  ASSERT_TRUE(std::filesystem::exists(StartFailurePath())) << StartFailurePath() << " is not built";
  TManagerDbScope Scope;
  Scope.Db().Close();
  const TRun Run = RunManager(Scope.File(), Scope.Path("settings"), StartFailurePath());
  EXPECT_FALSE(Run.Crashed) << Run.Errors;
  EXPECT_EQ(Run.ExitCode, 1) << Run.Errors;
  EXPECT_EQ(Run.Errors.find("terminate called"), std::string::npos) << Run.Errors;
  EXPECT_NE(Run.Errors.find("Error: The program's folder could not be read (a failure the test put into the start)."),
            std::string::npos)
      << Run.Errors;
}

}  // namespace
}  // namespace manager::testing
