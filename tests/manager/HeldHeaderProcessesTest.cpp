// The file's header byte held by another process, as one busy writing the
// header holds it, while KEMUMa starts and while its About page repairs: the
// wait for it ends in a box that names the lock (20230), and the program
// goes on (at the start to its own end, at the repair to the page again
// once the byte is free); nothing leaves the program by an abort.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "manager/AboutLogic.h"
#include "manager/FormAbout.h"
#include "manager/RepairOffer.h"
#include "platform/Clock.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/manager/ManagerWindowHelpers.h"

namespace manager::testing {
namespace {

class HeldHeader : public ManagerWindowFixture {
protected:
  // The other process takes the byte and keeps it until LetGo.
  void Hold() {
    Other = std::make_unique<TWorker>(std::vector<std::string>{"hold-header", File, kemu::TaskDatabasePassword,
                                                               FDir.File("held"), FDir.File("let-go")},
                                      FDir.File("holder.out"));
    ASSERT_TRUE(Other->AwaitFile(FDir.File("held"))) << Other->Errors();
  }
  void LetGo() {
    std::ofstream(FDir.File("let-go")) << "go\n";
    EXPECT_TRUE(Other->Succeeds()) << Other->Errors();
    EXPECT_TRUE(Other->Printed("released"));
  }
  static bool NamesLock(const std::string& Line) { return Line.find("Native error: 20230") != std::string::npos; }

  // The waits' tries run on the test's clock: no wait lasts.
  platform::FakeClock Clock;
  platform::ScopedClock UseClock{Clock};
  std::unique_ptr<TWorker> Other;
};

TEST_F(HeldHeader, TheStartSaysTheFileIsLockedAndTheNextStartOpensIt) {
  Hold();
  Start();
  ASSERT_EQ(Prompts.Log.size(), 1u);
  EXPECT_EQ(Prompts.Log[0].rfind("error ", 0), 0u) << Prompts.Log[0];
  EXPECT_TRUE(NamesLock(Prompts.Log[0])) << Prompts.Log[0];
  EXPECT_FALSE(Main->Connected());
  LetGo();
  Main.reset();
  Prompts.Log.clear();
  Start();
  EXPECT_TRUE(Main->Connected());
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
}

// The repair cannot start while the byte is held: it says so with the file
// left as it was and that the way on is to repeat it; the open after it meets the byte still held and asks
// whether to try again, and once the other process let go the page runs on.
TEST_F(HeldHeader, TheAboutPagesRepairSaysTheFileIsLockedAndTheProgramRunsOn) {
  Start();
  ASSERT_TRUE(Main->Connected());
  Hold();
  Prompts.Answers = {true, true};
  Prompts.WhileShown = [this](const std::string& Line) {
    if (Line.rfind("confirm The database could not be opened again", 0) == 0) LetGo();
  };
  Main->About()->btRepair()->click();
  ASSERT_EQ(Prompts.Log.size(), 3u) << Prompts.Log.back();
  EXPECT_EQ(Prompts.Log[0], std::string("confirm ") + ConfirmClientsClosed);
  EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
  EXPECT_TRUE(NamesLock(Prompts.Log[1])) << Prompts.Log[1];
  // Busy for a moment: repeating the repair is the way on, not a backup.
  EXPECT_TRUE(Prompts.Log[1].ends_with(std::string("\r\n\r\n") + FileBusyText)) << Prompts.Log[1];
  EXPECT_EQ(Prompts.Log[1].find("backup"), std::string::npos) << Prompts.Log[1];
  EXPECT_TRUE(NamesLock(Prompts.Log[2])) << Prompts.Log[2];
  EXPECT_TRUE(Main->Connected());
  EXPECT_EQ(Main->About()->lblDbVersion()->text(), "V1.03.11");
}

}  // namespace
}  // namespace manager::testing
