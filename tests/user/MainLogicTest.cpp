// The main window's logic: the command line, the captions and print
// settings from the database, the start-up paths that end the program, the
// actions, adding a client, the view switch, the exception policy and the
// close in its order, on fresh task databases.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <gmock/gmock.h>

#include "Common/MsgExceptions.h"
#include "Common/StoredText.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLEngineError.h"
#include "gui/data/ColumnLayout.h"
#include "platform/Exception.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/TaskDatabase.h"
#include "tests/user/ViewDoubles.h"
#include "user/logic/FileDamage.h"
#include "user/logic/MainLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"
#include "user/sql/TaskListSql.h"
#include "user/texts/AppTextCaptions.h"
#include "user/texts/PrintSettingsText.h"
#include "user/texts/StartArguments.h"

using namespace kemu;
using namespace kemu::testing;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// A named file that exists is taken; otherwise the file beside the program, its path plus ".qxl",
// if that exists; otherwise "". The level must be a whole integer, so "x5" gives 0, and "LogOn"
// turns the log file on while "logon" leaves it off.
TEST(StartArguments, FileLevelAndLogFile) {
  // Every other path counts as missing, so in the last case neither the named file nor
  // /elsewhere/KEMU.qxl is found.
  auto Exists = [](const std::string& F) { return F == "/data/tasks.qxl" || F == "/opt/kemu/KEMU.qxl"; };
  struct Case {
    std::vector<std::string> Args;
    TStartArguments Expected;
  } Cases[] = {
      {{"/opt/kemu/KEMU"}, {"/opt/kemu/KEMU.qxl", 0, false}},
      {{"/opt/kemu/KEMU", "/data/tasks.qxl", "5", "LogOn"}, {"/data/tasks.qxl", 5, true}},
      {{"/opt/kemu/KEMU", "/data/missing.qxl", "x5", "logon"}, {"/opt/kemu/KEMU.qxl", 0, false}},
      {{"/opt/kemu/KEMU.bin", "/data/tasks.qxl", ""}, {"/data/tasks.qxl", 0, false}},
      {{"/elsewhere/KEMU", "/data/missing.qxl"}, {"", 0, false}},
  };
  for (const Case& C : Cases) {
    const TStartArguments A = ParseStartArguments(C.Args, Exists);
    // The first argument or the argument count marks which case failed.
    EXPECT_EQ(A.DatabaseFile, C.Expected.DatabaseFile) << C.Args[0];
    EXPECT_EQ(A.LogLevel, C.Expected.LogLevel) << C.Args.size();
    EXPECT_EQ(A.LogFile, C.Expected.LogFile) << C.Args.size();
  }
}

// The margins string holds five values in the order PageWidth, Left, Right, Top, Bottom, and the
// tab stops four, Col1Label to Col2Text. Any other count changes nothing, and a value that is not
// an integer throws. PageWidth keeps its 200 although "210" comes before the "x", so all five
// values are read before any field is set.
TEST(PrintSettingsText, FiveMarginsFourTabStopsOrNothing) {
  gui::TSheetLayout L;
  ApplyPrintMargins(L, "200;20;11;12;14;");
  ApplyTabStops(L, "1;30;100;130;");
  EXPECT_EQ((std::vector<int>{L.PageWidth, L.Left, L.Right, L.Top, L.Bottom}), (std::vector<int>{200, 20, 11, 12, 14}));
  EXPECT_EQ((std::vector<int>{L.Col1Label, L.Col1Text, L.Col2Label, L.Col2Text}), (std::vector<int>{1, 30, 100, 130}));
  // Taken after the good values, to show that the later calls leave them as they are.
  const gui::TSheetLayout Before = L;
  ApplyPrintMargins(L, "210;25;10;13;");  // four values: nothing
  // Three tab stops where four are needed, so nothing changes.
  ApplyTabStops(L, "0;25;115");
  EXPECT_THROW(ApplyPrintMargins(L, "210;25;x;13;13;"), std::exception);
  EXPECT_EQ(L.Right, Before.Right);
  EXPECT_EQ(L.PageWidth, Before.PageWidth);
  EXPECT_EQ(L.Col2Text, Before.Col2Text);
}

// A failure at close is told in the person's words, never the engine's text.
TEST(CloseFailureText, PlainWordsForEveryKindOfFailure) {
  struct Case {
    std::exception_ptr Error;
    std::string Told;
  } Cases[] = {
      {std::make_exception_ptr(EUserFailure("The task was not saved. x")), "The task was not saved. x"},
      {std::make_exception_ptr(qxl::EQXLException(20209, "Cannot open table 'Memos'. Table is locked")),
       TableInUseText},
      {std::make_exception_ptr(qxl::EQXLException(20233, "Cannot commit changes. Locks of modified tables failed")),
       TableInUseText},
      {std::make_exception_ptr(qxl::EQXLException(20210, "Database tables are locked")), TableInUseText},
      {std::make_exception_ptr(qxl::EQXLException(
           20208, "Cannot access table 'TaskList' in exclusive mode. Table is open by another user")),
       TableInUseText},
      {std::make_exception_ptr(qxl::EQXLException(8961, "Cannot read page: CRC error")), NotStoredText},
      // A damaged file: which program repairs it, also under a record operation's error.
      {std::make_exception_ptr(qxl::EQXLException(30446, "Decrypt page error. Check CRC failed. PageNo: 62")),
       std::string(NotStoredText) + " " + NeedsRepairAdvice},
      {std::make_exception_ptr(
           qxl::EQXLEngineError(-8, "Decrypt page error. Check CRC failed. PageNo: 62 - Native error: 30446")),
       std::string(NotStoredText) + " " + NeedsRepairAdvice},
      {std::make_exception_ptr(platform::Exception("Meanwhile an other user changed the record!")),
       "Meanwhile an other user changed the record!"},
  };
  // The user failure and the platform exception pass their message through. The four engine errors
  // listed with TableInUseText give that text, and 8961 gives NotStoredText alone. 30446 adds
  // NeedsRepairAdvice, and is also found inside the engine error whose text ends in "Native error:
  // 30446".
  for (const Case& C : Cases) EXPECT_EQ(CloseFailureText(C.Error), C.Told);
}

// A positive Delta moves up one row and a negative one down. Up from 2 gives 1, up from 0 stays 0,
// and up from no selection (-1) gives the last row, 2. Down from 0 gives 1, down from the last row
// 2 leaves the list at -1, and down from -1 gives 0. An empty list gives -1 either way.
TEST(WheelListIndex, StepsThroughTheWorkList) {
  struct Case {
    int Index, Count, Delta, Expected;
  } Cases[] = {{2, 3, 120, 1},  {0, 3, 120, 0},   {-1, 3, 120, 2},  {-1, 0, 120, -1},
               {0, 3, -120, 1}, {2, 3, -120, -1}, {-1, 3, -120, 0}, {-1, 0, -120, -1}};
  // The index and delta name the failing case.
  for (const Case& C : Cases) EXPECT_EQ(WheelListIndex(C.Index, C.Count, C.Delta), C.Expected) << C.Index << C.Delta;
}

// Members are built in declaration order, and each is handed references to those above it: Detail
// to Parts, List to Detail and ListView, the three views to List and Panels, and Main to all of
// them. Moving a member above what it uses would pass a reference to an object not yet built.
class MainLogic : public ::testing::Test {
protected:
  MainLogic() { FilterClient.ItemReset(-1); }
  // Removes the AppInternals row and writes a new one only for non-empty Data, so an empty Data
  // leaves the row absent. Data goes between single quotes as it is, so it must hold no quote.
  void SetInternals(int Id, const std::string& Data) {
    Db.Exec("DELETE FROM AppInternals WHERE Id = " + std::to_string(Id));
    if (!Data.empty()) Db.Exec("INSERT INTO AppInternals(Id, Data) VALUES(" + std::to_string(Id) + ", '" + Data + "')");
  }
  // Opens a new record in the editor, gives it Subject and returns the id DataSave reports.
  std::int32_t SavedTask(const std::string& Subject) {
    Detail.DataNew(false);
    Detail.SetSubject(Subject);
    return Detail.DataSave();
  }

  TTaskDatabase Db;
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
  // The login is answered as Anna, with -1 as the third field where MainLogicSettings gives its
  // settings row. The view and Choices append to the same Steps, so their order across window and
  // settings can be checked as one list.
  TMainViewDouble View{TLoginAnswer{TTaskDatabase::Anna, "anna", -1}, &Steps};
  TChoicesDouble Choices{Steps};
  TMainLogic Main{
      {Db.Database(), List, Own, Unassigned, All, Parts.Client, FilterClient, Parts.Prompts}, View, Choices};
  // Aliases into the view and prompts: clearing LoginAnswer makes the login cancel, Checked is the
  // view button shown checked, and Log records each box shown.
  std::optional<TLoginAnswer>& LoginAnswer = View.Answer;
  std::optional<TViewKind>& Checked = View.Checked;
  std::vector<std::string>& Log = Parts.Prompts.Log;
};

TEST_F(MainLogic, StartPathsAndTheVersionCheck) {
  struct Case {
    const char* Version;
    bool LoggedOn;
    bool Started;
  } Cases[] = {{"", true, true},       {"V1.03.11", true, true}, {"x V1.03", true, true},
               {"V1.04", true, false}, {"v1.03", true, false},   {"V1.03", false, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Version);
    // Row 101 carries the version; the empty case deletes it.
    SetInternals(101, C.Version);
    Steps.clear();
    Log.clear();
    // Only the last case clears the answer, so the earlier ones still log on.
    if (!C.LoggedOn) LoginAnswer.reset();
    // Incompatible is true for a non-empty version without "V1.03" in it. The search is
    // case-sensitive, so "v1.03" fails, while "V1.03.11", "x V1.03" and an absent row pass. An
    // incompatible file shows one error box and not even the login runs; a cancelled login runs
    // but loads no settings.
    const bool Incompatible = std::string(C.Version).find("V1.03") == std::string::npos && *C.Version;
    EXPECT_EQ(Main.StartUp(), C.Started);
    const std::vector<std::string> Boxes =
        Incompatible ? std::vector<std::string>{"error Incompatible database version!"} : std::vector<std::string>{};
    std::vector<std::string> Expected;
    if (!Incompatible) Expected.push_back("login");
    if (!Incompatible && C.LoggedOn) Expected.push_back("load settings");
    EXPECT_EQ(Log, Boxes);
    EXPECT_EQ(Steps, Expected);
    // A start that goes on shows the own tasks view and checks its button.
    if (C.Started) {
      EXPECT_EQ(Checked, TViewKind::Own);
      EXPECT_EQ(Main.CurrentView(), TViewKind::Own);
    }
  }
  // A cancelled login writes nothing at close.
  Steps.clear();
  // A window whose login answers nothing, built without &Steps, so only Choices could still add to
  // Steps. The empty Steps at the end shows the close saved no settings.
  TMainViewDouble CancelledView{std::nullopt};
  TMainLogic Cancelled{
      {Db.Database(), List, Own, Unassigned, All, Parts.Client, FilterClient, Parts.Prompts}, CancelledView, Choices};
  EXPECT_FALSE(Cancelled.StartUp());
  EXPECT_TRUE(Cancelled.Terminated());
  EXPECT_TRUE(Cancelled.CloseQuery());
  EXPECT_TRUE(Steps.empty());
}

// Row 920 holds margins with an "x" and row 930 four tab stops. StartUp still returns true: Left
// keeps its default, while the tab stops, read on their own, are applied, so Col2Text becomes 4.
TEST_F(MainLogic, PrintSettingsThatAreNotIntegersWarnAndTheStartGoesOn) {
  SetInternals(920, "210;x;10;13;13;");
  SetInternals(930, "1;2;3;4;");
  EXPECT_TRUE(Main.StartUp());
  EXPECT_THAT(Steps, Contains("login"));
  EXPECT_EQ(Main.SheetLayout().Left, gui::TSheetLayout().Left);
  EXPECT_EQ(Main.SheetLayout().Col2Text, 4);
}

// The add-client caption, the client label and the client column title all take the text X of
// AppTexts row 10202, as Add new "X"..., as X: and as X. Conditions holds three entries, and the
// Id column gets no title.
TEST_F(MainLogic, CaptionsFromTheFreshDatabase) {
  const TAppCaptions C = CaptionsFromTexts(Main.ReadAppTexts());
  ASSERT_TRUE(C.AddClient && C.Conditions && C.FilterView && C.NotAssignedView);
  const std::string Client = Db.Value("SELECT Text FROM AppTexts WHERE Id = 10202");
  EXPECT_EQ(*C.AddClient, "Add new \"" + Client + "\"...");
  EXPECT_EQ(C.Labels.at("lblClient"), Client + ":");
  EXPECT_EQ(C.ColumnTitles.at("Client"), Client);
  EXPECT_EQ(C.Conditions->size(), 3u);
  EXPECT_FALSE(C.ColumnTitles.contains("Id"));
  // Missing rows keep the built-in captions.
  Db.Exec("DELETE FROM AppTexts WHERE Id = 10202 OR Id = 10111");
  // After the deletion, AddClient and Conditions come back as empty optionals and lblClient is not
  // listed, rather than holding empty text.
  const TAppCaptions Fewer = CaptionsFromTexts(Main.ReadAppTexts());
  EXPECT_FALSE(Fewer.AddClient);
  EXPECT_FALSE(Fewer.Conditions);
  EXPECT_FALSE(Fewer.Labels.contains("lblClient"));
}

TEST_F(MainLogic, AddingAClientKeepsEachFramesChoice) {
  ASSERT_TRUE(Main.StartUp());
  Choose(Parts.Client, TTaskDatabase::OBrien);
  Choose(FilterClient, TTaskDatabase::Acme);
  // One AddClient call takes one answer, in turn: a name with an apostrophe, ampersand, double
  // quotes and percent sign, then an empty string, then nullopt for a cancel.
  Parts.Prompts.Texts = {std::string("D'Arcy & \"Sons\": 100%"), std::string(""), std::nullopt};
  // The name is stored character for character. The task editor keeps its client OBrien but is
  // marked modified, and the filter lookup keeps Acme while its list now holds the new name.
  Main.AddClient("Client:");
  EXPECT_THAT(Log, Contains("input New Record: Client:"));
  // The SQL literal doubles the apostrophe; the stored name has one.
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM Clients WHERE Client = 'D''Arcy & \"Sons\": 100%'"), "1");
  EXPECT_EQ(Parts.Client.ItemId(), TTaskDatabase::OBrien);
  EXPECT_TRUE(Parts.Client.Modified());
  EXPECT_EQ(FilterClient.ItemId(), TTaskDatabase::Acme);
  EXPECT_GE(FilterClient.IndexOfText("D'Arcy & \"Sons\": 100%", -1), 0);
  EXPECT_EQ(FilterClient.ItemText(), "Acme");
  const std::string Clients = Db.Value("SELECT COUNT(*) FROM Clients");
  Main.AddClient("Client:");  // empty
  Main.AddClient("Client:");  // cancelled
  // Neither the empty name nor the cancel adds a row.
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM Clients"), Clients);
}

TEST_F(MainLogic, AClientNameThatCannotBeStoredIsSaidAndOfferedAgain) {
  ASSERT_TRUE(Main.StartUp());
  const std::string Clients = Db.Value("SELECT COUNT(*) FROM Clients");
  // 81 characters, then Greek and an emoji, then 80 characters of the code page.
  const std::string Fits = std::string(79, 'b') + "\xC3\xA9";
  Parts.Prompts.Texts = {std::string(81, 'a'), std::string("\xCE\xBA\xCE\xB1 Co \xF0\x9F\x98\x80"), Fits};
  Main.AddClient("Client:");
  // Each refused name gives one error box and the prompt again. The 81 'a' are too long; the
  // second name's UnstorableText names the two Greek letters and the emoji, separated by spaces,
  // and not " Co ".
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "input New Record: Client:", "error The client name is too long: at most 80 characters.",
                     "input New Record: Client:",
                     "error " + UnstorableText("The client name", "\xCE\xBA \xCE\xB1 \xF0\x9F\x98\x80"),
                     "input New Record: Client:"}));
  // Only the third name adds a row.
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM Clients"), std::to_string(std::stoi(Clients) + 1));
  EXPECT_EQ(Db.Value("SELECT Client FROM Clients WHERE Client LIKE 'bbb%'"), Fits);
  // Refused names do not end the program.
  EXPECT_FALSE(Main.Terminated());
}

TEST_F(MainLogic, AReadOnlyFileIsSaidAtStartAndNewSaveDeleteAndAddClientAreRefused) {
  // The task is saved while the file is still writable.
  const std::int32_t Id = SavedTask("stored before");
  Db.Database().Close();
  // The database is closed before the mode changes and opened after, so the open meets a file it
  // cannot write.
  ASSERT_EQ(::chmod(Db.File().c_str(), 0444), 0);
  Db.Database().Open();
  ASSERT_TRUE(Main.StartUp());
  // StartUp reports the read-only file through the view as a step carrying ReadOnlyFileText.
  EXPECT_THAT(Steps, Contains(std::string("read-only ") + ReadOnlyFileText));
  // Runs Action and returns the message of the EUserFailure it throws, or "done" if it throws
  // none; any other exception escapes and fails the test.
  auto Refusal = [](const std::function<void()>& Action) {
    try {
      Action();
    } catch (const EUserFailure& E) {
      return E.Message;
    }
    return std::string("done");
  };
  EXPECT_EQ(Refusal([&] { Main.DataNew(); }), ReadOnlyFileText);
  Detail.SetSubject("typed in vain");
  // The refused save leaves the editor modified with the typed subject in place, so nothing typed
  // is lost.
  EXPECT_EQ(Refusal([&] { Detail.DataSave(); }), ReadOnlyFileText);
  EXPECT_TRUE(Detail.DataModified());
  EXPECT_EQ(Detail.View().Subject, "typed in vain");
  ASSERT_TRUE(Detail.DataLoad(Id));
  EXPECT_EQ(Refusal([&] { Detail.DataDelete(); }), ReadOnlyFileText);
  Parts.Prompts.Texts = {std::string("New Co")};
  EXPECT_EQ(Refusal([&] { Main.AddClient("Client:"); }), ReadOnlyFileText);
  // Nothing reached the file: the stored subject is unchanged.
  EXPECT_EQ(Db.Value("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(Id)), "stored before");
  EXPECT_FALSE(Main.Terminated());
  // Closed and made writable again with 0644.
  Db.Database().Close();
  ::chmod(Db.File().c_str(), 0644);
}

TEST_F(MainLogic, DeleteAsksOnlyForAStoredTaskAndReloadShowsTheStoredState) {
  ASSERT_TRUE(Main.StartUp());
  Main.DataNew();
  Detail.SetSubject("never saved");
  // A record never saved is dropped without a question, and the form is emptied.
  Main.DataDelete();
  EXPECT_EQ(Log, std::vector<std::string>{});
  EXPECT_EQ(Detail.View().Subject, "");

  const std::int32_t Id = SavedTask("stored");
  ASSERT_TRUE(Detail.DataLoad(Id));
  Detail.SetSubject("typed");
  // Reload discards the typed subject and shows the stored one.
  Main.DataReload();
  EXPECT_EQ(Detail.View().Subject, "stored");
  // The first confirm is declined, so the task stays; the second is accepted, so it goes.
  Parts.Prompts.Answers = {false, true};
  Main.DataDelete();
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList"), "1");
  Main.DataDelete();
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList"), "0");
  EXPECT_THAT(Log, ElementsAre("confirm Delete record?", "confirm Delete record?"));
}

TEST_F(MainLogic, AFailedViewSwitchKeepsTheShownViewChecked) {
  ASSERT_TRUE(Main.StartUp());
  const std::int32_t Id = SavedTask("mine");
  ASSERT_TRUE(Detail.DataLoad(Id));
  Detail.SetSubject("changed");
  // The changed UpdateCounter makes the save fail as another user's change. Since the save prompt
  // is answered yes, the switch throws platform::Exception.
  Db.Exec("UPDATE TaskList SET UpdateCounter = 5 WHERE Id = " + std::to_string(Id));
  Parts.Prompts.Answers = {true};
  Checked = TViewKind::All;  // the button the person pressed
  EXPECT_THROW(Main.ShowView(TViewKind::All), platform::Exception);
  // After the throw the window checks Own again, that view stays shown, and the edit is kept
  // unsaved.
  EXPECT_EQ(Checked, TViewKind::Own);
  EXPECT_EQ(Main.CurrentView(), TViewKind::Own);
  EXPECT_TRUE(Detail.DataModified());
}

TEST_F(MainLogic, TheCloseRunsInOrderAndAFailedSaveMayKeepTheProgramOpen) {
  ASSERT_TRUE(Main.StartUp());
  Detail.DataNew(false);
  Detail.SetSubject("unsaved");
  Steps.clear();
  Parts.Prompts.Answers = {false};
  EXPECT_TRUE(Main.CloseQuery());
  // With the save declined, CloseQuery returns true and runs three steps in this order: the word
  // wrap choice, the window, then the settings save.
  EXPECT_EQ(Steps, (std::vector<std::string>{"word wrap", "window", "save settings"}));
  EXPECT_THAT(Log, ElementsAre("confirm Save changes?"));

  // Fault at close: the person is told and may stay.
  ASSERT_TRUE(Main.StartUp());
  const std::int32_t Id = SavedTask("theirs soon");
  ASSERT_TRUE(Detail.DataLoad(Id));
  Detail.SetSubject("mine");
  // As in the view switch, the changed UpdateCounter makes the save at close fail.
  Db.Exec("UPDATE TaskList SET UpdateCounter = 3 WHERE Id = " + std::to_string(Id));
  Log.clear();
  // Yes to saving, then no to closing anyway: CloseQuery returns false and the edit stays
  // modified. With yes twice, the program closes.
  Parts.Prompts.Answers = {true, false};
  EXPECT_FALSE(Main.CloseQuery());
  EXPECT_THAT(
      Log, ElementsAre("confirm Save changes?", "confirm Meanwhile an other user changed the record! Close anyway?"));
  EXPECT_TRUE(Detail.DataModified());
  Parts.Prompts.Answers = {true, true};
  EXPECT_TRUE(Main.CloseQuery());
}

TEST_F(MainLogic, FatalExceptionsCloseTheDatabaseAndTheWindowOthersAreShown) {
  ASSERT_TRUE(Main.StartUp());
  // An ordinary exception is shown as an error box; the database stays connected and the program
  // keeps running.
  Main.HandleException(std::make_exception_ptr(platform::Exception("just shown")));
  EXPECT_THAT(Log, Contains("error just shown"));
  EXPECT_TRUE(Db.Database().Connected());
  EXPECT_FALSE(Main.Terminated());
  // Another user holding a table is a failure the person can act on.
  Main.HandleException(std::make_exception_ptr(qxl::EQXLException(20223, "Table is locked")));
  EXPECT_THAT(Log, Contains(std::string("error ") + TableInUseText));
  EXPECT_TRUE(Db.Database().Connected());
  EXPECT_FALSE(Main.Terminated());
  // Code 8961 is fatal: the database is disconnected, the program is marked ended and the window
  // closed. The box gives the text, " - Native error: " and the code padded to five digits
  // (08961), then a line saying the program will close.
  Main.HandleException(std::make_exception_ptr(qxl::EQXLException(8961, "Cannot read page: CRC error")));
  EXPECT_FALSE(Db.Database().Connected());
  EXPECT_TRUE(Main.Terminated());
  EXPECT_THAT(Steps, Contains("close window"));
  EXPECT_THAT(
      Log,
      Contains(
          "error Cannot read page: CRC error - Native error: 08961\r\nApplication will be closed after fatal error!"));
}

// Before StartUp there is no current view, so PrintReport raises an EMsg. Only the low 24 bits of
// its id are compared.
TEST_F(MainLogic, AReportWithoutAViewRaisesItsMessage) {
  try {
    Main.PrintReport([](TOverviewLogic&) {});
    FAIL() << "no raise";
  } catch (const EMsg& E) {
    EXPECT_EQ(E.Id().Value & 0xFFFFFF, 0x010300u);
  }
  ASSERT_TRUE(Main.StartUp());
  TOverviewLogic* Printed = nullptr;
  // After StartUp the callback receives the own tasks view, the one shown.
  Main.PrintReport([&](TOverviewLogic& V) { Printed = &V; });
  EXPECT_EQ(Printed, &Own);
}

// A later start of the program over the same database and task editor.
struct TLaterRun {
  // A second window over the same database, task editor and parts, as a new start would build it.
  // Its choices are the settings store TUserSettingChoices, and its view records no steps.
  // ListView is declared before List, and List before the views and Main, as the initializers
  // need.
  TLaterRun(TTaskDatabase& Db, TDetailLogic& Detail, TDetailFixture& Parts, std::optional<TLoginAnswer> Answer)
      : List{"Db", Detail, Parts.Prompts, Parts.Wait, ListView},
        View{Answer},
        Main{{Db.Database(), List, Own, Unassigned, All, Parts.Client, FilterClient, Parts.Prompts}, View, Choices} {}
  TListViewDouble ListView;
  TRecordListLogic List;
  TPanelsDouble Panels;
  TOwnTasksView Own{List, Panels};
  TUnassignedView Unassigned{List, Panels};
  TAllTasksView All{List, Panels};
  // Default-constructed here, without the lookup arguments the fixture gives its own.
  TLookupList FilterClient;
  TMainViewDouble View;
  TUserSettingChoices Choices;
  TMainLogic Main;
};

class MainLogicSettings : public MainLogic {
protected:
  // Anna's login answer points to this Memos row for her settings; the constructor creates it with
  // NULL text.
  static constexpr std::int32_t SettingRow = 100;
  MainLogicSettings() { Db.Exec("INSERT INTO Memos(Id, Text) VALUES(" + std::to_string(SettingRow) + ", NULL)"); }
  // Releases the TUserSetting singleton so a record loaded in one test is not seen by the next.
  ~MainLogicSettings() override { TUserSetting::InstanceRelease(); }
  // The settings row's text as the database returns it, compared whole before and after a run.
  std::string StoredRecord() { return Db.Value("SELECT Text FROM Memos WHERE Id = " + std::to_string(SettingRow)); }
  const TLoginAnswer Anna{TTaskDatabase::Anna, "anna", SettingRow};
};

TEST_F(MainLogicSettings, ChoicesOfOneRunAreThereAtTheNextStart) {
  const std::int32_t Task = SavedTask("on my list");
  // The UPDATE has no WHERE, so every task's Responsible_Id becomes Anna's.
  Db.Exec("UPDATE TaskList SET Responsible_Id = " + std::to_string(TTaskDatabase::Anna));
  // These three flags and four ids must come back equal in the next run.
  const TOptionsValues Chosen{
      false, true, true, TTaskDatabase::Feature, TTaskDatabase::Low, TTaskDatabase::Ben, TTaskDatabase::Done};
  const std::vector<std::string> Reversed = {"Finished", "TargetDate",  "Registered", "Subject",  "State",
                                             "Author",   "Responsible", "Priority",   "Category", "Client"};
  {
    TLaterRun First(Db, Detail, Parts, Anna);
    EXPECT_TRUE(First.Main.Choices().Options.ReloadOnActivate);
    ASSERT_TRUE(First.Main.StartUp());
    First.Main.SetOptions(Chosen);
    First.Own.WorkList().Add(Task);
    ASSERT_TRUE(First.List.SetColumns(Reversed));
    First.List.ColumnResized("Subject", 150);
    First.Main.Choices().WordWrap = true;
    // This close writes the settings; the scope ends the first run before the second starts.
    ASSERT_TRUE(First.Main.CloseQuery());
  }
  TLaterRun Second(Db, Detail, Parts, Anna);
  ASSERT_TRUE(Second.Main.StartUp());
  EXPECT_EQ(Second.Main.Choices().Options, Chosen);
  EXPECT_TRUE(Second.Main.Choices().WordWrap);
  // The second run reads back the work list, the column order and Subject's width of 150. Client's
  // width, never changed, is 70.
  EXPECT_EQ(Second.Own.StoreWorkList(), std::vector<std::int32_t>{Task});
  EXPECT_EQ(Second.List.Columns(), Reversed);
  EXPECT_EQ(Second.List.ColumnWidth("Subject"), 150);
  EXPECT_EQ(Second.List.ColumnWidth("Client"), 70);
  // DataNew(true) fills the new task from the chosen options, as its category shows.
  Detail.DataNew(true);
  EXPECT_EQ(Parts.Category.ItemId(), TTaskDatabase::Feature);
}

TEST_F(MainLogicSettings, ACancelledLoginWritesNothing) {
  {
    TLaterRun First(Db, Detail, Parts, Anna);
    ASSERT_TRUE(First.Main.StartUp());
    // Any options, so that the first close stores a record that is not NULL.
    First.Main.SetOptions({false, true, false, -1, -1, -1, -1});
    ASSERT_TRUE(First.Main.CloseQuery());
  }
  const std::string Stored = StoredRecord();
  ASSERT_NE(Stored, "NULL");
  // Even a record already loaded in this process stays as it is.
  TUserSetting::Instance().Load(TTaskDatabase::Anna, SettingRow);
  TLaterRun Cancelled(Db, Detail, Parts, std::nullopt);
  // These changes would alter the row if the cancelled run wrote it.
  Cancelled.Main.Choices().Options.AutoSave = false;
  Cancelled.Main.Choices().WordWrap = true;
  EXPECT_FALSE(Cancelled.Main.StartUp());
  // The cancelled run closes without a question, and the row keeps the first run's text.
  EXPECT_TRUE(Cancelled.Main.CloseQuery());
  EXPECT_EQ(StoredRecord(), Stored);
}

// On a file open read-only the close writes no settings row: it says so in
// the log, and the person sees no box.
TEST_F(MainLogicSettings, AReadOnlyFileClosesQuietlyAndKeepsTheSettingsRow) {
  {
    TLaterRun First(Db, Detail, Parts, Anna);
    ASSERT_TRUE(First.Main.StartUp());
    First.Main.SetOptions({false, true, false, -1, -1, -1, -1});
    ASSERT_TRUE(First.Main.CloseQuery());
  }
  const std::string Stored = StoredRecord();
  ASSERT_NE(Stored, "NULL");
  Db.Database().Close();
  ASSERT_EQ(::chmod(Db.File().c_str(), 0444), 0);
  Db.Database().Open();
  // The reopened database reports ReadOnly.
  ASSERT_TRUE(Db.Database().ReadOnly);
  {
    TLaterRun ReadOnly(Db, Detail, Parts, Anna);
    ASSERT_TRUE(ReadOnly.Main.StartUp());
    ReadOnly.Main.Choices().WordWrap = true;
    Log.clear();
    // Gathers the log messages written while it lives. The close must leave its message here and
    // no box in Log.
    test::RecordingSink Sink;
    EXPECT_TRUE(ReadOnly.Main.CloseQuery());
    EXPECT_EQ(Log, std::vector<std::string>{});
    bool Said = false;
    for (const auto& M : Sink.Messages) Said |= M.Text == "The settings are not saved: the database file is read-only";
    EXPECT_TRUE(Said);
  }
  Db.Database().Close();
  ::chmod(Db.File().c_str(), 0644);
  Db.Database().Open();
  // Writable again, the row is still the one written before.
  EXPECT_EQ(StoredRecord(), Stored);
}

// The settings record is anyone's to write: its layout reaches the list's
// ORDER BY only as the ten known fields, each once.
TEST_F(MainLogicSettings, AStoredLayoutIsTakenOnlyWithTheTenKnownFieldsEachOnce) {
  SavedTask("stays");
  gui::TColumnLayout Reordered;
  for (const std::string& Field : DefaultColumnFields())
    Reordered.insert(Reordered.begin(), {Field, "T " + Field, 20 + static_cast<std::int32_t>(Reordered.size())});
  // A copy of Reordered with one field renamed.
  auto Changed = [&](std::size_t At, const std::string& Field) {
    gui::TColumnLayout L = Reordered;
    L[At].FieldName = Field;
    return L;
  };
  struct Case {
    const char* Name;
    gui::TColumnLayout Stored;
    bool Taken;
    bool Logged;
  } Cases[] = {
      {"reordered with own widths", Reordered, true, false},
      {"SQL in a name", Changed(0, "Client ASC; DELETE FROM TaskList; SELECT Client"), false, true},
      {"unknown name", Changed(9, "Bogus0"), false, true},
      {"a field twice", Changed(1, "Client"), false, true},
      {"nine columns", gui::TColumnLayout(Reordered.begin(), Reordered.end() - 1), false, true},
      {"eleven columns",
       [&] {
         auto L = Reordered;
         // Eleven columns, made by repeating the first.
         L.push_back(L[0]);
         return L;
       }(),
       false, true},
      {"empty", {}, false, false},
  };
  // Only the valid reordering is taken, widths included. Every other layout falls back to the
  // default fields at width 70, and all but the empty one log that the layout was ignored.
  for (const Case& C : Cases) {
    TUserSetting& Setting = TUserSetting::Instance();
    Setting.Load(TTaskDatabase::Anna, SettingRow);
    // The layout is written into Anna's record and saved, and the singleton is released so the new
    // run loads it from the file.
    Setting.GridColsAssigned() = gui::EncodeColumnLayout(C.Stored);
    ASSERT_TRUE(Setting.Save());
    TUserSetting::InstanceRelease();
    test::RecordingSink Sink;
    TLaterRun Run(Db, Detail, Parts, Anna);
    ASSERT_TRUE(Run.Main.StartUp()) << C.Name;
    // Still one task: the name carrying a DELETE ran no statement.
    EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM TaskList"), "1") << C.Name;
    bool Logged = false;
    for (const auto& M : Sink.Messages) Logged |= M.Text.starts_with("Grid column layout ignored");
    EXPECT_EQ(Logged, C.Logged) << C.Name;
    if (C.Taken) {
      EXPECT_EQ(Run.List.Layout(), C.Stored) << C.Name;
    } else {
      EXPECT_EQ(Run.List.Columns(), DefaultColumnFields()) << C.Name;
      for (const std::string& Field : DefaultColumnFields()) EXPECT_EQ(Run.List.ColumnWidth(Field), 70) << C.Name;
    }
    // Released again so the next case starts from the file.
    TUserSetting::InstanceRelease();
  }
}

}  // namespace
