// The fresh-database tool as a person runs it: its exit codes and messages,
// and what it leaves on disk for each way of calling it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "tests/engine/storage/StorageTestUtil.h"

using namespace kemu;
using namespace qxl;

namespace {

// ExitCode stays -1 when the tool could not be started or did not exit normally.
struct TRun {
  int ExitCode;
  std::string Output;  // stdout and stderr
};

// Runs kemu_newdb from QXL_TOOLS_DIR, or from the current folder when that is unset, through the
// shell with stderr merged into stdout; Arguments are passed to the shell as they are.
TRun RunTool(const std::string& Arguments) {
  const char* Dir = std::getenv("QXL_TOOLS_DIR");
  const std::string Command = std::string(Dir ? Dir : ".") + "/kemu_newdb " + Arguments + " 2>&1";
  TRun Run{-1, ""};
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) return Run;
  char Buffer[512];
  while (std::fgets(Buffer, sizeof Buffer, Pipe)) Run.Output += Buffer;
  const int Status = ::pclose(Pipe);
  // pclose returns a wait status; only a normal exit gives its code, and a tool killed by a signal
  // gives -1.
  Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Run;
}

class KemuNewDb : public ::testing::Test {
protected:
  TQXLEngineScope Engine;
  TScratchDir Dir;
  // Declared after Dir so that Dir is built before Dir.File runs; the file itself is not created
  // here.
  std::string File = Dir.File("kemu.qxl");
};

TEST_F(KemuNewDb, WrongArgumentsMakeNoFile) {
  const struct {
    std::string Arguments, Says;
  } Cases[] = {
      {"", "no file given"},
      {File + " --connections", "--connections"},
      {File + " --connections 0", "--connections"},
      {File + " --connections 1001", "--connections"},
      {File + " --connections five", "--connections"},
      {File + " --demo --old-structure", "exclude"},
      {File + " --quick", "'--quick'"},
      {File + " " + Dir.File("second.qxl"), "unexpected argument"},
  };
  // Every bad call must exit with 2, name its problem, print the usage line and leave no database
  // file; for example 0 and 1001 connections both fail the same way.
  for (const auto& Case : Cases) {
    const TRun Run = RunTool(Case.Arguments);
    EXPECT_EQ(Run.ExitCode, 2) << Case.Arguments << ": " << Run.Output;
    EXPECT_NE(Run.Output.find(Case.Says), std::string::npos) << Run.Output;
    EXPECT_NE(Run.Output.find("usage: kemu_newdb FILE"), std::string::npos) << Run.Output;
    EXPECT_FALSE(platform::RealFileSystem().Exists(File)) << Case.Arguments;
  }
}

// Reopening the made file with the task password shows the --connections value stored as
// MaxConnections, next to the TaskList table.
TEST_F(KemuNewDb, MakesAFileWithItsSessionSlots) {
  const TRun Run = RunTool(File + " --connections 7");
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  TQXLDatabase Db;
  Db.SetDatabaseName("Made");
  Db.SetDatabaseFileName(File);
  Db.Password = TaskDatabasePassword;
  Db.Open();
  EXPECT_EQ(Db.MaxConnections, 7);
  EXPECT_TRUE(Db.TableExists("TaskList"));
}

TEST_F(KemuNewDb, KeepsAnExistingFileUnlessForced) {
  ASSERT_EQ(RunTool(File).ExitCode, 0);
  const auto Fresh = ReadWholeFile(File);
  // Exit code 3 means an existing file is refused; its bytes must stay the same, and only --force
  // lets the demo database replace it.
  const TRun Refused = RunTool(File + " --demo");
  EXPECT_EQ(Refused.ExitCode, 3) << Refused.Output;
  EXPECT_NE(Refused.Output.find("--force"), std::string::npos) << Refused.Output;
  EXPECT_EQ(ReadWholeFile(File), Fresh);
  const TRun Forced = RunTool(File + " --demo --force");
  EXPECT_EQ(Forced.ExitCode, 0) << Forced.Output;
  EXPECT_GT(ReadWholeFile(File).size(), 0u);
  EXPECT_NE(ReadWholeFile(File), Fresh);
}

TEST_F(KemuNewDb, NeverReplacesAFileInUse) {
  ASSERT_EQ(RunTool(File).ExitCode, 0);
  TQXLDatabase Db;
  Db.SetDatabaseName("InUse");
  Db.SetDatabaseFileName(File);
  Db.Password = TaskDatabasePassword;
  Db.MultiUser = true;
  Db.Open();
  const auto Before = ReadWholeFile(File);
  // A multi-user connection on the file makes even --force fail with 4 and "in use", leaving the
  // file unchanged and the connection still working.
  const TRun Run = RunTool(File + " --force");
  EXPECT_EQ(Run.ExitCode, 4) << Run.Output;
  EXPECT_NE(Run.Output.find("in use"), std::string::npos) << Run.Output;
  EXPECT_EQ(ReadWholeFile(File), Before);
  EXPECT_TRUE(Db.TableExists("Users"));
}

TEST_F(KemuNewDb, AMissingFolderFailsWithoutAFile) {
  const std::string Missing = Dir.File("missing/kemu.qxl");
  // Parent folders are not made for the database: a missing folder gives exit code 1, the path in
  // the output, and no file.
  const TRun Run = RunTool(Missing);
  EXPECT_EQ(Run.ExitCode, 1) << Run.Output;
  EXPECT_NE(Run.Output.find(Missing), std::string::npos) << Run.Output;
  EXPECT_FALSE(platform::RealFileSystem().Exists(Missing));
}

}  // namespace
