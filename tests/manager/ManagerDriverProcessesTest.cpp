// The manager's window beside the user program running in another process
// (the headless driver, logged on to the same file): what the administrator
// changes is what the user's program loads next (a category's template, a
// cleared password, the clients, a priority's name after its F5), the
// manager's refresh shows what the user's program added, and the repair and
// structure update wait until the user's program has closed.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <fstream>

#include "engine/datasets/base/Field.h"
#include "gui/memo/MemoEditor.h"
#include "gui/memo/MemoTextEdit.h"
#include "manager/FormAbout.h"
#include "manager/FormCategory.h"
#include "manager/FormUserList.h"
#include "manager/ManagerPages.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"
#include "tests/user/DriverProcess.h"

namespace manager::testing {
namespace {

using kemu::testing::TDriverProcess;
using ::testing::Contains;
using ::testing::Not;

class ManagerAndDriver : public ManagerWindowFixture {
protected:
  explicit ManagerAndDriver(kemu::TTaskDatabaseKind Kind = kemu::TTaskDatabaseKind::Demo)
      : ManagerWindowFixture(Kind) {}

  std::unique_ptr<TDriverProcess> StartDriver(const std::string& User, const std::string& Password) {
    return std::make_unique<TDriverProcess>(std::vector<std::string>{File, User, Password},
                                            FDir.File(User + std::to_string(++FStarted) + ".out"));
  }
  std::unique_ptr<TDriverProcess> LoggedOn(const std::string& User, const std::string& Password = "") {
    auto Driver = StartDriver(User, Password);
    EXPECT_THAT(Driver->Do("login"), Contains("ok login"));
    return Driver;
  }
  // A login the user's program refuses ends it: everything it printed.
  std::vector<std::string> RefusedLogin(const std::string& User, const std::string& Password) {
    auto Driver = StartDriver(User, Password);
    Driver->Send("login");
    EXPECT_FALSE(Driver->Finishes());
    return Driver->Lines();
  }
  static std::string IdOf(const std::string& Sql) { return Column(Sql, "Id").at(0); }

  int FStarted = 0;
};

// The lines that begin with Prefix, without it.
std::vector<std::string> After(const std::vector<std::string>& Lines, const std::string& Prefix) {
  std::vector<std::string> Result;
  for (const std::string& Line : Lines)
    if (Line.rfind(Prefix, 0) == 0) Result.push_back(Line.substr(Prefix.size()));
  return Result;
}

// A category that had no template and one that had: typed in the manager,
// saved as the person moves on or leaves the editor, and loaded by the
// other program's next new task of that category.
TEST_F(ManagerAndDriver, TemplateTypedInTheManagerIsWhatTheUsersNextNewTaskOfThatCategoryShows) {
  Start();
  auto Demo = LoggedOn("demo");
  const std::string Support = IdOf("SELECT Id FROM Categories WHERE Category = 'Support'");
  const std::string Bug = IdOf("SELECT Id FROM Categories WHERE Category = 'Bug report'");
  auto NewTaskText = [&](const std::string& Category) {
    Demo->Do("new");
    Demo->Do("set category " + Category);
    return After(Demo->Do("show"), "text ");
  };
  EXPECT_EQ(NewTaskText(Support), std::vector<std::string>{""});

  Main->TabControl()->setCurrentIndex(piCategories);
  TfrmCategory& Page = *Main->Category();
  qxl::TQXLTable& Table = Page.Table();
  gui::TMemoTextEdit& Text = *Page.Editor()->Editor();
  auto MoveTo = [&](const std::string& Category) {
    for (Table.First(); !Table.Eof(); Table.Next())
      if (Table.FieldByName("Category").AsString() == Category) return;
    ADD_FAILURE() << Category;
  };
  MoveTo("Support");
  Text.selectAll();
  Text.insertPlainText("Call the customer first");
  Table.First();
  MoveTo("Bug report");
  Text.selectAll();
  Text.insertPlainText("Steps, expected, seen");
  QFocusEvent Out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(&Text, &Out);
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();

  EXPECT_EQ(NewTaskText(Support), std::vector<std::string>{"Call the customer first"});
  EXPECT_EQ(NewTaskText(Bug), std::vector<std::string>{"Steps, expected, seen"});
  EXPECT_TRUE(Demo->Finishes());
}

// "chief" has a password; once the manager cleared it, the user logs on
// with an empty one while another user's program goes on working.
TEST_F(ManagerAndDriver, ClearedPasswordLetsTheUserLogOnWithAnEmptyOne) {
  Start();
  auto Demo = LoggedOn("demo");
  const std::vector<std::string> Refused = RefusedLogin("chief", "");
  EXPECT_THAT(Refused, Contains("box error Invalid password!"));
  EXPECT_THAT(Refused, Not(Contains("ok login")));

  Main->TabControl()->setCurrentIndex(piUsers);
  TfrmUserList& Page = *Main->UserList();
  qxl::TQXLQuery& Users = Page.Query();
  for (Users.First(); !Users.Eof() && Users.FieldByName("Name").AsString() != "chief";) Users.Next();
  ASSERT_FALSE(Users.Eof());
  Prompts.Answers = {true};
  Page.spClearPwd()->click();
  EXPECT_EQ(Prompts.Log, std::vector<std::string>{"confirm Clear password and settings for: \"chief\""});

  auto Chief = LoggedOn("chief", "");
  EXPECT_THAT(Chief->Do("view all"), Contains("ok view"));
  const std::vector<std::string> OldPassword = RefusedLogin("chief", "kemu");
  EXPECT_THAT(OldPassword, Contains("box error Invalid password!"));
  EXPECT_THAT(Demo->Do("view all"), Contains("ok view"));
  EXPECT_TRUE(Chief->Finishes());
  EXPECT_TRUE(Demo->Finishes());
}

// A client imported and one renamed in the manager: the task list shows the
// new name after the user's F5, the client lists after their next rebuild
// (the user adding a client); the manager's refresh shows that client.
TEST_F(ManagerAndDriver, ClientsImportedOrRenamedReachTheUsersListsAndTheUsersClientTheManagersRefresh) {
  Start();
  auto Demo = LoggedOn("demo");
  Demo->Do("view all");
  EXPECT_THAT(After(Demo->Do("column Client"), "cell "), Contains(::testing::EndsWith(" Acme Ltd")));

  const std::string Import = FDir.File("clients.txt");
  std::ofstream(Import) << "Zenith Works\r\n";
  Prompts.Texts.push_back(Import);
  Main->About()->btImportClients()->click();
  EXPECT_EQ(Prompts.Log.back(), "information Import successfully done");
  Main->TabControl()->setCurrentIndex(piClients);
  TGridPanel& Grid = *Main->GridPanel();
  ASSERT_TRUE(EditCell(Grid, "Client", "Acme Ltd", "Acme Holding"));

  Demo->Do("update");
  const std::vector<std::string> Listed = After(Demo->Do("column Client"), "cell ");
  EXPECT_THAT(Listed, Contains(::testing::EndsWith(" Acme Holding")));
  EXPECT_THAT(Listed, Not(Contains(::testing::EndsWith(" Acme Ltd"))));

  Demo->Do("input Yonder Inc");
  EXPECT_THAT(Demo->Do("addclient"), Contains("ok addclient"));
  const std::vector<std::string> Frames = Demo->Do("clients");
  for (const char* Shown : {"client Zenith Works", "client Acme Holding", "client Yonder Inc", "filter Zenith Works",
                            "filter Acme Holding"})
    EXPECT_THAT(Frames, Contains(Shown));
  EXPECT_THAT(Frames, Not(Contains("client Acme Ltd")));

  const std::vector<std::string> Before = ShownColumnTexts(Grid, "Client");
  EXPECT_THAT(Before, Not(Contains("Yonder Inc")));
  Grid.Navigator()->Click(gui::TNavigateBtn::nbRefresh);
  EXPECT_THAT(ShownColumnTexts(Grid, "Client"), Contains("Yonder Inc"));
  EXPECT_TRUE(Prompts.Unscripted.empty());
  EXPECT_TRUE(Demo->Finishes());
}

// A priority the user's task list joins, renamed in the manager meanwhile:
// the list shows the new name after the user's F5.
TEST_F(ManagerAndDriver, PriorityRenamedInTheManagerShowsInTheUsersListAfterF5) {
  Start();
  auto Demo = LoggedOn("demo");
  Demo->Do("view all");
  EXPECT_THAT(After(Demo->Do("column Priority"), "cell "), Contains(::testing::EndsWith(" High")));
  Main->TabControl()->setCurrentIndex(piPriorities);
  ASSERT_TRUE(EditCell(*Main->GridPanel(), "Priority", "High", "Urgent"));
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();

  Demo->Do("update");
  const std::vector<std::string> Listed = After(Demo->Do("column Priority"), "cell ");
  EXPECT_THAT(Listed, Contains(::testing::EndsWith(" Urgent")));
  EXPECT_THAT(Listed, Not(Contains(::testing::EndsWith(" High"))));
  EXPECT_TRUE(Demo->Finishes());
}

class OldFileAndDriver : public ManagerAndDriver {
protected:
  OldFileAndDriver() : ManagerAndDriver(kemu::TTaskDatabaseKind::OldStructure) {}
};

// Through the about page's buttons, with the user's program logged on: both
// refused and nothing changed; once it has closed both succeed, and a new
// user's program adds a client and a task on the result.
TEST_F(OldFileAndDriver, UpdateAndRepairWaitForTheUsersProgramThenANewOneWorksOnTheResult) {
  Start();
  TfrmAbout& About = *Main->About();
  ASSERT_FALSE(About.btUpdateDbStructure()->isHidden());
  auto Demo = LoggedOn("demo");
  Prompts.Answers = {true, true};
  About.btUpdateDbStructure()->click();
  About.btRepair()->click();
  ASSERT_EQ(Prompts.Log.size(), 4u);
  EXPECT_EQ(Prompts.Log[1], "error First close all database client applications!");
  EXPECT_EQ(Prompts.Log[3].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[3];
  EXPECT_NE(Prompts.Log[3].find("is in use"), std::string::npos) << Prompts.Log[3];
  EXPECT_EQ(About.lblDbVersion()->text(), "V1.03.10");
  EXPECT_FALSE(About.btUpdateDbStructure()->isHidden());
  EXPECT_EQ(Column("SELECT Client FROM Clients WHERE Client IS NULL", "Client"), std::vector<std::string>{"<null>"});
  EXPECT_TRUE(Demo->Finishes());

  Prompts.Log.clear();
  Prompts.Answers = {true, true};
  About.btUpdateDbStructure()->click();
  About.btRepair()->click();
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"confirm All database client applications closed?",
                                                   "information Database structure update successfully completed",
                                                   "confirm All database client applications closed?",
                                                   "information Database successfully repaired"}));
  EXPECT_EQ(About.lblDbVersion()->text(), "V1.03.11");
  EXPECT_TRUE(About.btUpdateDbStructure()->isHidden());

  auto Again = LoggedOn("demo");
  Again->Do("input Fresh Client");
  Again->Do("addclient");
  EXPECT_THAT(Again->Do("clients"), Contains("client Fresh Client"));
  Again->Do("new");
  Again->Do("set subject after the update");
  EXPECT_THAT(Again->Do("save"), Contains("ok save"));
  EXPECT_TRUE(Again->Finishes());
}

}  // namespace
}  // namespace manager::testing
