// The about page's import and update buttons in the main window offscreen,
// with scripted file dialog and boxes: the progress window over the
// disabled main window, the rows a failed import keeps, and the structure
// update's failure (the debug window shown, version and button kept) and
// its rerun once the data is mended.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <fstream>

#include "gui/LoggingForm.h"
#include "manager/FormAbout.h"
#include "manager/FormDbBatch.h"
#include "manager/ManagerPages.h"
#include "platform/Clock.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"

namespace manager::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

class AboutPage : public ManagerWindowFixture {
protected:
  explicit AboutPage(kemu::TTaskDatabaseKind Kind = kemu::TTaskDatabaseKind::Demo) : ManagerWindowFixture(Kind) {}

  std::string WriteFile(const std::string& Name, const std::string& Bytes) {
    const std::string Path = FDir.File(Name);
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  std::vector<std::string> ClientsShown() {
    Main->TabControl()->setCurrentIndex(piAbout);
    Main->TabControl()->setCurrentIndex(piClients);
    return ShownColumnTexts(*Main->GridPanel(), "Client");
  }
  // What the progress window and the main window look like once the import
  // has let the event queue run.
  void WatchImport() {
    QTimer::singleShot(0, Main.get(), [this] {
      Caption = Main->DbBatch()->windowTitle().toStdString();
      ShownText = Main->DbBatch()->Label1()->text().toStdString();
      BatchShown = Main->DbBatch()->isVisible();
      MainEnabled = Main->isEnabled();
    });
  }

  platform::FakeClock Clock;
  platform::ScopedClock UseClock{Clock};
  std::string Caption, ShownText;
  bool BatchShown = false, MainEnabled = true;
};

TEST_F(AboutPage, ImportButtonShowsTheProgressOverTheDisabledWindowAndListsTheClients) {
  Start();
  Prompts.Texts.push_back(WriteFile("new clients.txt", "Kappa\n\n  Lambda\t"));
  WatchImport();
  Main->About()->btImportClients()->click();
  EXPECT_EQ(Caption, "Import client records from \"new clients.txt\"");
  EXPECT_EQ(ShownText, "Load file...");
  EXPECT_TRUE(BatchShown);
  EXPECT_FALSE(MainEnabled);
  EXPECT_EQ(Prompts.Log,
            (std::vector<std::string>{"open Import client records", "information Import successfully done"}));
  EXPECT_EQ(Main->DbBatch()->Label1()->text(), "2: Lambda");
  EXPECT_FALSE(Main->DbBatch()->isVisible());
  EXPECT_TRUE(Main->isEnabled());
  const std::vector<std::string> Clients = ClientsShown();
  EXPECT_THAT(Clients, Contains("Kappa"));
  EXPECT_THAT(Clients, Contains("Lambda"));
}

// A name longer than the column: the engine's error in the standard box,
// the progress window gone, the main window usable, the rows before kept.
TEST_F(AboutPage, ImportButtonStopsAtARejectedNameWithTheEnginesErrorInTheBox) {
  Start();
  Prompts.Texts.push_back(WriteFile("long.txt", "Mu\n" + std::string(90, 'x') + "\nNu\n"));
  Main->About()->btImportClients()->click();
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[1].rfind("error ", 0), 0u) << Prompts.Log[1];
  EXPECT_THAT(Prompts.Log, Not(Contains("information Import successfully done")));
  EXPECT_FALSE(Main->DbBatch()->isVisible());
  EXPECT_TRUE(Main->isEnabled());
  const std::vector<std::string> Clients = ClientsShown();
  EXPECT_THAT(Clients, Contains("Mu"));
  EXPECT_THAT(Clients, Not(Contains("Nu")));
}

TEST_F(AboutPage, ImportButtonCancelledDoesNothing) {
  Start();
  const std::size_t Before = ClientsShown().size();
  Prompts.Texts.push_back(std::nullopt);
  Main->TabControl()->setCurrentIndex(piAbout);
  Main->About()->btImportClients()->click();
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{"open Import client records"});
  EXPECT_TRUE(Main->DbBatch()->windowTitle().isEmpty());
  EXPECT_EQ(ClientsShown().size(), Before);
}

class AboutPageOldFile : public AboutPage {
protected:
  AboutPageOldFile() : AboutPage(kemu::TTaskDatabaseKind::OldStructure) {}
};

// A Clients table that lost its rank column makes the third step fail: the
// debug window shows why, the version and the button stay, the steps before
// stay done, and a rerun once the column is back runs every step and hides
// the button.
TEST_F(AboutPageOldFile, UpdateButtonFailureShowsTheDebugWindowThenARerunSucceeds) {
  Start();
  TfrmAbout& About = *Main->About();
  EXPECT_EQ(About.lblDbVersion()->text(), "V1.03.10");
  ASSERT_FALSE(About.btUpdateDbStructure()->isHidden());
  Exec("ALTER TABLE Clients DROP (Extension)");
  EXPECT_FALSE(Main->Logging()->isVisible());
  Prompts.Answers = {true};
  About.btUpdateDbStructure()->click();
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"confirm All database client applications closed?",
                                                   "information Database structure update failed"}));
  EXPECT_TRUE(Main->Logging()->isVisible());
  const QString Shown = Main->Logging()->Memo()->toPlainText();
  EXPECT_TRUE(Shown.contains("Update client structure")) << Shown.toStdString();
  EXPECT_TRUE(Shown.contains("Restructure client table failed: ")) << Shown.toStdString();
  EXPECT_FALSE(Shown.contains("Application KEMU Manager")) << "the memo is emptied first";
  EXPECT_EQ(About.lblDbVersion()->text(), "V1.03.10");
  EXPECT_FALSE(About.btUpdateDbStructure()->isHidden());
  EXPECT_EQ(About.lblCopyright()->text(), "Update step: 2");
  EXPECT_TRUE(Main->Db().Connected());
  EXPECT_FALSE(Main->Db().Exclusive);
  // Step 1 stays done.
  EXPECT_THAT(Column("SELECT Client FROM Clients ORDER BY Id", "Client"), Not(Contains("<null>")));

  Exec("ALTER TABLE Clients ADD (Extension INTEGER)");
  Prompts.Log.clear();
  Prompts.Answers = {true};
  About.btUpdateDbStructure()->click();
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"confirm All database client applications closed?",
                                                   "information Database structure update successfully completed"}));
  EXPECT_EQ(About.lblDbVersion()->text(), "V1.03.11");
  EXPECT_TRUE(About.btUpdateDbStructure()->isHidden());
  EXPECT_EQ(About.lblCopyright()->text(), "Tessik Works");
  EXPECT_THAT(ClientsShown(), Contains("-/-"));
  EXPECT_EQ(Column("SELECT DISTINCT Extension FROM Clients", "Extension"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace manager::testing
