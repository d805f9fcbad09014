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

// KEMUMa on File offscreen, with a settings folder of its own; its boxes
// and other output on stderr.
TRun RunManager(const std::string& File, const std::string& SettingsDir) {
  QProcess Program;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("QT_QPA_PLATFORM", "offscreen");
  Env.insert("XDG_CONFIG_HOME", QString::fromStdString(SettingsDir));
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

}  // namespace
}  // namespace manager::testing
