// The manager on a demonstration file with the root of one table's record
// page index zeroed, as a disk that lost a block leaves it: the start does
// not meet the damage, the page of that table does, at its table's open.
// The page says that the file needs repair and which button repairs it, and
// offers the repair; declined, the page stays with its grid empty, never an
// empty window; taken, the page shows its rows again.
#include <gtest/gtest.h>

#include <QTabBar>

#include <string>
#include <vector>

#include "manager/FormCategory.h"
#include "manager/FormUserList.h"
#include "manager/ManagerPages.h"
#include "tests/manager/DamagedDemoFile.h"
#include "tests/manager/ManagerWindowHelpers.h"

namespace manager::testing {
namespace {

class DamagedPage : public ManagerWindowFixture {
protected:
  // The page of Index is what the window shows: its form, or the shared grid.
  bool PageShows(int Index) {
    if (PageDef(Index).Kind != TPageKind::Form)
      return Main->GridPanel()->isVisible() && !Main->plTabForm()->isVisible();
    QWidget* Form = Index == piUsers ? static_cast<QWidget*>(Main->UserList()) : Main->Category();
    return Main->plTabForm()->isVisible() && Form->isVisible() && !Main->GridPanel()->isVisible();
  }
  // The panel that shows the rows of the page of Index.
  TGridPanel& Rows(int Index) {
    return Index == piUsers        ? *Main->UserList()->Panel()
           : Index == piCategories ? *Main->Category()->Panel()
                                   : *Main->GridPanel();
  }
};

TEST_F(DamagedPage, ItsBoxNamesTheRepairAndOffersItAndThePageStaysWhateverTheAnswer) {
  const struct {
    int Page;
    const char* Table;
    const char* Column;
    bool Repair;
  } Cases[] = {
      {piClients, "Clients", "Client", false},
      {piClients, "Clients", "Client", true},
      {piUsers, "Users", "Name", false},
      {piUsers, "Users", "Name", true},
      {piCategories, "Categories", "Category", false},
      {piPriorities, "Priorities", "Priority", false},
      {piStates, "States", "State", false},
      {piLabels, "AppTexts", "Text", false},
  };
  int Round = 0;
  // A case that cannot go on ends alone: the others still run.
  const auto Check = [&](const auto& Case) {
    Main.reset();
    Prompts.Log.clear();
    File = FDir.File("damaged" + std::to_string(++Round) + ".qxl");
    kemu::MakeTaskDatabase(File, {kemu::TTaskDatabaseKind::Demo});
    Start();
    Main->TabControl()->setCurrentIndex(Case.Page);
    const std::vector<std::string> Before = ShownColumnTexts(Rows(Case.Page), Case.Column);
    ASSERT_FALSE(Before.empty());
    Main.reset();
    const std::int32_t Root = RecordPageIndexRoot(File, Case.Table);
    ASSERT_GT(Root, 0);
    ZeroPage(File, Root);

    Start();
    ASSERT_TRUE(Main->Connected());
    ASSERT_TRUE(Prompts.Log.empty()) << "the start does not meet the damage: " << Prompts.Log.front();
    Prompts.Answers = {Case.Repair};
    Main->TabControl()->setCurrentIndex(Case.Page);
    ASSERT_FALSE(Prompts.Log.empty());
    const std::string& Question = Prompts.Log[0];
    EXPECT_EQ(Question.rfind("confirm ", 0), 0u) << Question;
    EXPECT_NE(Question.find("PageNo: " + std::to_string(Root)), std::string::npos) << Question;
    EXPECT_NE(Question.find("\r\n\r\nThe database file needs repair, which \"Repair Database...\" on the About page "
                            "does.\r\nAll database client applications closed? Repair it now?"),
              std::string::npos)
        << Question;
    EXPECT_TRUE(PageShows(Case.Page)) << "the window keeps the page";
    if (!Case.Repair) {
      EXPECT_EQ(Prompts.Log.size(), 1u) << "the question said why: " << Prompts.Log.back();
      EXPECT_EQ(ShownColumnTexts(Rows(Case.Page), Case.Column), std::vector<std::string>{});
      return;
    }
    ASSERT_EQ(Prompts.Log.size(), 2u) << Prompts.Log.back();
    EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
    ASSERT_TRUE(Main->Connected());
    EXPECT_EQ(ShownColumnTexts(Rows(Case.Page), Case.Column), Before);
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Table) + (Case.Repair ? ", repaired" : ", declined"));
    Check(Case);
  }
}

// The page of the descriptions zeroed: a category's template read from it,
// once the categories' page is up, says that the file needs repair and
// which button repairs it, and the page stays.
TEST_F(DamagedPage, ATemplateOnADamagedPageSaysWhichButtonRepairsTheFile) {
  ZeroPage(File, OnlyBlobPage(File));
  Start();
  ASSERT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
  Main->TabControl()->setCurrentIndex(piCategories);
  gui::TDataSetTableModel& Model = *Main->Category()->Panel()->Model();
  for (int Row = 0; Row < Model.rowCount() && Prompts.Log.empty(); ++Row) Model.MoveToRow(Row);
  ASSERT_EQ(Prompts.Log.size(), 1u) << "a category with a template";
  EXPECT_EQ(Prompts.Log[0].rfind("error ", 0), 0u) << Prompts.Log[0];
  EXPECT_NE(Prompts.Log[0].find("Native error: 30446\r\n\r\nThe database file needs repair, which \"Repair "
                                "Database...\" on the About page does."),
            std::string::npos)
      << Prompts.Log[0];
  EXPECT_TRUE(PageShows(piCategories));
}

}  // namespace
}  // namespace manager::testing
