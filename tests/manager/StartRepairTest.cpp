// The manager's start on a task database that needs repair where the open
// does not say so: a table list page whose check value fails opens, and the
// damage shows at the about page's first read. The start offers the repair
// there as at the open; Yes repairs the file and the program runs on it, No
// ends with the error and the file as it was. The repair's box names the
// tables the programs need that did not come back, which KEMU Manager makes
// again, empty, from its own definition, and the program runs on.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"

#include "manager/FormAbout.h"
#include "manager/ManagerPages.h"
#include "manager/RepairOffer.h"
#include "tests/manager/DamagedDemoFile.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"
#include "tests/support/PageDamage.h"

namespace manager::testing {
namespace {

// The whole of the definition pages of the Count tables made last, and of
// their record pages: no repair can read those tables' definitions, and
// without their list entries (LoseListPage) nothing names them for the
// programs' own definitions.
void LoseLastTableDefinitions(const std::string& Path, std::size_t Count) {
  std::vector<char> Bytes = pagedamage::BytesOf(Path);
  const std::map<std::int32_t, std::size_t> Pages = pagedamage::PagesOfType(Bytes, pagedamage::MetadataPage);
  ASSERT_GE(Pages.size(), Count) << "a definition page for each table";
  const std::size_t Size = pagedamage::PageSizeOf(Bytes);
  auto Page = Pages.rbegin();
  for (std::size_t Lost = 0; Lost < Count; ++Lost, ++Page)
    std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Page->second), Size, 0);
  // Table IDs are given in the order the tables are made.
  std::set<std::int32_t> Ids;
  for (const auto& [PageNo, Id] : pagedamage::RecordPageTableIds(Path)) Ids.insert(Id);
  ASSERT_GE(Ids.size(), Count) << "rows in every table";
  const std::set<std::int32_t> Last(std::prev(Ids.end(), static_cast<std::ptrdiff_t>(Count)), Ids.end());
  const std::map<std::int32_t, std::size_t> Records = pagedamage::PagesOfType(Bytes, pagedamage::RecordPage);
  for (const auto& [PageNo, Id] : pagedamage::RecordPageTableIds(Path))
    if (Last.count(Id)) std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Records.at(PageNo)), Size, 0);
  pagedamage::Store(Path, Bytes);
}

// The table list's page zeroed whole: no entry names a table, and a table
// whose definition and rows went too leaves nothing a repair could give back
// under its name, whatever definitions the program gives.
void LoseListPage(const std::string& Path) {
  std::vector<char> Bytes = pagedamage::BytesOf(Path);
  const std::map<std::int32_t, std::size_t> List = pagedamage::PagesOfType(Bytes, pagedamage::TableListPage);
  ASSERT_EQ(List.size(), 1u) << "a list of one page";
  std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(List.begin()->second), pagedamage::PageSizeOf(Bytes), 0);
  pagedamage::Store(Path, Bytes);
}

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

// The first maps, the system directory and the sessions file hold no row: a
// file that lost one of them says at its open that it needs repair, and the
// repair gives every table back, with a line that says what it made anew.
TEST_F(StartRepair, ALostSystemDirectoryOrSessionsFileIsOfferedTheRepairWhichGivesEveryTableBack) {
  Start();
  const std::vector<std::string> Clients = ShownClients();
  ASSERT_FALSE(Clients.empty());
  Main.reset();
  const std::vector<char> Whole = pagedamage::BytesOf(File);
  const struct {
    std::int32_t PageNo;
    const char* What;
  } Cases[] = {{0, "page-usage map"}, {1, "extent map"}, {2, "system directory"}, {3, "sessions file"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Main.reset();
    Prompts.Log.clear();
    QFile::remove(QString::fromStdString(File + ".damaged"));
    pagedamage::Store(File, Whole);
    ZeroPage(File, Case.PageNo);
    Prompts.Answers = {true};
    Start();
    ASSERT_EQ(Prompts.Log.size(), 2u) << Prompts.Log.back();
    EXPECT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
    EXPECT_NE(Prompts.Log[0].find("Native error: 30398"), std::string::npos) << Prompts.Log[0];
    EXPECT_NE(Prompts.Log[1].find("The file's " + std::string(Case.What) + " on page " + std::to_string(Case.PageNo) +
                                  " could not be read ("),
              std::string::npos)
        << Prompts.Log[1];
    EXPECT_EQ(Prompts.Log[1].find("did not come back"), std::string::npos) << Prompts.Log[1];
    EXPECT_TRUE(KeptDamagedFile());
    ASSERT_TRUE(Main->Connected());
    EXPECT_EQ(ShownClients(), Clients);
  }
}

// A task table whose definition alone is lost (its list entry, counters and
// record pages whole) comes back whole from the About page's repair, which
// gives the repair the task tables' own definitions: every description.
TEST_F(StartRepair, ATaskTableWhoseDefinitionIsLostComesBackWithEveryRow) {
  Main.reset();
  File = FDir.File("lost-definition.qxl");
  kemu::MakeTaskDatabase(File, {kemu::TTaskDatabaseKind::Demo});
  Start();
  ASSERT_TRUE(Main->Connected());
  const std::vector<std::string> Memos = Column("SELECT Id FROM Memos ORDER BY Id", "Id");
  // The descriptions that hold a text.
  const std::string Texts = "SELECT Id FROM Memos WHERE Text IS NOT NULL ORDER BY Id";
  const std::vector<std::string> Descriptions = Column(Texts, "Id");
  ASSERT_EQ(Memos.size(), 15u) << "the demonstration file's descriptions";
  ASSERT_FALSE(Descriptions.empty());
  Main.reset();
  ZeroPage(File, DefinitionPageOf(File, "Memos"));

  Start();
  ASSERT_TRUE(Main->Connected());
  Prompts.Log.clear();
  Prompts.Answers = {true};
  Main->About()->btRepair()->click();
  ASSERT_EQ(Prompts.Log.size(), 2u) << Prompts.Log.back();
  EXPECT_NE(Prompts.Log[1].find("Table 'Memos': its entry in the table list was read whole, but its metadata file's "
                                "start page "),
            std::string::npos)
      << Prompts.Log[1];
  EXPECT_EQ(Prompts.Log[1].find("did not come back"), std::string::npos) << Prompts.Log[1];
  ASSERT_TRUE(Main->Connected());
  EXPECT_EQ(Column("SELECT Id FROM Memos ORDER BY Id", "Id"), Memos);
  EXPECT_EQ(Column(Texts, "Id"), Descriptions);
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

// The repair the start offers fails for another reason than another
// program having the file open (a folder lies where the rebuilt file would
// go): its box says that the file was left as it was and that a copy from a
// backup is the way on, never that another program has the file open.
TEST_F(StartRepair, ARepairThatFailedForAnotherReasonSaysTheFileWasLeftAsItWas) {
  pagedamage::BreakListCheckValue(File);
  const std::vector<char> Damaged = pagedamage::BytesOf(File);
  std::filesystem::create_directory(File + ".tmp");
  Prompts.Answers = {true};
  Start();
  ASSERT_GE(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
  const std::string& Box = Prompts.Log[1];
  EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
  EXPECT_TRUE(Box.ends_with(std::string("\r\n\r\n") + FileLeftAsItWasText)) << Box;
  EXPECT_EQ(Box.find("open in another program"), std::string::npos) << Box;
  EXPECT_FALSE(Main->Connected());
  EXPECT_TRUE(pagedamage::BytesOf(File) == Damaged);
  EXPECT_FALSE(KeptDamagedFile());
}

// A file cut short whose task list's definition, rows and list entry are
// lost as well: nothing is left to give that table back from, the repair
// leaves it out, and KEMU Manager makes it again, empty, from its own
// definition; its box names the tables made again, and the program runs on.
TEST_F(StartRepair, TheRepairsBoxNamesTheTablesMadeAgain) {
  const std::vector<std::int32_t> Tasks = RecordPagesOf(File, "TaskList");
  ZeroPage(File, DefinitionPageOf(File, "TaskList"));
  for (const std::int32_t Page : Tasks) ZeroPage(File, Page);
  LoseListPage(File);
  pagedamage::CutLastPage(File);
  Prompts.Answers = {true};
  Start();
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[0].rfind("confirm Database file is shorter than its header says", 0), 0u) << Prompts.Log[0];
  ASSERT_TRUE(Main->Connected());
  std::vector<std::string> Present;
  Main->Db().GetTablesList(Present);
  for (const std::string& Name : kemu::TaskTableNames())
    EXPECT_NE(std::find(Present.begin(), Present.end(), Name), Present.end()) << Name;
  const std::string& Box = Prompts.Log[1];
  EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
  EXPECT_NE(Box.find("\r\n\r\nThe repair could not give back TaskList"), std::string::npos) << Box;
  EXPECT_NE(Box.find("\r\nTaskList: given back empty; every task it held was lost in the repair, and nothing left "
                     "in the file says how many.\r\n"),
            std::string::npos)
      << Box;
  EXPECT_EQ(Box.find("did not come back"), std::string::npos) << Box;
  EXPECT_EQ(Box.find(".damaged'"), Box.rfind(".damaged'")) << "where the file was kept, said once: " << Box;
  EXPECT_FALSE(ShownClients().empty());
}

// A repair that could give back no table, or only some: the list's page,
// and the definitions and record pages of every table or of the two made
// last zeroed whole. KEMU Manager makes each table KEMU needs that did not
// come back again, empty, from its own definition; the box names them, says
// that their rows were lost with the pages the damage took and where the
// damaged file was kept, and the program runs on. So it does after the
// About page's repair of a file damaged while the program ran.
TEST_F(StartRepair, AfterARepairThatLeftTablesOutTheyAreMadeAgainAndTheProgramRunsOn) {
  struct TCase {
    const char* Name;
    std::size_t Lost;  // definitions zeroed, the last-made tables' first
    bool ByAboutPage;
  } Cases[] = {
      {"no table came back", kemu::TaskTableNames().size(), false},
      {"some came back", 2, false},
      {"no table came back, the About page's repair", kemu::TaskTableNames().size(), true},
  };
  int Round = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Main.reset();
    Prompts.Log.clear();
    File = FDir.File("case" + std::to_string(++Round) + ".qxl");
    kemu::MakeTaskDatabase(File, {kemu::TTaskDatabaseKind::Demo});
    if (Case.ByAboutPage) {
      Start();
      ASSERT_TRUE(Main->Connected());
      Main->Db().Close();
    }
    LoseLastTableDefinitions(File, Case.Lost);
    LoseListPage(File);

    Prompts.Answers = {true};
    if (Case.ByAboutPage)
      Main->About()->btRepair()->click();
    else
      Start();
    ASSERT_EQ(Prompts.Log.size(), 2u) << Prompts.Log.back();
    EXPECT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
    ASSERT_TRUE(Main->Connected());
    std::vector<std::string> Present;
    Main->Db().GetTablesList(Present);
    for (const std::string& Name : kemu::TaskTableNames())
      EXPECT_NE(std::find(Present.begin(), Present.end(), Name), Present.end()) << Name;

    const std::vector<std::string>& Names = kemu::TaskTableNames();
    const std::vector<std::string> Made(Names.end() - static_cast<std::ptrdiff_t>(Case.Lost), Names.end());
    std::string Listed;
    for (const std::string& Name : Made) Listed += (Listed.empty() ? "" : ", ") + Name;
    const std::string& Box = Prompts.Log[1];
    EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
    EXPECT_NE(Box.find("\r\n\r\nThe repair could not give back " + Listed + "; KEMU Manager made " +
                       (Made.size() == 1 ? "it" : "them") + " again, empty, from its own definition"),
              std::string::npos)
        << Box;
    for (const std::string& Name : Made)
      EXPECT_NE(Box.find("\r\n" + Name + ": given back empty; "), std::string::npos) << Name << ": " << Box;
    EXPECT_EQ(Box.find("did not come back"), std::string::npos) << Box;
    EXPECT_EQ(Box.find("may still be in the damaged file"), std::string::npos) << Box;
    EXPECT_TRUE(Box.ends_with("The damaged file was kept as '" + File + ".damaged'.")) << Box;
    // The version row went with AppInternals, made again empty: the start
    // reads none.
    if (!Case.ByAboutPage) {
      EXPECT_EQ(Main->About()->lblDbVersion()->text(), "-");
    }
    EXPECT_TRUE(Main->isVisible());
  }
}

// A table whose files hold another table's records opens through a page's
// query, which says 10303 around 30398: the repair is offered there too.
// The table comes back under another name, so KEMU Manager makes it again.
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
  // The table its entry names came back under a name of the repair's own:
  // the programs lacked Clients, which KEMU Manager made again and the box
  // names; the clients the tasks name are put back, and the page shows them.
  EXPECT_NE(Prompts.Log[1].find("\r\n\r\nThe repair could not give back Clients; KEMU Manager made it again"),
            std::string::npos)
      << Prompts.Log[1];
  EXPECT_EQ(Prompts.Log[1].find("did not come back"), std::string::npos) << Prompts.Log[1];
  ASSERT_EQ(Prompts.Log.size(), 2u) << Prompts.Log.back();
  ASSERT_TRUE(Main->Connected());
  EXPECT_TRUE(Main->isVisible());
  const std::vector<std::string> Shown = ShownClients();
  ASSERT_FALSE(Shown.empty());
  for (const std::string& Client : Shown) EXPECT_EQ(Client.rfind("(lost in the repair: client ", 0), 0u) << Client;
}

}  // namespace
}  // namespace manager::testing
