// KEMU running on the demonstration file while a page of the descriptions
// is zeroed under it (the page that holds their text, or the record page of
// their rows), as a disk that lost a block leaves it: the person's save and
// delete of the task they typed into are refused in words that name the
// repair, KEMU stays open with the typed subject and description still
// changed in the editor, the close says the settings were not saved and
// asks about the task as about any unsaved change, and no byte of the file
// is written by the refused save or delete. Settings whose rows a repair
// left out, which can be stored nowhere, are said not stored.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/PageDamage.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/ViewDoubles.h"
#include "user/logic/FileDamage.h"
#include "user/logic/MainLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"

using namespace kemu;
using namespace kemu::testing;
using ::testing::ElementsAre;

namespace {

inline constexpr std::uint16_t BlobPage = 11;

// The demonstration file, open as KEMU opens it, before any part of the
// program is made on it.
struct TDemoDatabase {
  TDemoDatabase() {
    qxl::RegisterSQLExpressions();
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    MakeTaskDatabase(File, Options);
    Open(Db, "Db");
  }
  ~TDemoDatabase() {
    Db.Close();
    qxl::UnregisterSQLExpressions();
  }
  void Open(qxl::TQXLDatabase& Component, const char* Name) {
    Component.SetDatabaseName(Name);
    Component.SetDatabaseFileName(File);
    Component.Password = TaskDatabasePassword;
    Component.MultiUser = true;
    Component.SilentMode = true;
    Component.Open();
  }
  // The log-on's answer for "demo": their id and settings record.
  TLoginAnswer DemoUser() {
    qxl::TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SetSQL({"SELECT Id, Setting_Id FROM Users WHERE Name = 'demo'"});
    Query.Open();
    return {Query.Fields(0).AsInteger(), "demo", Query.Fields(1).AsInteger()};
  }
  std::int32_t Count(const std::string& Sql) {
    qxl::TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SetSQL({Sql});
    Query.Open();
    return Query.RecordCount();
  }
  qxl::TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("demo.qxl");
  qxl::TQXLDatabase Db;
};

// KEMU's logic on the demonstration file, "demo" logged on with their
// settings record and the first task of their view shown.
struct TRunningKemu {
  TRunningKemu() { FilterClient.ItemReset(-1); }
  ~TRunningKemu() { TUserSetting::InstanceRelease(); }

  // Step as the window runs it: an exception goes to the program's handler.
  void Do(const std::function<void()>& Step) {
    try {
      Step();
    } catch (...) {
      Main.HandleException(std::current_exception());
    }
  }
  // Another user's KEMU stores Sql: the pages of its table that this KEMU
  // keeps in memory are stale, and its next step reads them from the file.
  // The record pages Sql wrote.
  std::vector<std::int32_t> OtherUserStores(const std::string& Sql) {
    const std::vector<char> Before = pagedamage::BytesOf(Demo.File);
    {
      qxl::TQXLDatabase Other;
      Demo.Open(Other, "Other");
      qxl::TQXLQuery Query;
      Query.SetDatabaseName("Other");
      Query.SetSQL({Sql});
      Query.ExecSQL();
      EXPECT_EQ(Query.RowsAffected(), 1) << Sql;
      Query.Close();
      Other.Close();
    }
    const std::vector<char> After = pagedamage::BytesOf(Demo.File);
    std::vector<std::int32_t> Written;
    for (const auto& [PageNo, At] : pagedamage::PagesOfType(After, pagedamage::RecordPage))
      if (At + pagedamage::PageSizeOf(After) <= Before.size() &&
          !std::equal(After.begin() + static_cast<std::ptrdiff_t>(At),
                      After.begin() + static_cast<std::ptrdiff_t>(At + pagedamage::PageSizeOf(After)),
                      Before.begin() + static_cast<std::ptrdiff_t>(At)))
        Written.push_back(PageNo);
    return Written;
  }
  // Page PageNo zeroed in the file KEMU has open; the file's bytes after.
  std::vector<char> ZeroPage(std::int32_t PageNo) {
    std::vector<char> Bytes = pagedamage::BytesOf(Demo.File);
    const std::size_t Size = pagedamage::PageSizeOf(Bytes);
    const std::size_t At = pagedamage::FirstPageAt(Bytes) + static_cast<std::size_t>(PageNo) * Size;
    EXPECT_LE(At + Size, Bytes.size());
    std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), Size, 0);
    std::fstream Out(Demo.File, std::ios::binary | std::ios::in | std::ios::out);
    Out.seekp(static_cast<std::streamoff>(At));
    Out.write(Bytes.data() + At, static_cast<std::streamsize>(Size));
    return Bytes;
  }

  TDemoDatabase Demo;
  TDetailFixture Parts;
  TDetailLogic Detail{"Db", Parts.Parts(), Parts.Form};
  TListViewDouble ListView;
  TRecordListLogic List{"Db", Detail, Parts.Prompts, Parts.Wait, ListView};
  TPanelsDouble Panels;
  TOwnTasksView Own{List, Panels};
  TUnassignedView Unassigned{List, Panels};
  TAllTasksView All{List, Panels};
  TLookupList FilterClient{"Db", ClientLookup(), true};
  std::vector<std::string> Steps;
  TMainViewDouble View{Demo.DemoUser(), &Steps};
  TUserSettingChoices Choices;
  TMainLogic Main{{Demo.Db, List, Own, Unassigned, All, Parts.Client, FilterClient, Parts.Prompts}, View, Choices};
  std::vector<std::string>& Log = Parts.Prompts.Log;
};

TEST(DamagedPageSave, SaveAndDeleteAreRefusedNamingTheRepairAndTheTypedTaskStays) {
  const std::string NotSaved = NotSavedDamagedText + std::string(NeedsRepairAdvice);
  const std::string NotDeleted = NotDeletedDamagedText + std::string(NeedsRepairAdvice);
  const std::string SettingsNotSaved = SettingsNotSavedDamagedText + std::string(NeedsRepairAdvice);
  struct TCase {
    const char* Damage;
    // The page zeroed, given the record pages the other user's store wrote.
    std::function<std::int32_t(const std::string& File, const std::vector<std::int32_t>& Written)> Page;
  } Cases[] = {
      {"the page of the descriptions' text",
       [](const std::string& File, const std::vector<std::int32_t>&) {
         const auto Pages = pagedamage::PagesOfType(pagedamage::BytesOf(File), BlobPage);
         EXPECT_EQ(Pages.size(), 1U) << "the demonstration file keeps its descriptions on one page";
         return Pages.empty() ? -1 : Pages.begin()->first;
       }},
      {"the record page of the descriptions' rows",
       [](const std::string&, const std::vector<std::int32_t>& Written) {
         EXPECT_EQ(Written.size(), 1U) << "a description's row lies on one record page";
         return Written.empty() ? -1 : Written.front();
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Damage);
    TRunningKemu Kemu;
    ASSERT_TRUE(Kemu.Main.StartUp());
    TDetailLogic& Detail = Kemu.Detail;
    const std::int32_t Task = Detail.TaskListId();
    ASSERT_NE(Task, 0);
    ASSERT_NE(Detail.MemoId(), 0);
    const std::int32_t Counter = Detail.UpdateCounter();
    Detail.SetSubject("Typed subject");
    Type(Kemu.Parts.Description, "Typed description");
    const std::vector<std::int32_t> Written =
        Kemu.OtherUserStores("UPDATE Memos SET Text = NULL WHERE Id = (SELECT MIN(Memo_Id) FROM TaskList WHERE Id <> " +
                             std::to_string(Task) + ")");
    const std::int32_t PageNo = C.Page(Kemu.Demo.File, Written);
    ASSERT_GT(PageNo, 0);
    const std::vector<char> Damaged = Kemu.ZeroPage(PageNo);
    Kemu.Log.clear();

    auto ExpectTypedTaskKept = [&](const char* After, const std::vector<char>& Bytes) {
      SCOPED_TRACE(After);
      EXPECT_FALSE(Kemu.Main.Terminated());
      EXPECT_TRUE(Kemu.Demo.Db.Connected());
      EXPECT_EQ(Detail.TaskListId(), Task);
      EXPECT_EQ(Detail.View().Subject, "Typed subject");
      EXPECT_EQ(Shown(Kemu.Parts.Description), "Typed description");
      EXPECT_TRUE(Kemu.Parts.Description.TextModified());
      EXPECT_TRUE(Detail.DataModified());
      EXPECT_EQ(Detail.UpdateCounter(), Counter) << "the counter the file holds";
      EXPECT_TRUE(pagedamage::BytesOf(Kemu.Demo.File) == Bytes) << "KEMU wrote into the damaged file";
    };

    Kemu.Do([&] { Kemu.Main.DataSave(); });
    EXPECT_THAT(Kemu.Log, ElementsAre("error " + NotSaved));
    ExpectTypedTaskKept("the save", Damaged);

    Kemu.Log.clear();
    Kemu.Parts.Prompts.Answers = {true};
    Kemu.Do([&] { Kemu.Main.DataDelete(); });
    EXPECT_THAT(Kemu.Log, ElementsAre("confirm Delete record?", "error " + NotDeleted));
    ExpectTypedTaskKept("the delete", Damaged);

    // The close: the settings, kept with the descriptions, were not saved;
    // the typed task is asked about, its save refused, and the person may
    // stay to copy what they typed, and close anyway after.
    Kemu.Log.clear();
    std::vector<char> BeforeTheTasksSave;
    Kemu.Parts.Prompts.WhileShown = [&](const std::string& Line) {
      if (Line == "confirm Save changes?") BeforeTheTasksSave = pagedamage::BytesOf(Kemu.Demo.File);
    };
    Kemu.Parts.Prompts.Answers = {true, true, false};
    EXPECT_FALSE(Kemu.Main.CloseQuery());
    EXPECT_THAT(Kemu.Log, ElementsAre("confirm " + SettingsNotSaved + CloseAnywayText, "confirm Save changes?",
                                      "confirm " + NotSaved + CloseAnywayText));
    ExpectTypedTaskKept("the close, stayed", BeforeTheTasksSave);
    Kemu.Parts.Prompts.Answers = {true, true, true};
    EXPECT_TRUE(Kemu.Main.CloseQuery());
  }
}

// A repair that left out both the user's settings row and their own row:
// no new row can be pointed at, and the person is told in a box, by the
// options box's OK and at the close, that their settings could not be
// stored; the close may still go on.
TEST(DamagedPageSave, SettingsThatCanBeStoredNowhereAreSaidNotStored) {
  TRunningKemu Kemu;
  ASSERT_TRUE(Kemu.Main.StartUp());
  const TLoginAnswer User = Kemu.Demo.DemoUser();
  Kemu.OtherUserStores("DELETE FROM Memos WHERE Id = " + std::to_string(User.SettingId));
  Kemu.OtherUserStores("DELETE FROM Users WHERE Id = " + std::to_string(User.UserId));
  const std::int32_t MemoRows = Kemu.Demo.Count("SELECT Id FROM Memos");
  Kemu.Log.clear();

  TOptionsValues Options = Kemu.Main.Choices().Options;
  Options.AutoSave = !Options.AutoSave;
  Kemu.Do([&] { Kemu.Main.SetOptions(Options); });
  EXPECT_THAT(Kemu.Log, ElementsAre(std::string("error ") + OptionsNotSavedText + SettingsNotStoredText));
  EXPECT_NE(Kemu.Main.Choices().Options.AutoSave, Options.AutoSave) << "the options before stay in force";

  Kemu.Log.clear();
  Kemu.Parts.Prompts.Answers = {false};
  EXPECT_FALSE(Kemu.Main.CloseQuery());
  EXPECT_THAT(Kemu.Log, ElementsAre(std::string("confirm Your settings were not saved. ") + SettingsNotStoredText +
                                    CloseAnywayText));
  Kemu.Parts.Prompts.Answers = {true};
  EXPECT_TRUE(Kemu.Main.CloseQuery());
  EXPECT_EQ(Kemu.Demo.Count("SELECT Id FROM Memos"), MemoRows) << "no row made that nothing points at";
}

}  // namespace
