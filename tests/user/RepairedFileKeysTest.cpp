// The demonstration task database with one record page of a table lost to a
// bad sector, repaired as the manager repairs it, and then used as people go
// on using it: tasks with descriptions stored through KEMU's logic, clients
// added, both users logging on and off. No new row takes a key that the
// table's lost rows had, so no new description takes a key that a task, a
// user's settings or a category's template still names (a user's close would
// write their settings over it, a task would show another task's text), no
// task is given a number the window showed for another, and no client a key
// that tasks still name.
#include <gtest/gtest.h>

#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"
#include "engine/core/QXLSession.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/base/FieldKinds.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/memo/MemoStore.h"
#include "gui/richtext/RtfReader.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/SweepSpread.h"
#include "tests/user/DamagedPages.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/ViewDoubles.h"
#include "user/logic/MainLogic.h"
#include "user/settings/UserSetting.h"
#include "user/sql/BlobText.h"

using namespace kemu;
using namespace kemu::testing;

namespace {

using TKeys = std::set<std::int32_t>;

// One start of KEMU on the database "Db" by User, its forms doubles.
struct TKemuRun {
  explicit TKemuRun(qxl::TQXLDatabase& Db, const TLoginAnswer& User)
      : View{User}, Main{{Db, List, Own, Unassigned, All, Parts.Client, FilterClient, Parts.Prompts}, View, Choices} {}
  TDetailFixture Parts;
  TDetailLogic Detail{TaskDatabaseName, Parts.Parts(), Parts.Form};
  TListViewDouble ListView;
  TRecordListLogic List{TaskDatabaseName, Detail, Parts.Prompts, Parts.Wait, ListView};
  TPanelsDouble Panels;
  TOwnTasksView Own{List, Panels};
  TUnassignedView Unassigned{List, Panels};
  TAllTasksView All{List, Panels};
  TLookupList FilterClient{TaskDatabaseName, ClientLookup(), true};
  TMainViewDouble View;
  TUserSettingChoices Choices;
  TMainLogic Main;
};

// A task stored after the repair: its number and the description typed.
struct TStoredTask {
  std::int32_t Id;
  std::string Text;
};

class RepairedFileKeys : public ::testing::Test {
protected:
  RepairedFileKeys() {
    qxl::RegisterSQLExpressions();
    MakeDemo();
  }
  ~RepairedFileKeys() override {
    TUserSetting::InstanceRelease();
    if (Db) Db->Close();
    Db.reset();
    qxl::UnregisterSQLExpressions();
  }

  // The demonstration file made anew, nothing of an earlier one remembered.
  void MakeDemo() {
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    Options.Force = true;
    MakeTaskDatabase(File, Options);
    KeysBefore.clear();
    NamedBefore.clear();
    Users.clear();
    Stored.clear();
  }

  // The program's component on File, closed.
  std::unique_ptr<qxl::TQXLDatabase> Program(const std::string& Name) {
    auto Made = std::make_unique<qxl::TQXLDatabase>();
    Made->SetDatabaseName(Name);
    Made->SetDatabaseFileName(File);
    Made->Password = TaskDatabasePassword;
    Made->MultiUser = true;
    Made->SilentMode = true;
    return Made;
  }

  // The first column of each row Sql selects on the open "Db", NULLs left out.
  std::vector<std::int32_t> Column(const std::string& Sql) {
    qxl::TQXLQuery Query;
    Query.SetDatabaseName(TaskDatabaseName);
    Query.SetSQL({Sql});
    Query.Open();
    std::vector<std::int32_t> Values;
    for (Query.First(); !Query.Eof(); Query.Next())
      if (!Query.Fields(0).IsNull()) Values.push_back(Query.Fields(0).AsInteger());
    return Values;
  }
  TKeys Keys(const std::string& Table) {
    const std::vector<std::int32_t> Values = Column("SELECT Id FROM " + Table);
    return {Values.begin(), Values.end()};
  }

  // Every Memos key the rows of the open "Db" name, with who names it.
  std::map<std::int32_t, std::vector<std::string>> MemoNamers() {
    std::map<std::int32_t, std::vector<std::string>> Named;
    for (const auto& [Table, Column] : std::array<std::pair<const char*, const char*>, 3>{
             {{"TaskList", "Memo_Id"}, {"Users", "Setting_Id"}, {"Categories", "Template_Id"}}}) {
      qxl::TQXLQuery Query;
      Query.SetDatabaseName(TaskDatabaseName);
      Query.SetSQL({std::string("SELECT Id, ") + Column + " FROM " + Table});
      Query.Open();
      for (Query.First(); !Query.Eof(); Query.Next())
        if (!Query.Fields(1).IsNull() && Query.Fields(1).AsInteger() > 0)
          Named[Query.Fields(1).AsInteger()].push_back(std::string(Table) + " " + Query.Fields(0).AsString());
    }
    return Named;
  }

  // The page of the row with Table's largest key: a record's bookmark starts
  // with its page's number.
  std::int32_t TopRecordPage(const std::string& Table) {
    const std::unique_ptr<qxl::TQXLDatabase> Reader = Program("Reader");
    Reader->Open();
    std::int32_t PageNo = -1;
    {
      qxl::TQXLTable T;
      T.SetDatabaseName("Reader");
      T.SetTableName(Table);
      T.Open();
      T.Last();
      const qxl::TBookmark Mark = T.GetBookmark();
      std::memcpy(&PageNo, Mark.data(), sizeof PageNo);
      T.Close();
    }
    Reader->Close();
    return PageNo;
  }

  // What the file holds before the damage.
  void ReadBefore() {
    Db.reset();
    Db = Program(TaskDatabaseName);
    Db->Open();
    for (const std::string& Table : TableNames()) KeysBefore[Table] = Keys(Table);
    for (const auto& [Key, Namers] : MemoNamers()) NamedBefore.insert(Key);
    qxl::TQXLQuery Query;
    Query.SetDatabaseName(TaskDatabaseName);
    Query.SetSQL({"SELECT Id, Name, Setting_Id FROM Users WHERE Setting_Id > 0"});
    Query.Open();
    for (Query.First(); !Query.Eof(); Query.Next())
      Users.push_back({Query.Fields(0).AsInteger(), Query.Fields(1).AsString(), Query.Fields(2).AsInteger()});
    Query.Close();
    Db->Close();
  }

  // The tables of the open "Db".
  std::vector<std::string> TableNames() {
    std::vector<std::string> Names;
    Db->Handle()->GetTablesList(Names);
    return Names;
  }

  // Every row of every table of File, each as its values in field order.
  std::map<std::string, std::vector<std::string>> EveryRow() {
    const std::unique_ptr<qxl::TQXLDatabase> Reader = Program("RowReader");
    Reader->Open();
    std::vector<std::string> Names;
    Reader->Handle()->GetTablesList(Names);
    std::map<std::string, std::vector<std::string>> Rows;
    for (const std::string& Name : Names) {
      qxl::TQXLTable T;
      T.SetDatabaseName("RowReader");
      T.SetTableName(Name);
      T.Open();
      std::vector<std::string>& Of = Rows[Name];
      for (T.First(); !T.Eof(); T.Next()) {
        std::string Row;
        for (std::int32_t i = 0; i < T.FieldCount(); ++i) {
          qxl::TField& Field = T.Fields(i);
          const bool Blob = dynamic_cast<qxl::TBlobField*>(&Field) != nullptr;
          Row += (i ? "|" : "") + (Field.IsNull() ? std::string("NULL")
                                   : Blob         ? kemu::ReadBlobText(T, Field)
                                                  : Field.AsString());
        }
        Of.push_back(Row);
      }
      T.Close();
    }
    Reader->Close();
    return Rows;
  }

  // The manager's repair: the database component's, in place.
  std::string Repair() { return Program("Repairer")->RepairDatabase(); }

  // Both users at work on the repaired file, once Lost's keys are noted:
  // each logs on, adds a client, stores tasks of it with descriptions (five
  // in all) and logs off; then each logs on and off once more. Every close
  // saves the user's settings into the Memos row the user names.
  void WorkOn(const std::string& Lost) {
    Db.reset();
    Db = Program(TaskDatabaseName);
    Db->Open();
    KeysRepaired = Keys(Lost);
    ASSERT_EQ(Users.size(), 2u) << "the demonstration file's two users";
    int Made = 0;
    for (std::size_t u = 0; u < Users.size(); ++u) {
      const TLoginAnswer& User = Users[u];
      const std::size_t Tasks = u == 0 ? 3 : 2;
      TKemuRun Run(*Db, User);
      ASSERT_TRUE(Run.Main.StartUp()) << User.UserName;
      // A lost Clients page may have taken every client: the tasks are the new client's.
      const std::string Client = "client of " + User.UserName;
      Run.Parts.Prompts.Texts = {Client};
      Run.Main.AddClient("Client");
      const std::vector<std::int32_t> ClientId = Column("SELECT Id FROM Clients WHERE Client = '" + Client + "'");
      ASSERT_EQ(ClientId.size(), 1u) << Client;
      for (std::size_t i = 0; i < Tasks; ++i) {
        const std::string Text = "description " + std::to_string(++Made) + " by " + User.UserName;
        Run.Main.DataNew();
        Run.Detail.SetSubject("task " + std::to_string(Made));
        Choose(Run.Parts.Client, ClientId[0]);
        Type(Run.Parts.Description, Text);
        Stored.push_back({Run.Main.DataSave(), Text});
      }
      ASSERT_TRUE(Run.Main.CloseQuery()) << User.UserName;
    }
    for (const TLoginAnswer& User : Users) {
      TKemuRun Run(*Db, User);
      ASSERT_TRUE(Run.Main.StartUp()) << User.UserName;
      ASSERT_TRUE(Run.Main.CloseQuery()) << User.UserName;
    }
  }

  std::string MemoText(std::int32_t Id) {
    gui::TMemoStore Store;
    QTextDocument Document;
    gui::TRtfReader::Read(Store.Read(static_cast<std::uint32_t>(Id)), Document);
    return Document.toPlainText().toStdString();
  }

  // No Memos key is named twice; every new description reads as typed; and
  // the lost table's new keys lie above every key it held before.
  void ExpectNoKeyGivenTwice(const std::string& Lost) {
    for (const auto& [Key, Namers] : MemoNamers()) {
      if (Namers.size() < 2) continue;
      std::string Who;
      for (const std::string& Namer : Namers) Who += " " + Namer;
      ADD_FAILURE() << "Memos row " << Key << " is named by" << Who;
    }
    ASSERT_EQ(Stored.size(), 5u);
    for (const TStoredTask& Task : Stored) {
      SCOPED_TRACE("task " + std::to_string(Task.Id));
      const std::vector<std::int32_t> Memo =
          Column("SELECT Memo_Id FROM TaskList WHERE Id = " + std::to_string(Task.Id));
      ASSERT_EQ(Memo.size(), 1u);
      EXPECT_EQ(NamedBefore.count(Memo[0]), 0u)
          << "its description took key " << Memo[0] << ", which a row named before the damage";
      EXPECT_EQ(MemoText(Memo[0]), Task.Text);
    }
    // The rows made after the repair: those the repair did not give back.
    const TKeys Before = KeysBefore.at(Lost);
    ASSERT_FALSE(Before.empty());
    for (const std::int32_t Key : Keys(Lost))
      if (!KeysRepaired.count(Key)) {
        EXPECT_GT(Key, *Before.rbegin()) << Lost << " gave key " << Key << " again";
      }
  }

  qxl::TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("demo.qxl");
  // The settings' complaints about their lost rows are logged, not shown.
  kemu::test::RecordingSink Messages;
  std::unique_ptr<qxl::TQXLDatabase> Db;
  std::map<std::string, TKeys> KeysBefore;
  // The lost table's keys as the repair gave it back.
  TKeys KeysRepaired;
  TKeys NamedBefore;
  std::vector<TLoginAnswer> Users;
  std::vector<TStoredTask> Stored;
};

// How the lost table's most-updated file (its counters) fares with its page.
enum class TCountersFate { Whole, Zeroed, Garbled };

struct TLostPage {
  const char* Table;
  TCountersFate Counters;
};

// With the counters lost too, the repair makes them anew from the keys the
// file still holds: the table's index keeps those of the rows on the page.
TEST_F(RepairedFileKeys, ALostRecordPageGivesNoneOfItsKeysAgain) {
  const TLostPage Cases[] = {
      {"Memos", TCountersFate::Whole},      {"TaskList", TCountersFate::Whole}, {"Clients", TCountersFate::Whole},
      {"Memos", TCountersFate::Zeroed},     {"Memos", TCountersFate::Garbled},  {"TaskList", TCountersFate::Zeroed},
      {"TaskList", TCountersFate::Garbled},
  };
  for (const TLostPage& Case : Cases) {
    const std::string Lost = Case.Table;
    SCOPED_TRACE(Lost + (Case.Counters == TCountersFate::Whole    ? ""
                         : Case.Counters == TCountersFate::Zeroed ? ", its counters zeroed"
                                                                  : ", its counters garbled"));
    MakeDemo();
    ReadBefore();
    const std::int32_t Page = TopRecordPage(Lost);
    ASSERT_GE(Page, 0);
    const std::int32_t Counters = MostUpdatedPage(File, TaskDatabasePassword, Lost);
    ASSERT_GE(Counters, 0);
    ZeroPage(File, Page);
    if (Case.Counters == TCountersFate::Zeroed) ZeroPage(File, Counters);
    if (Case.Counters == TCountersFate::Garbled) GarbleFirstSector(File, Counters);

    const std::string Log = Repair();
    EXPECT_NE(Log.find("Table '" + Lost + "': record page " + std::to_string(Page) + " could not be read"),
              std::string::npos)
        << Log;
    if (Case.Counters != TCountersFate::Whole) {
      EXPECT_NE(Log.find("Table '" + Lost +
                         "': its counters were made anew from its rows and the entries of its "
                         "indexes"),
                std::string::npos)
          << Log;
    }
    WorkOn(Lost);
    ExpectNoKeyGivenTwice(Lost);
    Db->Close();
    platform::RealFileSystem().Delete(File + ".damaged");
  }
}

// The list's first sector overwritten too: Memos comes back from its
// definition, not from its entry, and whatever its counters are taken or
// made from, they must start above every key it gave.
TEST_F(RepairedFileKeys, ALostMemosPageUnderADamagedListGivesNoneOfItsKeysAgain) {
  ReadBefore();
  const std::int32_t Page = TopRecordPage("Memos");
  ASSERT_GE(Page, 0);
  const std::vector<std::int32_t> List = TableListPages(File);
  ASSERT_FALSE(List.empty());
  ZeroPage(File, Page);
  GarbleFirstSector(File, List.front());

  const std::string Log = Repair();
  EXPECT_NE(Log.find("record page " + std::to_string(Page)), std::string::npos) << Log;
  WorkOn("Memos");
  ExpectNoKeyGivenTwice("Memos");
}

// Each table's most-updated page and the index pages written after it lost
// at once, as a failing disk loses an area of 8 or 16 KB, the table list and
// the record pages whole: the table comes back under its name from its
// entry, every row of every table with it, and the descriptions and tasks
// stored afterwards take keys no stored row names.
TEST_F(RepairedFileKeys, ATableWhoseCountersAreaIsLostKeepsEveryRowAndGivesNoKeyAgain) {
  ReadBefore();
  const std::vector<std::string> Tables = [&] {
    Db->Open();
    std::vector<std::string> Names = TableNames();
    Db->Close();
    return Names;
  }();
  ASSERT_EQ(Tables.size(), 9u);
  int Step = 0;
  for (const std::string& Table : Tables)
    for (const std::int64_t Area : {8 * 1024, 16 * 1024}) {
      if (!qxl::testsupport::SweepTakes(++Step, static_cast<int>(Tables.size()) * 2)) continue;
      SCOPED_TRACE(Table + ", " + std::to_string(Area / 1024) + " KB from its most-updated page");
      MakeDemo();
      ReadBefore();
      const std::map<std::string, std::vector<std::string>> Rows = EveryRow();
      const std::int32_t Counters = MostUpdatedPage(File, TaskDatabasePassword, Table);
      ASSERT_GE(Counters, 0);
      const std::vector<std::int32_t> Zeroed = ZeroCountersArea(File, Counters, Area);
      ASSERT_GE(Zeroed.size(), 2u) << "the index pages after its most-updated page";

      const std::string Log = Repair();
      EXPECT_NE(Log.find("Table '" + Table + "': its entry in the table list was read whole"), std::string::npos)
          << Log;
      for (const char* Loss :
           {"the table was left out", "Unlisted_Table", "rows they hold were left out", "could not be read; the "})
        EXPECT_EQ(Log.find(Loss), std::string::npos) << Loss << "\n" << Log;
      EXPECT_EQ(EveryRow(), Rows) << Log;
      WorkOn(Table);
      ExpectNoKeyGivenTwice(Table);
      Db->Close();
      platform::RealFileSystem().Delete(File + ".damaged");
    }
}

}  // namespace
