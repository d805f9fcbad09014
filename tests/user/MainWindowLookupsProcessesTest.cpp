// The main window, offscreen, beside another program (the headless driver)
// that holds a lookup table while the window is built: the lookups are read
// at the log-on, so a task typed and saved afterwards, or a stored task whose
// client is typed in, is stored with rows the views find. The texts of the
// program read at the log-on name the columns of a view, so a held AppTexts
// after them costs no box and no end.
#include <QComboBox>

#include "tests/user/HeldTableWindow.h"
#include "user/forms/ComboBoxFrame.h"

using namespace kemu;

namespace {

class LookupHeldAtBuild : public kemu::testing::HeldTableWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(LookupHeldAtBuild, TasksSavedAfterTheLogOnAreAllInTheAllView) {
  Hold(GetParam());
  BuildWindow();
  Release();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  const std::int32_t Before = Tasks();
  ASSERT_EQ(InAllView(), Before);
  ShowAllView();
  TypeANewTask("Typed after the lookups came back");
  SaveShown();
  EXPECT_EQ(Tasks(), Before + 1);
  // The person types a letter into the client box of the stored task.
  Main->Detail().fmCboClient().ComboBox()->setFocus();
  QTest::keyClicks(Main->Detail().fmCboClient().ComboBox()->lineEdit(), "x");
  SaveShown();
  EXPECT_EQ(InAllView(), Tasks());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Client_Id < 0 OR Responsible_Id < 0"), 0);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

INSTANTIATE_TEST_SUITE_P(Lookups, LookupHeldAtBuild,
                         ::testing::Values("Clients", "Categories", "Priorities", "Users", "States"),
                         [](const ::testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

class LookupHeldAtLogOn : public kemu::testing::HeldTableWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(LookupHeldAtLogOn, IsAskedAboutOnceAndReadWhenFree) {
  BuildWindow();
  Hold(GetParam());
  ReleaseWhile(kemu::testing::TryAgainLine);
  Prompts.Answers = {true};
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{kemu::testing::TryAgainLine});
  ShowAllView();
  TypeANewTask("Typed after the question");
  SaveShown();
  EXPECT_EQ(InAllView(), Tasks());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = 'Typed after the question'"), 1);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{kemu::testing::TryAgainLine});
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

INSTANTIATE_TEST_SUITE_P(Lookups, LookupHeldAtLogOn,
                         ::testing::Values("Clients", "Categories", "Priorities", "Users", "States"),
                         [](const ::testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

class AppTextsHeld : public kemu::testing::HeldTableWindow {};

TEST_F(AppTextsHeld, AfterTheFirstReadNamesTheColumnsWithoutABoxOrAnEnd) {
  BuildWindow();
  // Held once the log-on has read the texts, when the login box answers.
  Main->Login = [this] {
    Hold("AppTexts");
    return TLoginAnswer{1, "demo", -1};
  };
  EXPECT_TRUE(StartUp());
  EXPECT_FALSE(Main->Logic().Terminated());
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_EQ(Hint(), "Record 1 / 3");
  // A view without a stored layout is named again as the log-on named it.
  QTest::mouseClick(Main->ViewButton("acTaskFilter"), Qt::LeftButton);
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{});
  EXPECT_EQ(Main->Logic().CurrentView(), TViewKind::All);
  Release();
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

}  // namespace
