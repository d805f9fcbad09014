// A task table whose definition page, record pages and the table list's page
// were all lost: nothing left in the file names it, so no repair gives it
// back, whatever definitions the program gives. The repair KEMUMa's start
// offers is followed by KEMUMa making the table again, empty, from its own
// definition; its box says so, and both programs work on the file: KEMUMa's
// pages, and KEMU logging on, listing every task kept and storing a new
// task and an edit with lookups that exist.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/MissingTables.h"
#include "Common/TaskSchema.h"
#include "engine/core/QXLRepairLines.h"
#include "manager/MainLogic.h"
#include "manager/RepairOffer.h"
#include "platform/Format.h"
#include "tests/manager/DamagedDemoFile.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"
#include "tests/support/PageDamage.h"
#include "tests/support/TaskListQuery.h"
#include "tests/user/DriverProcess.h"

namespace manager::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Table's definition page and record pages zeroed, and the table list's one
// page: nothing in the file names the table any more.
void LoseEveryTraceOf(const std::string& File, const std::string& Table) {
  const std::int32_t Definition = DefinitionPageOf(File, Table);
  const std::vector<std::int32_t> Records = RecordPagesOf(File, Table);
  ASSERT_FALSE(Records.empty()) << Table << " holds rows";
  ZeroPage(File, Definition);
  for (const std::int32_t Page : Records) ZeroPage(File, Page);
  std::vector<char> Bytes = pagedamage::BytesOf(File);
  const std::map<std::int32_t, std::size_t> List = pagedamage::PagesOfType(Bytes, pagedamage::TableListPage);
  ASSERT_EQ(List.size(), 1u) << "a list of one page";
  std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(List.begin()->second), pagedamage::PageSizeOf(Bytes), 0);
  pagedamage::Store(File, Bytes);
}

std::vector<int> SortedNumbers(const std::vector<std::string>& Texts) {
  std::vector<int> Values;
  for (const std::string& Text : Texts) Values.push_back(std::stoi(Text));
  std::sort(Values.begin(), Values.end());
  return Values;
}

// The tasks KEMU lists in its view of all tasks, logged on as demo.
std::vector<int> ListedTasks(kemu::testing::TDriverProcess& Driver) {
  Driver.Do("view all");
  std::vector<int> Listed;
  for (const std::string& Line : Driver.Do("list"))
    if (Line.rfind("row ", 0) == 0) Listed.push_back(std::stoi(Line.substr(4)));
  std::sort(Listed.begin(), Listed.end());
  return Listed;
}

// The ID a "saved <id> <subject>" line gives; 0 where none.
int SavedId(const std::vector<std::string>& Lines) {
  for (const std::string& Line : Lines)
    if (Line.rfind("saved ", 0) == 0) return std::stoi(Line.substr(6));
  return 0;
}

class RemadeTables : public ManagerWindowFixture {};

TEST_F(RemadeTables, ATableWithNoTraceLeftIsMadeAgainAndBothProgramsWorkOn) {
  const struct {
    const char* Table;
    const char* Lost;  // what the box says of its rows
    // Whether demo's view of all tasks is as before: categories put back are
    // private, and a user "demo" added anew is another user, so the tasks of
    // others in private categories leave that view.
    bool SameView;
  } Cases[] = {
      {"Clients", "any rows it held were lost in the repair", true},
      {"Categories", "any rows it held were lost in the repair", false},
      {"Priorities", "any rows it held were lost in the repair", true},
      {"States", "any rows it held were lost in the repair", true},
      {"Users", "any rows it held were lost in the repair", false},
      {"TaskList", "every task it held was lost in the repair", true},
      {"Memos", "every description, template and setting it held was lost in the repair", true},
  };
  int Round = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Table);
    const std::string Table = Case.Table;
    Main.reset();
    Prompts.Log.clear();
    File = FDir.File("case" + std::to_string(++Round) + ".qxl");
    kemu::MakeTaskDatabase(File, {kemu::TTaskDatabaseKind::Demo});
    Start();
    ASSERT_TRUE(Main->Connected());
    const std::vector<int> Tasks = SortedNumbers(Column("SELECT Id FROM TaskList", "Id"));
    const std::vector<int> Memos = SortedNumbers(Column("SELECT Id FROM Memos", "Id"));
    ASSERT_EQ(Tasks.size(), 12u) << "the demonstration file's tasks";
    Main.reset();
    std::vector<int> Before;
    {
      kemu::testing::TDriverProcess Driver({File, "demo", ""}, FDir.File("before" + std::to_string(Round) + ".out"));
      ASSERT_THAT(Driver.Do("login"), Contains("ok login"));
      Before = ListedTasks(Driver);
      EXPECT_TRUE(Driver.Finishes());
    }
    LoseEveryTraceOf(File, Table);

    Prompts.Answers = {true};
    Start();
    ASSERT_EQ(Prompts.Log.size(), 2u) << Prompts.Log.back();
    EXPECT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
    const std::string& Box = Prompts.Log[1];
    EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
    EXPECT_THAT(Box, HasSubstr("\r\n\r\nThe repair could not give back " + Table +
                               "; KEMU Manager made it again, empty, from its own definition, so that KEMU and KEMU "
                               "Manager work on. What the repair lost:\r\n"));
    EXPECT_THAT(Box, HasSubstr("\r\n" + Table + ": given back empty; " + Case.Lost +
                               ", and nothing left in the file says how many.\r\n"));
    EXPECT_THAT(Box, Not(HasSubstr("did not come back")));
    EXPECT_THAT(Box, Not(HasSubstr("may still be in the damaged file")));
    EXPECT_THAT(Box, HasSubstr("The damaged file was kept as '" + File + ".damaged'."));
    ASSERT_TRUE(Main->Connected());
    EXPECT_TRUE(kemu::MissingTaskTables(Main->Db()).empty());
    EXPECT_EQ(Column("SELECT Id FROM " + Table, "Id").empty(), Table == "TaskList" || Table == "Memos")
        << "a lookup's rows the tasks name are put back";
    // KEMU's list joins the six lookups with inner joins: every task kept
    // still joins.
    const std::vector<int> Joined = SortedNumbers(Column(qxl::testsupport::TaskListQuery("TaskList.Id"), "Id"));
    EXPECT_EQ(Joined, Table == "TaskList" ? std::vector<int>{} : Tasks);
    // Every user was lost: the Users page adds one who may log on.
    if (Table == "Users") Exec("INSERT INTO Users(Name, Extension) VALUES('demo', 2)");
    Main.reset();

    kemu::testing::TDriverProcess Driver({File, "demo", ""}, FDir.File("kemu" + std::to_string(Round) + ".out"));
    ASSERT_THAT(Driver.Do("login"), Contains("ok login"));
    const std::vector<int> Kept = Table == "TaskList" ? std::vector<int>{} : Before;
    const std::vector<int> Listed = ListedTasks(Driver);
    if (Case.SameView) {
      EXPECT_EQ(Listed, Kept) << "every task kept is in KEMU's view of all tasks";
    } else {
      EXPECT_TRUE(std::includes(Kept.begin(), Kept.end(), Listed.begin(), Listed.end()));
      EXPECT_FALSE(Listed.empty());
    }
    if (!Listed.empty()) {
      Driver.Do("load " + std::to_string(Listed.front()));
      Driver.Do("set subject Edited after the repair");
      EXPECT_EQ(SavedId(Driver.Do("save")), Listed.front());
    }
    Driver.Do("new");
    Driver.Do("set subject Stored after the repair");
    Driver.Do("text A description after the repair");
    const int Stored = SavedId(Driver.Do("save"));
    EXPECT_GT(Stored, 0);
    EXPECT_TRUE(Driver.Finishes());

    Start();
    ASSERT_TRUE(Main->Connected());
    EXPECT_THAT(Column("SELECT Subject FROM TaskList ORDER BY Id", "Subject"),
                ::testing::IsSupersetOf({std::string("Stored after the repair")}));
    if (!Listed.empty()) {
      EXPECT_EQ(Column("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(Listed.front()), "Subject"),
                std::vector<std::string>{"Edited after the repair"});
    }
    const std::string Task = "FROM TaskList WHERE Id = " + std::to_string(Stored);
    const struct {
      const char* Column;
      const char* Lookup;
    } Lookups[] = {{"Client_Id", "Clients"}, {"Category_Id", "Categories"}, {"Priority_Id", "Priorities"},
                   {"State_Id", "States"},   {"Responsible_Id", "Users"},   {"Author_Id", "Users"}};
    for (const auto& Lookup : Lookups) {
      const std::vector<std::string> Id = Column(std::string("SELECT ") + Lookup.Column + " " + Task, Lookup.Column);
      ASSERT_EQ(Id.size(), 1u);
      EXPECT_EQ(Column(std::string("SELECT Id FROM ") + Lookup.Lookup + " WHERE Id = " + Id[0], "Id").size(), 1u)
          << Lookup.Column << " " << Id[0] << " names no row";
    }
    // The new description takes no number a task's lost description had.
    const std::vector<std::string> Memo = Column("SELECT Memo_Id " + Task, "Memo_Id");
    ASSERT_EQ(Memo.size(), 1u);
    if (Table == "Memos") {
      EXPECT_GT(std::stoi(Memo[0]), Memos.back());
    }
    EXPECT_EQ(Column("SELECT Memo_Id FROM TaskList WHERE Memo_Id = " + Memo[0], "Memo_Id").size(), 1u);
  }
}

// Where a table KEMU needs did not come back and could not be made again,
// the box says that its rows may still be in the damaged file only where
// the log names record pages of it left out there; otherwise that they were
// lost with the pages the damage took.
TEST(RemadeTablesBox, TheRowsOfATableThatDidNotComeBackAreSaidToBeWhereTheLogSaysTheyAre) {
  const std::string Kept = "/data/KEMU.qxl.damaged";
  const std::string ClientsPagesLeftOut =
      platform::Format(qxl::RepairLine("TableRecordPagesUnclaimed").Text(), "Clients", 25, "31 and 32", "5 rows");
  const std::string ListPageLost = platform::Format(qxl::RepairLine("ListPageUnread").Text(), 1, 1) + "\r\n" +
                                   platform::Format(qxl::RepairLine("DamagedFileKept").Text(), Kept);
  const struct {
    const char* Name;
    std::vector<std::string> Missing;
    std::string Log;
    std::string Said;
  } Cases[] = {
      {"rows in the damaged file",
       {"Clients"},
       ClientsPagesLeftOut + "\r\n" + ListPageLost,
       "These tables did not come back: Clients (KEMU Manager could not make them again: disk full). KEMU cannot "
       "start without them; their rows may still be in the damaged file, which the repair kept as '" +
           Kept + "'."},
      {"rows lost with the pages",
       {"Clients"},
       ListPageLost,
       "These tables did not come back: Clients (KEMU Manager could not make them again: disk full). KEMU cannot "
       "start without them; any rows they held were lost with the pages the damage took. The damaged file was kept "
       "as '" +
           Kept + "'."},
      {"some of each",
       {"Clients", "Users"},
       ClientsPagesLeftOut + "\r\n" + ListPageLost,
       "These tables did not come back: Clients, Users (KEMU Manager could not make them again: disk full). KEMU "
       "cannot start without them; the rows of Clients may still be in the damaged file, which the repair kept as '" +
           Kept + "'; any rows of Users were lost with the pages the damage took."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TablesNotBackText(Case.Missing, "disk full", Kept, Case.Log), Case.Said);
  }
}

}  // namespace
}  // namespace manager::testing
