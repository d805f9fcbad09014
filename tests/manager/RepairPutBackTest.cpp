// A repair that left out the rows of lookups the tasks name: the manager puts
// a row back under each lost number, so that every task the repair kept is
// in KEMU's lists again (which join all six lookups with inner joins), says
// so in the repair's box, and says that nobody can log on where no user who
// may is left. Rows that came back are not touched, and no one can log on
// as a user put back.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/LostLookups.h"
#include "Common/MissingTables.h"
#include "Common/PasswordKeys.h"
#include "Common/TaskSchema.h"
#include "Common/TaskTableDefinitions.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "manager/MainLogic.h"
#include "manager/RepairOffer.h"
#include "manager/RepairedLookups.h"
#include "tests/manager/DamagedDemoFile.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"
#include "tests/support/PageDamage.h"
#include "tests/support/TaskListQuery.h"
#include "tests/user/DriverProcess.h"

namespace manager::testing {
namespace {

using ::testing::HasSubstr;

// Each row of Table as its columns' texts, by Id.
std::map<std::string, std::vector<std::string>> Rows(const std::string& Table, const std::vector<std::string>& Fields) {
  const std::string Sql = "SELECT * FROM " + Table + " ORDER BY Id";
  const std::vector<std::string> Ids = Column(Sql, "Id");
  std::map<std::string, std::vector<std::string>> ById;
  for (const std::string& Field : Fields) {
    const std::vector<std::string> Values = Column(Sql, Field);
    for (std::size_t i = 0; i < Ids.size(); ++i) ById[Ids[i]].push_back(Values.at(i));
  }
  return ById;
}

std::set<std::string> Distinct(const std::vector<std::string>& Values) { return {Values.begin(), Values.end()}; }

std::string Joined(const std::set<std::string>& Ids) {
  std::vector<int> Sorted;
  for (const std::string& Id : Ids) Sorted.push_back(std::stoi(Id));
  std::sort(Sorted.begin(), Sorted.end());
  std::string Text;
  for (const int Id : Sorted) Text += (Text.empty() ? "" : ", ") + std::to_string(Id);
  return Text;
}

// The tasks KEMU lists in each view for User, its headless driver logged on
// to File: "own", "new", "all".
std::map<std::string, std::set<int>> ViewsOf(const std::string& File, const std::string& User,
                                             const std::string& Password, const std::string& Out) {
  kemu::testing::TDriverProcess Driver({File, User, Password}, Out);
  std::map<std::string, std::set<int>> Views;
  if (!::testing::Value(Driver.Do("login"), ::testing::Contains("ok login"))) {
    ADD_FAILURE() << User << " did not log on";
    return Views;
  }
  for (const char* View : {"own", "new", "all"}) {
    Driver.Do(std::string("view ") + View);
    for (const std::string& Line : Driver.Do("list"))
      if (Line.rfind("row ", 0) == 0) Views[View].insert(std::stoi(Line.substr(4)));
  }
  EXPECT_TRUE(Driver.Finishes());
  return Views;
}

class RepairPutBack : public ManagerWindowFixture {
protected:
  // The file's lookups that the damage below leaves whole.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> KeptLookups() {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    std::map<std::string, std::map<std::string, std::vector<std::string>>> Tables = {
        {"Categories", Rows("Categories", {"Category", "Private", "Extension", "Template_Id"})},
        {"Priorities", Rows("Priorities", {"Priority", "Extension"})},
        {"States", Rows("States", {"State", "Extension"})}};
    Db.Close();
    return Tables;
  }
  // What the repair box said.
  std::string Repaired() {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Prompts.Log.clear();
    RunRepair(Db, Prompts, kemu::TaskTableDefinitions());
    EXPECT_EQ(Prompts.Log.size(), 1u);
    return Prompts.Log.empty() ? "" : Prompts.Log[0];
  }
};

TEST_F(RepairPutBack, TasksWhoseClientsAndUsersWereLostStayListedUnderRowsPutBackThatNoOneLogsOnAs) {
  const auto Kept = KeptLookups();
  for (const char* Table : {"Clients", "Users"})
    for (const std::int32_t Page : RecordPagesOf(File, Table)) ZeroPage(File, Page);
  const std::string Box = Repaired();
  EXPECT_THAT(Box, HasSubstr("Clients: 5 rows left out.\r\nUsers: 4 rows left out.\r\n"));

  std::set<std::string> ClientIds, UserIds;
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    const std::vector<std::string> Tasks = Column("SELECT Id FROM TaskList ORDER BY Id", "Id");
    ASSERT_EQ(Tasks.size(), 12u) << "the repair kept every task";
    // Every task is in the list again, under its own lookups' numbers.
    const std::vector<std::string> Listed =
        Column(qxl::testsupport::TaskListQuery("TaskList.Id") + " ORDER BY TaskList.Id", "Id");
    EXPECT_EQ(Listed, Tasks);
    ClientIds = Distinct(Column("SELECT Client_Id FROM TaskList", "Client_Id"));
    UserIds = Distinct(Column("SELECT Responsible_Id FROM TaskList", "Responsible_Id"));
    for (const std::string& Id : Column("SELECT Author_Id FROM TaskList", "Author_Id")) UserIds.insert(Id);
    EXPECT_TRUE(UserIds.contains("0")) << "the demonstration file has unassigned tasks";

    const auto Clients = Rows("Clients", {"Client", "Extension"});
    EXPECT_EQ(Clients.size(), ClientIds.size()) << "a row for each client a task names, and no other";
    for (const std::string& Id : ClientIds)
      EXPECT_EQ(Clients.at(Id), (std::vector<std::string>{"(lost in the repair: client " + Id + ")", "1"}));
    const auto Users = Rows("Users", {"Name", "Extension", "PwdKey", "Setting_Id"});
    EXPECT_EQ(Users.size(), UserIds.size());
    for (const std::string& Id : UserIds)
      EXPECT_EQ(Users.at(Id), (std::vector<std::string>{"(lost in the repair: user " + Id + ")", Id == "0" ? "1" : "0",
                                                        kemu::LostUserPwdKey, "<null>"}));
    Db.Close();
  }
  EXPECT_EQ(KeptLookups(), Kept) << "the lookups that came back are as they were";

  // The box says how many tasks and which rows, and that nobody can log on.
  EXPECT_THAT(Box, HasSubstr("12 tasks name rows the repair left out; so that they stay in KEMU's lists, a row whose "
                             "text says it was lost was put back under each number: clients " +
                             Joined(ClientIds) + "; users " + Joined(UserIds) +
                             ". Rename these rows on their pages, or move the tasks to other rows in KEMU. The "
                             "clients put back are offered for new tasks. No one can log on as a user put back. " +
                             NoUserCanLogOnText + " The damaged file was kept as '"));

  // KEMU offers none of them at its log-on, with or without a password.
  for (const std::string& Id : UserIds) {
    for (const char* Password : {"", "-"}) {
      kemu::testing::TDriverProcess Driver({File, "(lost in the repair: user " + Id + ")", Password},
                                           FDir.File("login" + Id + ".out"));
      Driver.Send("login");
      EXPECT_FALSE(Driver.Finishes()) << "user " << Id << " logged on";
    }
    EXPECT_NE(kemu::PasswordToPwdKey(""), kemu::LostUserPwdKey);
  }
}

// KEMU's three views on the repaired file, as each user the tasks name sees
// them once the administrator let that user log on (as the box advises):
// every stored task is in each view it belongs to by its own columns.
TEST_F(RepairPutBack, EveryTaskIsInKEMUsViewsItBelongsTo) {
  for (const char* Table : {"Clients", "Users"})
    for (const std::int32_t Page : RecordPagesOf(File, Table)) ZeroPage(File, Page);
  Repaired();
  struct TTask {
    int Id, Responsible, Author;
    bool Open, Private, Closing;
  };
  std::vector<TTask> Tasks;
  std::set<int> Users;
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    const auto Rows = [](const char* Sql, const char* Field) {
      std::vector<int> Values;
      for (const std::string& V : Column(Sql, Field)) Values.push_back(V == "<null>" ? -1 : std::stoi(V));
      return Values;
    };
    const char* Sql = "SELECT * FROM TaskList ORDER BY Id";
    const std::vector<int> Ids = Rows(Sql, "Id"), Responsible = Rows(Sql, "Responsible_Id"),
                           Author = Rows(Sql, "Author_Id"), Category = Rows(Sql, "Category_Id"),
                           State = Rows(Sql, "State_Id");
    const std::vector<std::string> Finished = Column(Sql, "Finished");
    std::map<int, bool> Private, Closing;
    const std::vector<int> CategoryIds = Rows("SELECT * FROM Categories", "Id"),
                           Privates = Rows("SELECT * FROM Categories", "Private");
    for (std::size_t i = 0; i < CategoryIds.size(); ++i) Private[CategoryIds[i]] = Privates[i] != 0;
    const std::vector<int> StateIds = Rows("SELECT * FROM States", "Id"),
                           Ranks = Rows("SELECT * FROM States", "Extension");
    for (std::size_t i = 0; i < StateIds.size(); ++i) Closing[StateIds[i]] = Ranks[i] > 99999;
    for (std::size_t i = 0; i < Ids.size(); ++i) {
      Tasks.push_back(
          {Ids[i], Responsible[i], Author[i], Finished[i] == "<null>", Private.at(Category[i]), Closing.at(State[i])});
      for (const int U : {Responsible[i], Author[i]})
        if (U != 0) Users.insert(U);
    }
    for (const int U : Users)
      Exec("UPDATE Users SET Name = 'user " + std::to_string(U) +
           "', Extension = 2, PwdKey = NULL WHERE Id = " + std::to_string(U));
    Db.Close();
  }
  ASSERT_EQ(Tasks.size(), 12u);
  ASSERT_FALSE(Users.empty());
  ASSERT_GT(std::count_if(Tasks.begin(), Tasks.end(), [](const TTask& T) { return T.Open && !T.Closing; }), 3);
  std::set<int> Seen;
  for (const int U : Users) {
    SCOPED_TRACE("user " + std::to_string(U));
    std::set<int> Own, Unassigned, All;
    for (const TTask& T : Tasks) {
      if (T.Open && T.Responsible == U) Own.insert(T.Id);
      if (T.Open && T.Responsible == 0 && (!T.Private || T.Author == U)) Unassigned.insert(T.Id);
      // The driver's all view keeps the filter's default: the open states.
      if ((!T.Private || T.Author == U || T.Responsible == U) && !T.Closing) All.insert(T.Id);
    }
    kemu::testing::TDriverProcess Driver({File, "user " + std::to_string(U), ""},
                                         FDir.File("views" + std::to_string(U) + ".out"));
    ASSERT_THAT(Driver.Do("login"), ::testing::Contains("ok login"));
    const auto Listed = [&](const char* View) {
      Driver.Do(std::string("view ") + View);
      std::set<int> Ids;
      for (const std::string& Line : Driver.Do("list"))
        if (Line.rfind("row ", 0) == 0) Ids.insert(std::stoi(Line.substr(4)));
      Seen.insert(Ids.begin(), Ids.end());
      return Ids;
    };
    EXPECT_EQ(Listed("own"), Own);
    EXPECT_EQ(Listed("new"), Unassigned);
    EXPECT_EQ(Listed("all"), All);
    EXPECT_TRUE(Driver.Finishes());
  }
  // No task is out of every view for want of a row: each open one was seen.
  for (const TTask& T : Tasks)
    if (!T.Closing) {
      EXPECT_TRUE(Seen.contains(T.Id)) << "task " << T.Id;
    }
}

// Every category lost: each is put back private, as its own value is not
// known. KEMU's views as demo and chief then list no task of another user's
// private category that they did not list on the file before it was
// damaged, and every task a user wrote or is responsible for stays in the
// views it was in; the box says the categories are private, and which page
// makes them public.
TEST_F(RepairPutBack, CategoriesPutBackArePrivateSoNoOneSeesAnotherUsersPrivateTask) {
  const struct {
    const char* Name;
    const char* Password;
    int Id;
  } Users[] = {{"demo", "", 1}, {"chief", "kemu", 2}};
  std::map<std::string, std::map<std::string, std::set<int>>> Before;
  for (const auto& User : Users)
    Before[User.Name] = ViewsOf(File, User.Name, User.Password, FDir.File(std::string("before-") + User.Name));
  for (const std::int32_t Page : RecordPagesOf(File, "Categories")) ZeroPage(File, Page);
  const std::string Box = Repaired();
  EXPECT_THAT(Box, HasSubstr("Categories: "));
  EXPECT_THAT(Box, HasSubstr(" The categories put back are private: their tasks are shown only to their authors and "
                             "responsible users until the Categories page makes them public (Private 0)."));
  std::map<int, std::pair<int, int>> AuthorAndResponsible;
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    const char* Sql = "SELECT * FROM TaskList ORDER BY Id";
    const std::vector<std::string> Ids = Column(Sql, "Id"), Authors = Column(Sql, "Author_Id"),
                                   Responsible = Column(Sql, "Responsible_Id");
    for (std::size_t i = 0; i < Ids.size(); ++i)
      AuthorAndResponsible[std::stoi(Ids[i])] = {std::stoi(Authors[i]), std::stoi(Responsible[i])};
    const auto Categories = Rows("Categories", {"Category", "Private", "Extension"});
    EXPECT_FALSE(Categories.empty());
    for (const auto& [Id, Row] : Categories) {
      EXPECT_EQ(Row[0], "(lost in the repair: category " + Id + ")");
      EXPECT_EQ(Row[1], "1") << "category " << Id;
      EXPECT_GT(std::stoi(Row[2]), 0) << "offered for new tasks";
    }
    Db.Close();
  }
  ASSERT_EQ(AuthorAndResponsible.size(), 12u);
  for (const auto& User : Users) {
    SCOPED_TRACE(User.Name);
    const auto After = ViewsOf(File, User.Name, User.Password, FDir.File(std::string("after-") + User.Name));
    for (const char* View : {"own", "new", "all"}) {
      SCOPED_TRACE(View);
      const std::set<int>& Was = Before[User.Name][View];
      const std::set<int>& Is = After.contains(View) ? After.at(View) : std::set<int>{};
      for (const int Task : Is) EXPECT_TRUE(Was.contains(Task)) << "task " << Task << " was not in view before";
      for (const int Task : Was) {
        const auto [Author, Responsible] = AuthorAndResponsible.at(Task);
        if (Author == User.Id || Responsible == User.Id) {
          EXPECT_TRUE(Is.contains(Task)) << "own task " << Task << " left the view";
        }
      }
    }
  }
}

// Every client lost: KEMU still stores a new task, as the box says, under a
// client put back.
TEST_F(RepairPutBack, ANewTaskIsStoredAfterEveryClientWasLost) {
  for (const std::int32_t Page : RecordPagesOf(File, "Clients")) ZeroPage(File, Page);
  EXPECT_THAT(Repaired(), HasSubstr(" The clients put back are offered for new tasks."));
  kemu::testing::TDriverProcess Driver({File, "demo", ""}, FDir.File("new.out"));
  ASSERT_THAT(Driver.Do("login"), ::testing::Contains("ok login"));
  Driver.Do("new");
  Driver.Do("set subject Stored after the repair");
  const std::vector<std::string> Saved = Driver.Do("save");
  EXPECT_THAT(Saved, ::testing::Contains(::testing::StartsWith("saved "))) << ::testing::PrintToString(Saved);
  EXPECT_TRUE(Driver.Finishes());
  qxl::TQXLDatabase Db;
  SetUpDatabase(Db, File);
  Db.Open();
  const std::vector<std::string> Client =
      Column("SELECT Client_Id FROM TaskList WHERE Subject = 'Stored after the repair'", "Client_Id");
  ASSERT_EQ(Client.size(), 1u);
  EXPECT_THAT(Column("SELECT Client FROM Clients WHERE Id = " + Client[0], "Client"),
              ::testing::ElementsAre("(lost in the repair: client " + Client[0] + ")"));
  Db.Close();
}

// A lookup whose definition, counters and record page were all lost comes
// back empty from the program's definition, and nothing left in the file
// says how many rows it held: the box says that its rows were lost in the
// repair, never that the log names no row left out, and the rows the tasks
// name are put back as lost in the repair, not as missing before it.
TEST_F(RepairPutBack, ALookupGivenBackEmptyIsALossAndItsRowsComeBackAsLostInTheRepair) {
  const struct {
    const char* Table;
    const char* Noun;
    const char* Column;
    const char* TaskColumn;
  } Cases[] = {{"Clients", "client", "Client", "Client_Id"}, {"Categories", "category", "Category", "Category_Id"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Table);
    std::filesystem::remove(File + ".damaged");
    kemu::TTaskDatabaseOptions Fresh;
    Fresh.Kind = kemu::TTaskDatabaseKind::Demo;
    Fresh.Force = true;
    kemu::MakeTaskDatabase(File, Fresh);
    const std::vector<std::int32_t> Records = RecordPagesOf(File, Case.Table);
    ASSERT_FALSE(Records.empty());
    const std::int32_t Definition = DefinitionPageOf(File, Case.Table), Counters = CountersPageOf(File, Case.Table);
    ASSERT_GT(Counters, 0);
    ZeroPage(File, Definition);
    ZeroPage(File, Counters);
    for (const std::int32_t Page : Records) ZeroPage(File, Page);
    const std::string Box = Repaired();
    EXPECT_THAT(Box, HasSubstr("given back empty")) << "the log's own line";
    EXPECT_THAT(Box, HasSubstr("Every table KEMU needs came back. What the repair lost:\r\n" + std::string(Case.Table) +
                               ": given back empty; any rows it held were lost in the repair, and nothing left in "
                               "the file says how many.\r\n"));
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("names no row left out")));
    EXPECT_THAT(Box, HasSubstr(" tasks name rows the repair left out; so that they stay in KEMU's lists, a row whose "
                               "text says it was lost was put back under each number: "));
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("missing")));
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    const std::set<std::string> Named =
        Distinct(Column(std::string("SELECT ") + Case.TaskColumn + " FROM TaskList", Case.TaskColumn));
    ASSERT_GT(Named.size(), 1u);
    const auto Back = Rows(Case.Table, {Case.Column});
    EXPECT_EQ(Back.size(), Named.size());
    for (const std::string& Id : Named)
      EXPECT_EQ(Back.at(Id),
                (std::vector<std::string>{"(lost in the repair: " + std::string(Case.Noun) + " " + Id + ")"}));
    Db.Close();
  }
}

// Every state lost with its record page: each comes back as the tasks that
// name it show it, an open state where an open task names it, a closing one
// where only finished tasks do, and the box says which. A new task saved in
// KEMU takes an open state, with no finished date, as on the file before
// the damage; where every task was finished (so every state comes back a
// closing one) the new task that takes a closing state is saved finished.
TEST_F(RepairPutBack, StatesPutBackAreOfferedAsTheirTasksShowThemAndANewTaskTakesAnOpenOne) {
  const struct {
    const char* Name;
    bool EveryTaskFinished;
  } Cases[] = {{"open and finished tasks", false}, {"every task finished", true}};
  int Round = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::filesystem::remove(File + ".damaged");
    kemu::TTaskDatabaseOptions Fresh;
    Fresh.Kind = kemu::TTaskDatabaseKind::Demo;
    Fresh.Force = true;
    kemu::MakeTaskDatabase(File, Fresh);
    std::set<std::string> Open, Closing;
    {
      qxl::TQXLDatabase Db;
      SetUpDatabase(Db, File);
      Db.Open();
      if (Case.EveryTaskFinished) Exec("UPDATE TaskList SET Finished = '01.01.2021' WHERE Finished IS NULL");
      Open = Distinct(Column("SELECT State_Id FROM TaskList WHERE Finished IS NULL", "State_Id"));
      for (const std::string& Id : Distinct(Column("SELECT State_Id FROM TaskList", "State_Id")))
        if (!Open.contains(Id)) Closing.insert(Id);
      Db.Close();
    }
    ASSERT_EQ(Open.empty(), Case.EveryTaskFinished);
    ASSERT_FALSE(Closing.empty());
    for (const std::int32_t Page : RecordPagesOf(File, "States")) ZeroPage(File, Page);
    const std::string Box = Repaired();
    const auto Numbers = [](const std::set<std::string>& Ids) {
      std::string Text;
      std::size_t At = 0;
      for (const std::string& Id : Ids) Text += (At++ == 0 ? "" : At == Ids.size() ? " and " : ", ") + Id;
      return (Ids.size() == 1 ? "state " : "states ") + Text;
    };
    const std::string Said = Case.EveryTaskFinished
                                 ? " The " + Numbers(Closing) + " put back, which only finished tasks name, " +
                                       (Closing.size() == 1 ? "is a closing one." : "are closing ones.")
                                 : " Of the states put back, " + Numbers(Open) +
                                       ", which open tasks name, are open states offered for new tasks, and " +
                                       Numbers(Closing) + ", which only finished tasks name, " +
                                       (Closing.size() == 1 ? "is a closing one." : "are closing ones.");
    EXPECT_THAT(Box, HasSubstr(Said));
    {
      qxl::TQXLDatabase Db;
      SetUpDatabase(Db, File);
      Db.Open();
      for (const auto& [Id, Row] : Rows("States", {"State", "Extension"})) {
        EXPECT_EQ(Row[0], "(lost in the repair: state " + Id + ")");
        const int Extension = std::stoi(Row[1]);
        if (Open.contains(Id)) {
          EXPECT_TRUE(Extension >= 1 && Extension <= 99999) << "state " << Id << ": " << Extension;
        } else {
          EXPECT_EQ(Extension, 100000) << "state " << Id;
        }
      }
      Db.Close();
    }
    const std::string Subject = "New after the repair of the states " + std::to_string(++Round);
    kemu::testing::TDriverProcess Driver({File, "demo", ""}, FDir.File("state" + std::to_string(Round) + ".out"));
    ASSERT_THAT(Driver.Do("login"), ::testing::Contains("ok login"));
    Driver.Do("new");
    Driver.Do("set subject " + Subject);
    const std::vector<std::string> Saved = Driver.Do("save");
    EXPECT_THAT(Saved, ::testing::Contains(::testing::StartsWith("saved "))) << ::testing::PrintToString(Saved);
    EXPECT_TRUE(Driver.Finishes());
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    const std::string Where = " WHERE Subject = '" + Subject + "'";
    const std::vector<std::string> State = Column("SELECT State_Id FROM TaskList" + Where, "State_Id");
    ASSERT_EQ(State.size(), 1u);
    const std::vector<std::string> Finished = Column("SELECT Finished FROM TaskList" + Where, "Finished");
    if (Case.EveryTaskFinished) {
      EXPECT_TRUE(Closing.contains(State[0])) << "state " << State[0];
      EXPECT_NE(Finished.at(0), "<null>") << "a new task in a closing state is finished";
    } else {
      EXPECT_TRUE(Open.contains(State[0])) << "state " << State[0];
      EXPECT_EQ(Finished.at(0), "<null>");
    }
    Db.Close();
  }
}

// One task that names one row the file did not hold (a category deleted
// through SQL that that task alone names): the box's sentences are in the
// singular.
TEST_F(RepairPutBack, OneTaskAndOneRowAreSaidInTheSingular) {
  std::string Category, Task;
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    const std::vector<std::string> Named = Column("SELECT Category_Id FROM TaskList ORDER BY Id", "Category_Id");
    for (const std::string& Id : Distinct(Named))
      if (std::count(Named.begin(), Named.end(), Id) == 1) Category = Id;
    ASSERT_FALSE(Category.empty()) << "a category that one task alone names";
    Task = Column("SELECT Id FROM TaskList WHERE Category_Id = " + Category, "Id").at(0);
    Exec("DELETE FROM Categories WHERE Id = " + Category);
    Db.Close();
  }
  EXPECT_EQ(Repaired(),
            "information Database successfully repaired\r\n\r\n1 task names a row the file did not hold; "
            "so that it stays in KEMU's lists, a row whose text says it was missing was put back under "
            "its number: category " +
                Category +
                ". Rename this row on its page, or move the task to another row in KEMU. The category "
                "put back is offered for new tasks. The category put back is private: its tasks are shown "
                "only to their authors and responsible users until the Categories page makes it public "
                "(Private 0).");
}

// The box's words for rows put back agree in number with the tasks and the
// rows they name, and say how the states put back are offered.
TEST(PutBackText, ItsSentencesAgreeWithTheTasksAndRowsTheyName) {
  using kemu::TLookupPutBack;
  const auto Client = [](std::vector<std::int32_t> Ids) { return TLookupPutBack{"Clients", "client", Ids, true, {}}; };
  const auto States = [](std::vector<std::int32_t> Ids, std::vector<std::int32_t> Closing) {
    return TLookupPutBack{"States", "state", Ids, true, Closing};
  };
  const std::string Lost = " a row whose text says it was lost was put back under ";
  const struct {
    const char* Name;
    kemu::TLostLookups PutBack;
    std::string Said;
  } Cases[] = {
      {"one task, one row",
       {{Client({3})}, 1},
       "1 task names a row the repair left out; so that it stays in KEMU's lists," + Lost +
           "its number: client 3. Rename this row on its page, or move the task to another row in KEMU. The client "
           "put back is offered for new tasks."},
      {"one task, two rows",
       {{Client({3}), States({2}, {})}, 1},
       "1 task names rows the repair left out; so that it stays in KEMU's lists," + Lost +
           "each number: client 3; state 2. Rename these rows on their pages, or move the task to other rows in "
           "KEMU. The client put back is offered for new tasks. The state 2 put back, which an open task names, is "
           "an open state offered for new tasks."},
      {"three tasks, one row",
       {{States({4}, {4})}, 3},
       "3 tasks name a row the repair left out; so that they stay in KEMU's lists," + Lost +
           "its number: state 4. Rename this row on its page, or move the tasks to another row in KEMU. The state 4 "
           "put back, which only finished tasks name, is a closing one."},
      {"open and closing states",
       {{States({1, 2, 3, 4}, {3, 4})}, 12},
       "12 tasks name rows the repair left out; so that they stay in KEMU's lists," + Lost +
           "each number: states 1, 2, 3, 4. Rename these rows on their pages, or move the tasks to other rows in "
           "KEMU. Of the states put back, states 1 and 2, which open tasks name, are open states offered for new "
           "tasks, and states 3 and 4, which only finished tasks name, are closing ones."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(PutBackText(Case.PutBack), Case.Said);
  }
}

// Rows the tasks name and the file did not hold before the repair (taken out
// through SQL) are put back too, but the box and the rows say that they were
// missing, not lost in the repair: on a healthy file, and beside a loss the
// repair's log names for another table.
TEST_F(RepairPutBack, RowsTheFileDidNotHoldBeforeTheRepairAreSaidMissing) {
  const struct {
    const char* Name;
    bool Damaged;  // Clients' record pages zeroed as well
  } Cases[] = {{"healthy file", false}, {"clients lost in the repair", true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    kemu::TTaskDatabaseOptions Fresh;
    Fresh.Kind = kemu::TTaskDatabaseKind::Demo;
    Fresh.Force = true;
    kemu::MakeTaskDatabase(File, Fresh);
    std::vector<int> Categories, Priorities;
    std::string Client;
    {
      qxl::TQXLDatabase Db;
      SetUpDatabase(Db, File);
      Db.Open();
      for (const std::string& Id : Distinct(Column("SELECT Category_Id FROM TaskList", "Category_Id")))
        Categories.push_back(std::stoi(Id));
      for (const std::string& Id : Distinct(Column("SELECT Priority_Id FROM TaskList", "Priority_Id")))
        Priorities.push_back(std::stoi(Id));
      std::sort(Categories.begin(), Categories.end());
      std::sort(Priorities.begin(), Priorities.end());
      Categories.resize(2);
      Priorities.resize(2);
      Client = Column("SELECT Client_Id FROM TaskList WHERE Client_Id > 0", "Client_Id").at(0);
      Exec("DELETE FROM Categories WHERE Id IN (" + std::to_string(Categories[0]) + ", " +
           std::to_string(Categories[1]) + ")");
      Exec("DELETE FROM Priorities WHERE Id IN (" + std::to_string(Priorities[0]) + ", " +
           std::to_string(Priorities[1]) + ")");
      if (!Case.Damaged) Exec("DELETE FROM Clients WHERE Id = " + Client);
      Db.Close();
    }
    if (Case.Damaged)
      for (const std::int32_t Page : RecordPagesOf(File, "Clients")) ZeroPage(File, Page);
    const std::string Box = Repaired();
    const std::string Ids = "categories " + std::to_string(Categories[0]) + ", " + std::to_string(Categories[1]) +
                            "; priorities " + std::to_string(Priorities[0]) + ", " + std::to_string(Priorities[1]);
    if (Case.Damaged) {
      EXPECT_THAT(Box, HasSubstr(" tasks name rows the repair left out or the file did not hold; so that they stay in "
                                 "KEMU's lists, a row whose text says it was lost or missing was put back under each "
                                 "number: clients "));
      EXPECT_THAT(Box, HasSubstr("; " + Ids + ". "));
    } else {
      EXPECT_EQ(Box.rfind("information Database successfully repaired\r\n\r\n", 0), 0u) << Box;
      EXPECT_THAT(Box, HasSubstr(" tasks name rows the file did not hold; so that they stay in KEMU's lists, a row "
                                 "whose text says it was missing was put back under each number: client " +
                                 Client + "; " + Ids + ". "));
      EXPECT_THAT(Box, HasSubstr("The client, categories and priorities put back are offered for new tasks. The "
                                 "categories put back are private: "));
    }
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("categorys")));
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("prioritys")));
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    for (const int Id : Categories)
      EXPECT_THAT(Column("SELECT Category FROM Categories WHERE Id = " + std::to_string(Id), "Category"),
                  ::testing::ElementsAre("(missing before the repair: category " + std::to_string(Id) + ")"));
    for (const int Id : Priorities)
      EXPECT_THAT(Column("SELECT Priority FROM Priorities WHERE Id = " + std::to_string(Id), "Priority"),
                  ::testing::ElementsAre("(missing before the repair: priority " + std::to_string(Id) + ")"));
    EXPECT_THAT(Column("SELECT Client FROM Clients WHERE Id = " + Client, "Client"),
                ::testing::ElementsAre(
                    std::string(Case.Damaged ? "(lost in the repair: client " : "(missing before the repair: client ") +
                    Client + ")"));
    Db.Close();
  }
}

// A second repair finds nothing to put back: the rows put back are the
// file's own now, and a file whose tasks name only rows it holds is left as
// it is.
TEST_F(RepairPutBack, NothingIsPutBackWhereEveryRowATaskNamesIsThere) {
  for (const std::int32_t Page : RecordPagesOf(File, "Clients")) ZeroPage(File, Page);
  EXPECT_THAT(Repaired(), HasSubstr("put back under each number: clients "));
  qxl::TQXLDatabase Db;
  SetUpDatabase(Db, File);
  Db.Open();
  const auto Before = Rows("Clients", {"Client", "Extension"});
  const kemu::TLostLookups Again = kemu::PutBackLostLookups(Db, nullptr);
  EXPECT_TRUE(Again.PutBack.empty());
  EXPECT_EQ(Again.TasksKept, 0);
  EXPECT_EQ(Rows("Clients", {"Client", "Extension"}), Before);
  Db.Close();
}

// A repair that cannot be made because another program has the file open
// (KEMU in another process, or another connection) says, after the
// engine's words, that the file is open in another program, that closing
// KEMU and KEMU Manager everywhere and repeating the repair is the way on,
// and that the file was left as it was; the file is indeed as it was.
TEST_F(RepairPutBack, ARepairRefusedForAFileInUseSaysToCloseThePrograms) {
  for (const bool OtherProcess : {true, false}) {
    SCOPED_TRACE(OtherProcess ? "KEMU in another process" : "another connection");
    std::unique_ptr<kemu::testing::TDriverProcess> Kemu;
    qxl::TQXLDatabase Other;
    if (OtherProcess) {
      Kemu = std::make_unique<kemu::testing::TDriverProcess>(std::vector<std::string>{File, "demo", ""},
                                                             FDir.File("kemu.out"));
      ASSERT_THAT(Kemu->Do("login"), ::testing::Contains("ok login"));
    } else {
      for (const std::int32_t Page : RecordPagesOf(File, "Clients")) ZeroPage(File, Page);
      Other.SetDatabaseName("Other");
      Other.SetSessionName("Default");
      Other.SetDatabaseFileName(File);
      Other.Password = kemu::TaskDatabasePassword;
      Other.MultiUser = true;
      Other.Open();
    }
    const std::vector<char> Held = pagedamage::BytesOf(File);
    const std::string Box = Repaired();
    EXPECT_EQ(pagedamage::BytesOf(File), Held);
    Other.Close();
    if (Kemu) {
      EXPECT_TRUE(Kemu->Finishes());
    }
    EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
    EXPECT_THAT(Box, HasSubstr("is in use"));
    const std::string Closing = Box.substr(Box.rfind("\r\n\r\n") + 4);
    EXPECT_THAT(Closing, HasSubstr("The database file is open in another program"));
    EXPECT_THAT(Closing, HasSubstr("close KEMU and KEMU Manager wherever they have the file open"));
    EXPECT_THAT(Closing, HasSubstr("repeat the repair"));
    EXPECT_THAT(Closing, HasSubstr("The database file was left as it was: the repair changed nothing in it."));
    EXPECT_THAT(Closing, ::testing::Not(HasSubstr("backup")));
  }
}

// A repair that failed for another reason than another program having the
// file open: the rebuilt file could not be made (a folder lies where it
// would go), or the file is no database file of this engine (cut inside its
// header). The box says that the file was left as it was and that a copy
// from a backup is the way on, never that another program has the file
// open; the file is indeed as it was.
TEST_F(RepairPutBack, ARepairThatFailedForAnotherReasonSaysTheFileWasLeftAsItWas) {
  const struct {
    const char* Name;
    std::function<void()> Break;
  } Cases[] = {
      {"the rebuilt file cannot be made", [this] { std::filesystem::create_directory(File + ".tmp"); }},
      {"a file cut inside its header", [this] { std::filesystem::resize_file(File, 100); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Break();
    const std::vector<char> Held = pagedamage::BytesOf(File);
    const std::string Box = Repaired();
    EXPECT_EQ(pagedamage::BytesOf(File), Held);
    EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
    const std::size_t Closing = Box.rfind("\r\n\r\n");
    ASSERT_NE(Closing, std::string::npos) << Box;
    EXPECT_EQ(Box.substr(Closing + 4), FileLeftAsItWasText) << Box;
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("open in another program")));
    std::filesystem::remove_all(File + ".tmp");
  }
}

// A task table whose definition is lost and whose record pages hold no row
// comes back empty from the task tables' own definitions, under its name:
// KEMU starts on the repaired file, and where it is a lookup the tasks name,
// the rows put back keep every task in KEMU's lists. The demonstration
// file's clients lose their definition and their rows; a new file's task
// list (empty) its definition alone.
TEST_F(RepairPutBack, ATaskTableWhoseDefinitionIsLostWithNoRowComesBackFromTheProgramsDefinition) {
  const struct {
    const char* What;
    kemu::TTaskDatabaseKind Kind;
    const char* Table;
    bool LoseRows;
    std::size_t Tasks;
    const char* User;
  } Cases[] = {{"the demonstration file's clients", kemu::TTaskDatabaseKind::Demo, "Clients", true, 12, "Max"},
               {"a new file's task list", kemu::TTaskDatabaseKind::Fresh, "TaskList", false, 0, "demo"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    std::filesystem::remove(File + ".damaged");
    std::filesystem::remove(File);
    kemu::MakeTaskDatabase(File, {Case.Kind});
    const std::vector<std::int32_t> Records = RecordPagesOf(File, Case.Table);
    ASSERT_EQ(Records.empty(), !Case.LoseRows);
    ZeroPage(File, DefinitionPageOf(File, Case.Table));
    for (const std::int32_t Page : Records) ZeroPage(File, Page);
    const std::string Box = Repaired();
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("did not come back"))) << Box;
    {
      qxl::TQXLDatabase Db;
      SetUpDatabase(Db, File);
      Db.Open();
      EXPECT_TRUE(kemu::MissingTaskTables(Db).empty());
      const std::vector<std::string> Tasks = Column("SELECT Id FROM TaskList ORDER BY Id", "Id");
      EXPECT_EQ(Tasks.size(), Case.Tasks);
      EXPECT_EQ(Column(qxl::testsupport::TaskListQuery("TaskList.Id") + " ORDER BY TaskList.Id", "Id"), Tasks)
          << "every task listed";
      Db.Close();
    }
    kemu::testing::TDriverProcess Driver({File, Case.User, ""}, FDir.File(std::string(Case.Table) + ".out"));
    EXPECT_THAT(Driver.Do("login"), ::testing::Contains("ok login"));
    EXPECT_TRUE(Driver.Finishes());
  }
}

// The list's page and the task list's definition lost together: the task
// list's record pages, which no entry read claims, read as records of the
// program's definition of the task list alone, and come back under its
// name with every task.
TEST_F(RepairPutBack, TheTaskListsRowsNoEntryClaimsComeBackUnderTheOneDefinitionTheyMeet) {
  std::vector<std::string> Tasks;
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    Tasks = Column("SELECT Id FROM TaskList ORDER BY Id", "Id");
    Db.Close();
  }
  ASSERT_EQ(Tasks.size(), 12u);
  const std::map<std::int32_t, std::size_t> List =
      pagedamage::PagesOfType(pagedamage::BytesOf(File), pagedamage::TableListPage);
  ASSERT_EQ(List.size(), 1u);
  const std::int32_t Definition = DefinitionPageOf(File, "TaskList");
  ZeroPage(File, List.begin()->first);
  ZeroPage(File, Definition);
  const std::string Box = Repaired();
  EXPECT_THAT(Box, ::testing::Not(HasSubstr("did not come back"))) << Box;
  qxl::TQXLDatabase Db;
  SetUpDatabase(Db, File);
  Db.Open();
  EXPECT_TRUE(kemu::MissingTaskTables(Db).empty());
  EXPECT_EQ(Column("SELECT Id FROM TaskList ORDER BY Id", "Id"), Tasks);
  EXPECT_EQ(Column(qxl::testsupport::TaskListQuery("TaskList.Id") + " ORDER BY TaskList.Id", "Id"), Tasks);
  Db.Close();
}

// The list's page and the definitions of two task tables of one layout lost
// together: the rows of each read as records of both definitions, and both
// hold for every row, so nothing left in the file tells whose rows they are.
// Neither table comes back under a name that may be the other's: KEMU
// Manager makes both again, empty, the box says that their rows may still
// be in the damaged file, where the log says they stay, and it reads every
// line the repair wrote.
TEST_F(RepairPutBack, TwoTablesOfOneLayoutLostWithTheListComeBackUnderNeitherName) {
  const std::vector<char> Whole = pagedamage::BytesOf(File);
  const std::map<std::int32_t, std::size_t> List = pagedamage::PagesOfType(Whole, pagedamage::TableListPage);
  ASSERT_EQ(List.size(), 1u);
  const std::pair<const char*, const char*> Pairs[] = {{"Priorities", "States"}, {"AppInternals", "AppTexts"}};
  for (const auto& [First, Second] : Pairs) {
    SCOPED_TRACE(First);
    pagedamage::Store(File, Whole);
    std::filesystem::remove(File + ".damaged");
    ASSERT_FALSE(RecordPagesOf(File, First).empty());
    ASSERT_FALSE(RecordPagesOf(File, Second).empty());
    const std::int32_t FirstDefinition = DefinitionPageOf(File, First),
                       SecondDefinition = DefinitionPageOf(File, Second);
    ZeroPage(File, List.begin()->first);
    ZeroPage(File, FirstDefinition);
    ZeroPage(File, SecondDefinition);
    const std::string Box = Repaired();
    // KEMU Manager makes both again, empty; their rows are where the log
    // says, in the damaged file.
    EXPECT_THAT(Box, HasSubstr("The repair could not give back " + std::string(First) + ", " + Second +
                               "; KEMU Manager made them again, empty, from its own definition"))
        << Box;
    for (const char* Name : {First, Second})
      EXPECT_THAT(Box, HasSubstr("\r\n" + std::string(Name) +
                                 ": given back empty; its rows may still be in the damaged file, where the repair's "
                                 "log names record pages that may be its own left out.\r\n"))
          << Box;
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("did not come back"))) << Box;
    EXPECT_THAT(Box, HasSubstr("each held for every row of its record pages")) << Box;
    // Neither came back: no line says what became of its counters.
    for (const char* Name : {First, Second})
      EXPECT_THAT(Box, ::testing::Not(HasSubstr("Table '" + std::string(Name) + "': its counters"))) << Box;
    EXPECT_THAT(Box, ::testing::Not(HasSubstr("said only in the log's own lines"))) << Box;
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    EXPECT_TRUE(kemu::MissingTaskTables(Db).empty());
    Db.Close();
  }
}

}  // namespace
}  // namespace manager::testing
