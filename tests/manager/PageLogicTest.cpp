// The categories, users and main window logic on a database file: templates
// never lost, settings rows for posted users, the password cleared for both
// kinds of user, and the tab change closing the query before a table opens.
#include <gtest/gtest.h>

#include "Common/MsgExceptions.h"
#include "Common/PasswordKeys.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ScriptedPrompts.h"
#include "manager/CategoryLogic.h"
#include "manager/MainLogic.h"
#include "manager/ManagerTexts.h"
#include "manager/UserListLogic.h"
#include "tests/manager/ManagerTestDb.h"

namespace manager::testing {
namespace {

// A Memos row's text as bytes, "<null>" for none.
std::string ReadMemo(std::int64_t MemoId) {
  // A count other than one gives "<no row>", so a missing Memos row can never be mistaken for
  // empty or null text.
  qxl::TQXLQuery Row;
  Row.SetDatabaseName(kemu::TaskDatabaseName);
  Row.SetSQL({ClearSettingMemoSql(MemoId)});
  Row.Open();
  if (Row.RecordCount() != 1) return "<no row>";
  if (Row.FieldByName("Text").IsNull()) return "<null>";
  qxl::TQXLBLOBStream Stream(Row.FieldByName("Text"), qxl::bmRead);
  // The buffer is sized from the stream first, and Read then fills every byte of it.
  std::string Bytes(static_cast<std::size_t>(Stream.Size()), '\0');
  Stream.Read(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  return Bytes;
}

// The memo editor as plain text in Memos rows; the test types into it.
class TTextEditor : public TTemplateEditor {
public:
  void Load(std::int64_t MemoId, std::int32_t) override {
    Text = ReadMemo(MemoId);
    // A null memo loads as empty text, and Changed is reset, so a freshly loaded text never counts
    // as modified.
    if (Text == "<null>") Text.clear();
    Changed = false;
  }
  void New() override {
    Text.clear();
    Changed = false;
  }
  void Save(std::int64_t MemoId, std::int32_t) override {
    qxl::TQXLQuery Row;
    Row.SetDatabaseName(kemu::TaskDatabaseName);
    Row.SetSQL({ClearSettingMemoSql(MemoId)});
    Row.SetRequestLive(true);
    Row.Open();
    Row.Edit();
    {
      // The write stream lives only in this inner block, so it is destroyed before Post is called.
      qxl::TQXLBLOBStream Stream(Row.FieldByName("Text"), qxl::bmWrite);
      Stream.Write(Text.data(), static_cast<std::int32_t>(Text.size()));
    }
    Row.Post();
    Changed = false;
  }
  std::int64_t InsertRecord() override {
    Exec(NewMemoSql);
    // The new row's Id is read through LastMemoIdSql; at(0) throws if that query yields no row.
    return std::stoll(Column(LastMemoIdSql, "LastId").at(0));
  }
  bool Modified() const override { return Changed; }
  // Type stands in for the user typing: it replaces the text and marks it changed, so Modified
  // reports true.
  void Type(const std::string& Value) {
    Text = Value;
    Changed = true;
  }
  std::string Text;
  bool Changed = false;
};

class PageLogic : public ::testing::Test {
protected:
  std::int64_t TemplateOf(const std::string& Category) {
    const std::string Id =
        Column("SELECT Template_Id FROM Categories WHERE Category = " + QuotedSql(Category), "Template_Id").at(0);
    // Column reports a null Template_Id as "<null>", which maps to 0, the value the tests treat as
    // no template; at(0) throws for an unknown category.
    return Id == "<null>" ? 0 : std::stoll(Id);
  }
  std::string MemoText(std::int64_t Id) { return ReadMemo(Id); }

  TManagerDbScope Scope;
  gui::TScriptedPrompts Prompts;
};

TEST_F(PageLogic, TemplateTypedForACategoryWithoutOneSurvivesMovingOn) {
  qxl::TQXLTable Table;
  Table.SetDatabaseName(kemu::TaskDatabaseName);
  TTextEditor Editor;
  TCategoryLogic Logic(Table, Editor);
  Logic.Show();
  ASSERT_EQ(Table.FieldByName("Category").AsString(), "Support");
  // Support has no template yet, so the typed text must create a memo row when the cursor leaves
  // the row.
  Editor.Type("Call back within a day");
  Table.Next();  // before the scroll, the text makes its row
  EXPECT_EQ(Table.FieldByName("Category").AsString(), "Sales");
  // The editor now shows Sales' template, which is empty.
  EXPECT_EQ(Editor.Text, "");
  const std::int64_t Id = TemplateOf("Support");
  ASSERT_NE(Id, 0);
  EXPECT_EQ(MemoText(Id), "Call back within a day");
  // Moving back reloads Support's text from the row that was just created.
  Table.Prior();
  EXPECT_EQ(Editor.Text, "Call back within a day");

  // Focus loss and close save a changed text in place.
  Editor.Type("Call back within an hour");
  Logic.EditorExit();
  EXPECT_EQ(MemoText(Id), "Call back within an hour");
  Editor.Type("Call back today");
  Logic.CloseQuery();
  EXPECT_EQ(MemoText(Id), "Call back today");
  // Every save wrote into the same Memos row; no second template row was made.
  EXPECT_EQ(TemplateOf("Support"), Id);
}

TEST_F(PageLogic, ANewCategoryGetsAnEmptyTemplateRowOnPost) {
  qxl::TQXLTable Table;
  Table.SetDatabaseName(kemu::TaskDatabaseName);
  TTextEditor Editor;
  TCategoryLogic Logic(Table, Editor);
  Logic.Show();
  Table.Append();
  Table.FieldByName("Category").SetAsString("Billing");
  Table.FieldByName("Extension").SetAsInteger(9);
  Table.Post();
  const std::int64_t Id = TemplateOf("Billing");
  ASSERT_NE(Id, 0);
  // Posting a new category links it to a memo row whose Text is null, not a missing row.
  EXPECT_EQ(MemoText(Id), "<null>");
  // Unchanged text writes nothing.
  Logic.SaveTemplateIfModified();
  EXPECT_EQ(MemoText(Id), "<null>");
}

TEST_F(PageLogic, PostedUsersGetASettingsRowAndKeepIt) {
  qxl::TQXLQuery Query;
  Query.SetDatabaseName(kemu::TaskDatabaseName);
  TUserListLogic Logic(Query, Prompts, kemu::SetUserPassword);
  Logic.Show();
  Query.Append();
  Query.FieldByName("Name").SetAsString("ann");
  Query.FieldByName("Extension").SetAsInteger(2);
  Query.Post();
  const std::string Setting = Column("SELECT Setting_Id FROM Users WHERE Name = 'ann'", "Setting_Id").at(0);
  ASSERT_NE(Setting, "<null>");
  // Show runs again, so the rename below edits the reloaded row.
  Logic.Show();
  Query.Edit();
  Query.FieldByName("Name").SetAsString("anne");
  Query.Post();
  EXPECT_EQ(Column("SELECT Setting_Id FROM Users WHERE Name = 'anne'", "Setting_Id"),
            std::vector<std::string>{Setting});
  // The edit kept the existing Setting_Id, and exactly one Memos row exists: the one made for
  // ann's first post.
  EXPECT_EQ(Column("SELECT Id FROM Memos", "Id").size(), 1u);
}

TEST_F(PageLogic, ClearPasswordForUsersWithAndWithoutSettings) {
  Exec("INSERT INTO Memos(Text) VALUES('settings of bob')");
  // Setting_Id 1 refers to the memo inserted just above; carl is given no settings row.
  Exec("INSERT INTO Users(Name, Extension, PwdKey, Setting_Id) VALUES('bob', 2, 'ABCDEF', 1)");
  Exec("INSERT INTO Users(Name, Extension, PwdKey) VALUES('carl', 2, '012345')");
  qxl::TQXLQuery Query;
  Query.SetDatabaseName(kemu::TaskDatabaseName);
  TUserListLogic Logic(Query, Prompts, kemu::SetUserPassword);
  Logic.Show();
  ASSERT_EQ(MemoText(1), "settings of bob");
  // The first prompt is declined; the next two confirm, first for bob and then for carl.
  Prompts.Answers = {false, true, true};
  Logic.ClearPassword();  // No: nothing changes
  // Rows are ordered by name, so bob's key comes first and carl's second.
  EXPECT_EQ(Column("SELECT PwdKey FROM Users ORDER BY Name", "PwdKey"), (std::vector<std::string>{"ABCDEF", "012345"}));
  Logic.ClearPassword();
  // Moving from the first row to the second selects carl.
  Query.Next();
  Logic.ClearPassword();
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"confirm Clear password and settings for: \"bob\"",
                                                   "confirm Clear password and settings for: \"bob\"",
                                                   "confirm Clear password and settings for: \"carl\""}));
  EXPECT_EQ(Column("SELECT PwdKey FROM Users ORDER BY Name", "PwdKey"), (std::vector<std::string>{"<null>", "<null>"}));
  // Bob's memo row is kept and only its text is emptied; a deleted row would read "<no row>".
  EXPECT_EQ(MemoText(1), "<null>");
  // Clearing carl's password creates no settings row for him.
  EXPECT_EQ(Column("SELECT Setting_Id FROM Users WHERE Name = 'carl'", "Setting_Id"),
            std::vector<std::string>{"<null>"});
}

TEST_F(PageLogic, TabChangeClosesTheQueryBeforeATableOpens) {
  qxl::TQXLTable Table;
  qxl::TQXLQuery Query;
  TMainLogic Logic(Scope.Db(), Table, Query);
  bool QueryOpenUnderTable = false;
  // Once set, the flag stays true, so it records whether the query was active at any table open,
  // not only the last.
  Table.BeforeOpen = [&](qxl::TDataSet&) { QueryOpenUnderTable = QueryOpenUnderTable || Query.Active(); };
  EXPECT_EQ(Logic.ChangePage(piClients).Caption, "Clients");
  EXPECT_EQ(Logic.GridDataSet(), &Query);
  EXPECT_TRUE(Query.Active());
  EXPECT_FALSE(Query.ReadOnly());
  // The clients page shows its grid through the query, editable and with two fields.
  EXPECT_EQ(Query.FieldCount(), 2);
  Logic.ChangePage(piPriorities);
  EXPECT_FALSE(QueryOpenUnderTable);
  EXPECT_FALSE(Query.Active());
  // The priorities page opens the table, and its first row is High.
  EXPECT_EQ(Table.FieldByName("Priority").AsString(), "High");
  Logic.ChangePage(piLabels);
  EXPECT_EQ(Table.TableName(), "AppTexts");
  // The labels page opens AppTexts with no index.
  EXPECT_EQ(Table.IndexName(), "");
  Logic.ChangePage(piAbout);
  // The about page has no grid, and the table is left closed.
  EXPECT_EQ(Logic.GridDataSet(), nullptr);
  EXPECT_FALSE(Table.Active());
  // A page index outside the known pages raises EMsg.
  EXPECT_THROW(Logic.ChangePage(7), kemu::EMsg);
}

TEST(MainStart, DatabaseFileFromTheArgumentElseBesideTheProgram) {
  // Each predicate holds its own copy of the file list and reports whether a name is in it.
  auto Exists = [](const std::vector<std::string>& Files) {
    return [Files](const std::string& Name) { return std::find(Files.begin(), Files.end(), Name) != Files.end(); };
  };
  // An argument that names an existing file is used as it is.
  EXPECT_EQ(ResolveDatabaseFile({"/d/a.qxl"}, "/bin", Exists({"/d/a.qxl", "/bin/KEMU.qxl"})), "/d/a.qxl");
  // A missing argument falls back to KEMU.qxl in the program's folder.
  EXPECT_EQ(ResolveDatabaseFile({"/d/none.qxl"}, "/bin", Exists({"/bin/KEMU.qxl"})), "/bin/KEMU.qxl");
  // A folder given with a trailing slash still yields a single separator.
  EXPECT_EQ(ResolveDatabaseFile({}, "/bin/", Exists({"/bin/KEMU.qxl"})), "/bin/KEMU.qxl");
  try {
    ResolveDatabaseFile({"/d/none.qxl"}, "/bin", Exists({}));
    // Reaching this line means no exception was raised when neither file exists.
    FAIL() << "no raise";
  } catch (const kemu::EMsg& Error) {
    EXPECT_EQ(Error.Message, "Database file not found!\r\nID: 010100:0");
  }
}

}  // namespace
}  // namespace manager::testing
