// Two managers on one file, the second a process of its own: this window's
// repair is refused while the other has the file open; while the refusal is
// up, the other opens the file exclusively (as its structure update does).
// The reopen that follows fails: it is said, with the choice to try again or
// to close. Trying again once the other has let go opens the database, and
// the pages show its data; closing ends the program, never leaving a page
// over a closed database.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <fstream>

#include "Common/TaskSchema.h"
#include "manager/FormAbout.h"
#include "manager/ManagerPages.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/manager/ManagerWindowHelpers.h"

namespace manager::testing {
namespace {

class TwoManagers : public ManagerWindowFixture {
protected:
  void StartOther() {
    Other = std::make_unique<TWorker>(
        std::vector<std::string>{"sql-hold-then-exclusive", File, kemu::TaskDatabasePassword, Path("ready"),
                                 Path("exclusive"), Path("held"), Path("stop")},
        Path("other.out"));
    ASSERT_TRUE(Other->AwaitFile(Path("ready"))) << Other->Errors();
  }
  // While a box of this window is up: the other takes the file at the
  // refusal and lets it go at the second question.
  void PlayTheOther() {
    Prompts.WhileShown = [this](const std::string& Line) {
      if (Line.rfind("error Database reparation failed!", 0) == 0) {
        std::ofstream(Path("exclusive")) << "go\n";
        EXPECT_TRUE(Other->AwaitFile(Path("held"))) << Other->Errors();
      }
      if (Line.rfind("confirm The database could not be opened again:", 0) == 0 && ++Asked == 2) {
        std::ofstream(Path("stop")) << "go\n";
        EXPECT_TRUE(Other->Succeeds()) << Other->Errors();
        EXPECT_TRUE(Other->Printed("closed"));
      }
    };
  }
  std::string Path(const std::string& Name) { return FDir.File(Name); }

  std::unique_ptr<TWorker> Other;
  int Asked = 0;
};

TEST_F(TwoManagers, AFailedReopenAfterARefusedRepairIsSaidAndTriedAgainOrClosed) {
  for (const bool TryAgain : {true, false}) {
    SCOPED_TRACE(TryAgain ? "try again" : "close");
    Asked = 0;
    Prompts.Log.clear();
    std::filesystem::remove(Path("ready"));
    std::filesystem::remove(Path("exclusive"));
    std::filesystem::remove(Path("held"));
    std::filesystem::remove(Path("stop"));
    Start();
    ASSERT_TRUE(Main->Connected());
    StartOther();
    PlayTheOther();
    // Yes to the repair; Yes (try again) while the other still holds the
    // file; then the choice.
    Prompts.Answers = {true, true, TryAgain};
    Main->About()->btRepair()->click();
    Prompts.WhileShown = nullptr;
    ASSERT_EQ(Prompts.Log.size(), 4u);
    EXPECT_EQ(Prompts.Log[0], "confirm All database client applications closed?");
    EXPECT_NE(Prompts.Log[1].find("is in use"), std::string::npos) << Prompts.Log[1];
    for (int I : {2, 3}) {
      EXPECT_EQ(Prompts.Log[I].rfind("confirm The database could not be opened again:\r\n", 0), 0u) << Prompts.Log[I];
      EXPECT_NE(Prompts.Log[I].find("Try again? (No closes the program.)"), std::string::npos);
    }
    EXPECT_EQ(Main->Connected(), TryAgain);
    EXPECT_EQ(Main->isVisible(), TryAgain);
    if (TryAgain) {
      EXPECT_EQ(Main->About()->lblDbVersion()->text(), "V1.03.11");
      Main->TabControl()->setCurrentIndex(piClients);
      EXPECT_GT(Main->GridPanel()->Model()->rowCount(), 0);
    } else {
      EXPECT_EQ(Main->About()->lblDbVersion()->text(), "-");
      // A tab chosen in a closing window shows nothing of the closed file.
      Main->TabControl()->setCurrentIndex(piClients);
      EXPECT_EQ(Main->GridPanel()->Model()->rowCount(), 0);
    }
    EXPECT_TRUE(Prompts.Unscripted.empty());
    Main.reset();
    TRegIo::InstanceRelease();
  }
}

}  // namespace
}  // namespace manager::testing
