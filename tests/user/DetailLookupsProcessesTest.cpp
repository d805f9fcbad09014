// The task editor's save beside another program (the headless driver) that
// holds a lookup table, so that the lookup's list could not be read: the save
// reads it again, and while the table is held the save is refused in words
// that name the field, nothing is stored and the typed task stays; once the
// table is free the task is stored with a row of its lookup. A stored task
// keeps the rows the person did not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/Clock.h"
#include "platform/Exception.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/DriverProcess.h"
#include "tests/user/TaskDatabase.h"
#include "user/logic/DetailLogic.h"
#include "user/logic/UserFailure.h"

using namespace kemu;
using namespace kemu::testing;

namespace {

class DetailLookupsProcesses : public ::testing::Test {
protected:
  DetailLookupsProcesses() { Logic.SetAuthor(TTaskDatabase::Anna, "anna"); }

  void Hold(const std::string& Table) {
    const std::vector<std::string> Lines = Other.Do("hold " + Table);
    ASSERT_NE(std::find(Lines.begin(), Lines.end(), "ok hold"), Lines.end());
  }
  void Release() {
    const std::vector<std::string> Lines = Other.Do("release");
    ASSERT_NE(std::find(Lines.begin(), Lines.end(), "ok release"), Lines.end());
  }
  // Step while the engine's retries run at once on a clock that only counts.
  static void AtOnce(const std::function<void()>& Step) {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    Step();
  }
  // The read of Frame's list refused, as the log-on's or a new task's would be.
  void LeaveUnread(TLookupView& Frame, const std::string& Table) {
    Hold(Table);
    AtOnce([&] { EXPECT_ANY_THROW(Frame.ReadList()); });
    ASSERT_FALSE(Frame.ListRead());
  }
  // The text of the refusal of a save; "" when it saves.
  std::string SaveRefusal() {
    std::string Text;
    AtOnce([&] {
      try {
        Logic.DataSave();
      } catch (const EUserFailure& E) {
        Text = E.Message;
      }
    });
    return Text;
  }
  std::string Tasks() { return Db.Value("SELECT COUNT(*) FROM TaskList"); }
  std::string Stored(std::int32_t Id, const std::string& Column) {
    return Db.Value("SELECT " + Column + " FROM TaskList WHERE Id = " + std::to_string(Id));
  }

  TTaskDatabase Db;
  TScratchDir Dir;
  TDetailFixture Parts;
  TDetailLogic Logic{"Db", Parts.Parts(), Parts.Form};
  TDriverProcess Other{{Db.File(), "ben", ""}, Dir.File("ben.out")};
};

struct TLookupCase {
  TLookupList TDetailFixture::*Frame;
  const char* Table;
  const char* Field;
  const char* Column;
};

const TLookupCase LookupCases[] = {
    {&TDetailFixture::Client, "Clients", "client", "Client_Id"},
    {&TDetailFixture::Category, "Categories", "category", "Category_Id"},
    {&TDetailFixture::Priority, "Priorities", "priority", "Priority_Id"},
    {&TDetailFixture::Responsible, "Users", "responsible person", "Responsible_Id"},
    {&TDetailFixture::State, "States", "state", "State_Id"},
};

TEST_F(DetailLookupsProcesses, ANewTaskWithALookupNotReadIsRefusedNamingTheFieldUntilTheTableIsFree) {
  for (const TLookupCase& C : LookupCases) {
    SCOPED_TRACE(C.Table);
    TLookupList& Frame = Parts.*C.Frame;
    LeaveUnread(Frame, C.Table);
    // A new task made while the table is held: its read is refused quietly.
    AtOnce([&] { Logic.DataNew(true); });
    EXPECT_FALSE(Frame.ListRead());
    Logic.SetSubject(std::string("Typed beside a held ") + C.Table);
    const std::string Before = Tasks();
    EXPECT_EQ(SaveRefusal(),
              std::string("The task was not saved: the ") + C.Field + " list was not read. " + TableInUseText);
    EXPECT_EQ(Tasks(), Before);
    EXPECT_EQ(Logic.TaskListId(), 0);
    EXPECT_EQ(Logic.View().Subject, std::string("Typed beside a held ") + C.Table);
    EXPECT_TRUE(Logic.DataModified());
    Release();
    EXPECT_EQ(SaveRefusal(), "");
    ASSERT_NE(Logic.TaskListId(), 0);
    EXPECT_TRUE(Frame.ListRead());
    EXPECT_GE(Frame.IndexOfId(std::stoi(Stored(Logic.TaskListId(), C.Column))), 0) << "a row of its lookup";
  }
  EXPECT_EQ(Parts.Prompts.Log, std::vector<std::string>{});
}

TEST_F(DetailLookupsProcesses, AStoredTaskKeepsTheLookupsThePersonDidNotChange) {
  Logic.DataNew(false);
  Logic.SetSubject("Stored with a client");
  Choose(Parts.Client, TTaskDatabase::OBrien);
  const std::int32_t Id = Logic.DataSave();
  ASSERT_TRUE(Logic.DataLoad(Id));
  LeaveUnread(Parts.Client, "Clients");
  Logic.SetSubject("Changed beside a held client list");
  EXPECT_EQ(SaveRefusal(), "");
  EXPECT_EQ(Stored(Id, "Subject"), "Changed beside a held client list");
  EXPECT_EQ(Stored(Id, "Client_Id"), std::to_string(TTaskDatabase::OBrien));
  // The person types into the empty client box: nothing to store yet.
  Parts.Client.SetModified(true);
  Logic.SetSubject("Typed into the client box");
  EXPECT_EQ(SaveRefusal(), std::string("The task was not saved: the client list was not read. ") + TableInUseText);
  EXPECT_EQ(Stored(Id, "Subject"), "Changed beside a held client list");
  EXPECT_EQ(Stored(Id, "Client_Id"), std::to_string(TTaskDatabase::OBrien));
  Release();
  EXPECT_EQ(SaveRefusal(), "");
  EXPECT_GE(Parts.Client.IndexOfId(std::stoi(Stored(Id, "Client_Id"))), 0);
}

TEST_F(DetailLookupsProcesses, AnEmptyLookupTableRefusesTheSaveNamingTheField) {
  Db.Exec("UPDATE States SET Extension = 0");
  TLookupList States{"Db", OptionsLookups()[3]};
  ASSERT_TRUE(States.ListRead());
  ASSERT_EQ(States.ItemId(), -1);
  TDetailLogic Editor{"Db",
                      {Parts.Client, Parts.Category, Parts.Priority, Parts.Responsible, States, Parts.Description,
                       Parts.Prompts, Parts.Wait},
                      Parts.Form};
  Editor.SetAuthor(TTaskDatabase::Anna, "anna");
  Editor.DataNew(false);
  Editor.SetSubject("No state to choose");
  const std::string Before = Tasks();
  try {
    Editor.DataSave();
    ADD_FAILURE() << "saved";
  } catch (const EUserFailure& E) {
    EXPECT_EQ(E.Message,
              "The task was not saved: no state is chosen, and there is none to choose. The States page of KEMU "
              "Manager offers one: a row whose Extension is above 0.");
  }
  EXPECT_EQ(Tasks(), Before);
}

}  // namespace
