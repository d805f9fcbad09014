// The about page beside another program's connection to the file (a worker
// process holding it open): the structure update and the repair are refused
// and change nothing; once the other program has closed, both succeed.
#include <gtest/gtest.h>

#include <fstream>

#include "gui/ScriptedPrompts.h"
#include "manager/AboutLogic.h"
#include "manager/ManagerTexts.h"
#include "platform/Clock.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/manager/ManagerRecorders.h"
#include "tests/manager/ManagerTestDb.h"

namespace manager::testing {
namespace {

// Each test starts from a database with the old Clients structure and stored version V1.02.07, so
// the structure update has work to do and the About view has a version to show.
class ManagerProcesses : public ::testing::Test {
protected:
  ManagerProcesses() : Scope(TDbOptions{true, "V1.02.07"}) {}

  // The other program, open on the file until Release.
  void HoldOpen() {
    // The worker gets the file and its password, and is also given the names of a ready file and a
    // stop file; the assertion waits for the ready file, so the test only acts once the other
    // program really holds the database.
    Other =
        std::make_unique<TWorker>(std::vector<std::string>{"sql-hold-open", Scope.File(), kemu::TaskDatabasePassword,
                                                           Scope.Path("ready"), Scope.Path("stop")},
                                  Scope.Path("worker.out"));
    ASSERT_TRUE(Other->AwaitFile(Scope.Path("ready"))) << Other->Errors();
  }
  void Release() {
    // Writing the stop file tells the worker to close; its clean exit and its printed "closed"
    // line show the file is free before the test tries again.
    std::ofstream(Scope.Path("stop")) << "go\n";
    EXPECT_TRUE(Other->Succeeds()) << Other->Errors();
    EXPECT_TRUE(Other->Printed("closed"));
  }

  TManagerDbScope Scope;
  gui::TScriptedPrompts Prompts;
  TRecordingLog Log;
  TRecordingAboutView View;
  TRecordingBatch Batch;
  TAboutLogic Logic{Scope.Db(), Prompts, Log, View, Batch};
  // Declared last, so it is destroyed first: the worker is gone before Scope closes the database
  // and removes the scratch folder.
  std::unique_ptr<TWorker> Other;
};

TEST_F(ManagerProcesses, UpdateRefusedWhileAnotherProgramHasTheFileThenDone) {
  HoldOpen();
  // One yes answer is queued for the confirmation prompt that comes before the update starts.
  Prompts.Answers = {true};
  Logic.UpdateStructure();
  EXPECT_EQ(Prompts.Log.back(), "error First close all database client applications!");
  ASSERT_EQ(Log.Lines.size(), 1u);
  // The rfind at position 0 checks for a prefix only, because the text after the colon is the
  // engine's own error.
  EXPECT_EQ(Log.Lines[0].rfind("trace Opening DB exclusive failed: ", 0), 0u) << Log.Lines[0];
  EXPECT_TRUE(Scope.Db().Connected());
  EXPECT_FALSE(Scope.Db().Exclusive);
  Logic.RefreshInfo();
  EXPECT_EQ(View.Version, "V1.02.07");
  // Row 4 is the nameless client the old structure adds, so a value that is still null shows the
  // refused update changed nothing.
  EXPECT_EQ(Column("SELECT Client FROM Clients WHERE Id = 4", "Client"), std::vector<std::string>{"<null>"});

  Release();
  Prompts.Answers = {true};
  Logic.UpdateStructure();
  EXPECT_EQ(Prompts.Log.back(), "information Database structure update successfully completed");
  EXPECT_EQ(View.Version, "V1.03.11");
}

TEST_F(ManagerProcesses, RepairRefusedWithTheEnginesInUseMessageThenDone) {
  HoldOpen();
  Prompts.Answers = {true};
  Logic.Repair();
  // Two prompts were recorded, the confirmation and then the error box.
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
  EXPECT_NE(Prompts.Log[1].find("is in use"), std::string::npos) << Prompts.Log[1];
  EXPECT_TRUE(Scope.Db().Connected());

  Release();
  Prompts.Answers = {true};
  Logic.Repair();
  EXPECT_EQ(Prompts.Log.back(), "information Database successfully repaired");
  // After the repair, all five client rows are still there: the three ordinary rows and the two
  // left by the old structure.
  EXPECT_EQ(Column("SELECT Client FROM Clients ORDER BY Id", "Client").size(), 5u);
}

}  // namespace
}  // namespace manager::testing
