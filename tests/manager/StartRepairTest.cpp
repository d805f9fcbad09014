// The manager's start on a task database that needs repair where the open
// does not say so: a table list page whose check value fails opens, and the
// damage shows at the about page's first read. The start offers the repair
// there as at the open; Yes repairs the file and the program runs on it, No
// ends with the error and the file as it was. The repair's box names the
// tables the programs need that did not come back.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTabBar>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"

#include "manager/FormAbout.h"
#include "manager/ManagerPages.h"
#include "tests/manager/ManagerWindowHelpers.h"
#include "tests/support/PageDamage.h"

namespace manager::testing {
namespace {

class StartRepair : public ManagerWindowFixture {
protected:
  std::vector<std::string> ShownClients() {
    Main->TabControl()->setCurrentIndex(piClients);
    return ShownColumnTexts(*Main->GridPanel(), "Client");
  }
  bool KeptDamagedFile() const { return QFile::exists(QString::fromStdString(File + ".damaged")); }
};

TEST_F(StartRepair, ADamagedListPageIsOfferedTheRepairAndTheProgramRunsOnTheRepairedFile) {
  Start();
  const std::vector<std::string> Clients = ShownClients();
  ASSERT_FALSE(Clients.empty());
  Main.reset();
  pagedamage::BreakListCheckValue(File);

  Prompts.Answers = {true};
  Start();
  ASSERT_EQ(Prompts.Log.size(), 2u) << Prompts.Log.back();
  EXPECT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
  EXPECT_NE(Prompts.Log[0].find("Native error: 30398"), std::string::npos) << Prompts.Log[0];
  EXPECT_NE(Prompts.Log[0].find("Repair it now?"), std::string::npos) << Prompts.Log[0];
  // The torn page's tables came back, each named in the log.
  EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
  EXPECT_EQ(Prompts.Log[1].find("did not come back"), std::string::npos) << Prompts.Log[1];
  EXPECT_TRUE(KeptDamagedFile());
  ASSERT_TRUE(Main->Connected());
  EXPECT_EQ(Main->About()->lblDbVersion()->text(), "V1.03.11");
  EXPECT_EQ(ShownClients(), Clients);
  EXPECT_EQ(Prompts.Log.size(), 2u);
}

TEST_F(StartRepair, DeclinedItEndsWithTheFirstReadsErrorAndTheFileAsItWas) {
  pagedamage::BreakListCheckValue(File);
  const std::vector<char> Damaged = pagedamage::BytesOf(File);
  Prompts.Answers = {false};
  Start();
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
  EXPECT_EQ(Prompts.Log[1], "error " + Prompts.Log[0].substr(8, Prompts.Log[0].find("\r\n\r\n") - 8));
  EXPECT_FALSE(Main->Connected());
  EXPECT_EQ(Main->About(), nullptr);
  EXPECT_TRUE(pagedamage::BytesOf(File) == Damaged);
  EXPECT_FALSE(KeptDamagedFile());
}

// A file cut short whose first table's definition is lost as well: the
// repair leaves that table out, and its box says in words which of the
// programs' tables did not come back.
TEST_F(StartRepair, TheRepairsBoxNamesTheTablesThatDidNotComeBack) {
  pagedamage::LoseFirstTableDefinition(File);
  pagedamage::CutLastPage(File);
  Prompts.Answers = {true};
  Start();
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[0].rfind("confirm Database file is shorter than its header says", 0), 0u) << Prompts.Log[0];
  ASSERT_TRUE(Main->Connected());
  std::vector<std::string> Present;
  Main->Db().GetTablesList(Present);
  std::string Missing;
  for (const std::string& Name : kemu::TaskTableNames())
    if (std::find(Present.begin(), Present.end(), Name) == Present.end())
      Missing += (Missing.empty() ? "" : ", ") + Name;
  ASSERT_FALSE(Missing.empty()) << "the damage costs a table";
  const std::string& Box = Prompts.Log[1];
  EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
  EXPECT_NE(
      Box.find(".damaged'.\r\n\r\nThese tables did not come back: " + Missing + ". KEMU cannot start without them;"),
      std::string::npos)
      << Box;
  EXPECT_FALSE(ShownClients().empty());
}

// A table whose files hold another table's records opens through a page's
// query, which says 10303 around 30398: the repair is offered there too.
TEST_F(StartRepair, APagesTableOpenThatMeetsTheDamageUnderTheQuerysErrorIsOfferedTheRepair) {
  Start();
  const auto Before = pagedamage::RecordPageTableIds(File);
  for (int I = 0; I < 150; ++I) Exec("INSERT INTO Clients (Client) VALUES ('Client " + std::to_string(I) + "')");
  Main.reset();
  const auto After = pagedamage::RecordPageTableIds(File);
  const std::int32_t Clients = pagedamage::TableOfNewPages(Before, After);
  pagedamage::RelabelRecordPages(File, Clients, pagedamage::OtherTable(After, Clients));

  Start();
  ASSERT_TRUE(Main->Connected());
  ASSERT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
  Prompts.Answers = {true};
  Main->TabControl()->setCurrentIndex(piClients);
  ASSERT_GE(Prompts.Log.size(), 2u);
  const std::string& Question = Prompts.Log[0];
  EXPECT_EQ(Question.rfind("confirm Error on opening table \"Clients\"", 0), 0u) << Question;
  EXPECT_NE(Question.find("Native error: 30398 - Native error: 10303\r\n\r\nThe database file needs repair"),
            std::string::npos)
      << Question;
  EXPECT_NE(Question.find("Repair it now?"), std::string::npos) << Question;
  EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
  EXPECT_TRUE(KeptDamagedFile());
  EXPECT_TRUE(Main->Connected());
  EXPECT_EQ(Main->About()->lblDbVersion()->text(), "V1.03.11");
}

}  // namespace
}  // namespace manager::testing
