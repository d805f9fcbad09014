// The main window, offscreen, logging on while another program (the
// headless driver) keeps one of the tables the log-on reads to itself: the
// person is asked whether to try again, and once the other lets go the same
// window goes on to the user's tasks; No ends as a cancelled login does. At
// close, settings the other keeps from being written still leave a changed
// task offered to save. The retries run on a clock the test drives.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/settings/MemorySettingsStore.h"
#include "platform/Clock.h"
#include "tests/user/DriverProcess.h"
#include "tests/user/MainWindowFixture.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/FormLogin.h"
#include "user/logic/LoginLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/RegIo.h"

using namespace kemu;
using ::testing::Contains;

namespace {

const std::string TryAgain = std::string("confirm ") + LogOnTablesInUseText;

class MainWindowLogOnProcesses : public kemu::testing::MainWindow {
protected:
  MainWindowLogOnProcesses() : MainWindow(false) {
    // The login box as the window makes it, "demo" chosen and OK pressed.
    Main->Login = [this]() -> std::optional<TLoginAnswer> {
      TfrmLogin Box(RegIo, Prompts, Main->Guard(), {}, Main.get());
      Box.fmCboResponsible()->ItemShow(1);
      Box.btOk()->click();
      if (Box.result() != QDialog::Accepted) return std::nullopt;
      return TLoginAnswer{Box.UserId(), Box.UserName(), Box.SettingId()};
    };
  }
  void Hold(const std::string& Table) { ASSERT_THAT(Other.Do("hold " + Table), Contains("ok hold")); }
  // The other program lets go while the box Line is up.
  void ReleaseWhile(const std::string& Line) {
    Prompts.WhileShown = [this, Line](const std::string& Shown) {
      if (Shown == Line) Released = Other.Do("release");
    };
  }
  bool StartUp() {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    return Main->StartUp();
  }

  TRegIo RegIo{std::make_unique<gui::TMemorySettingsStore>(), std::make_unique<gui::TMemorySettingsStore>()};
  kemu::testing::TDriverProcess Other{{File, "demo", ""}, Dir.File("other.out")};
  std::vector<std::string> Released;
};

class MainWindowLogOnHeld : public MainWindowLogOnProcesses, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainWindowLogOnHeld, IsAskedToTryAgainAndGoesOnToTheTasksOnceTheTableIsFree) {
  ASSERT_GE(TLoginLogic::ReadUser(1).value().SettingId, 0) << "the settings record is read at log-on";
  Hold(GetParam());
  ReleaseWhile(TryAgain);
  Prompts.Answers = {true};
  EXPECT_TRUE(StartUp());
  EXPECT_THAT(Released, Contains("ok release"));
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{TryAgain});
  EXPECT_FALSE(Main->Logic().Terminated());
  EXPECT_EQ(Main->Logic().User().UserId, 1);
  EXPECT_EQ(Main->Logic().User().SettingId, TLoginLogic::ReadUser(1).value().SettingId);
  EXPECT_EQ(Hint(), "Record 1 / 3");
  EXPECT_EQ(Main->Detail().tbSubject()->text(), "Print the monthly report");
  Prompts.Log.clear();
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_TRUE(Other.Finishes());
}

INSTANTIATE_TEST_SUITE_P(Tables, MainWindowLogOnHeld, ::testing::Values("Memos", "AppTexts", "AppInternals", "Users"),
                         [](const ::testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

TEST_F(MainWindowLogOnProcesses, NoToTryingAgainEndsWithoutStoringTheSettings) {
  Hold("Memos");
  Prompts.Answers = {false};
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{TryAgain});
  EXPECT_TRUE(Main->Logic().Terminated());
  // A log-on given up has nothing to store: the close asks nothing.
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{TryAgain});
  EXPECT_TRUE(Other.Finishes());
}

TEST_F(MainWindowLogOnProcesses, SettingsRefusedAtCloseStillOfferTheChangedTaskToSave) {
  // The other's open of the file locks what it reads for a moment, and this
  // log-on's lock waits end at once on the clock it runs on: the log-on
  // starts once the other answers, its open over.
  ASSERT_THAT(Other.Do("release"), Contains("ok release"));
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(Prompts.Log, std::vector<std::string>{});
  const std::int32_t Task = Main->Detail().Logic().TaskListId();
  ASSERT_NE(Task, 0);
  QLineEdit* Subject = Main->Detail().tbSubject();
  Subject->setFocus();
  Subject->selectAll();
  QTest::keyClicks(Subject, "Print the yearly report");
  Hold("Memos");
  // Close anyway, then the task saved once the other has let go.
  const std::string CloseAnyway =
      std::string("confirm Your settings were not saved. ") + TableInUseText + CloseAnywayText;
  ReleaseWhile(CloseAnyway);
  Prompts.Answers = {true, true};
  {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    EXPECT_TRUE(Main->close());
  }
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{CloseAnyway, "confirm Save changes?"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Id = " + std::to_string(Task) +
                  " AND Subject = 'Print the yearly report'"),
            1);
  EXPECT_TRUE(Other.Finishes());
}

}  // namespace
