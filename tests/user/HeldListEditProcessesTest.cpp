// What the person chose or typed beside another program (the headless
// driver) that takes a table at one step of the work in the main window,
// offscreen: the client lists read again after "Add new client" keep the
// client chosen and offer the new client once they can be read, one click
// from a typed task asks one question when its save is refused, a refused
// first load leaves no editor to type into and the stored work list shown,
// the options box says that a list was not read, and its OK refused changes
// no option. What is stored is read from the file afterwards.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cctype>

#include "gui/memo/MemoTextEdit.h"
#include "tests/user/HeldTableWindow.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/FormOptions.h"
#include "user/forms/FormOverviews.h"
#include "user/logic/LoginLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"

using namespace kemu;

namespace {

class HeldListEdit : public kemu::testing::HeldTableWindow {
protected:
  ~HeldListEdit() override { TUserSetting::InstanceRelease(); }

  // Logged on with the user's settings record of the file, every table free.
  void LogOn() {
    BuildWindow();
    Main->Login = [this] { return TLoginAnswer{1, "demo", SettingId}; };
    ASSERT_TRUE(StartUp());
    ASSERT_EQ(Prompts.Log, std::vector<std::string>{});
  }
  // Action with the retries of a refused read run at once; the boxes it showed.
  std::vector<std::string> Boxes(const std::function<void()>& Action) {
    const std::size_t From = Prompts.Log.size();
    {
      platform::FakeClock Clock;
      const platform::ScopedClock UseClock(Clock);
      Action();
      QApplication::processEvents();
    }
    return {Prompts.Log.begin() + static_cast<std::ptrdiff_t>(From), Prompts.Log.end()};
  }
  std::string Value(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.Open();
    return Q.Eof() || Q.Fields(0).IsNull() ? "" : Q.Fields(0).AsString();
  }
  std::vector<std::int32_t> Ids(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.Open();
    std::vector<std::int32_t> All;
    for (Q.First(); !Q.Eof(); Q.Next()) All.push_back(Q.Fields(0).AsInteger());
    return All;
  }
  std::string ClientId(const std::string& Name) {
    return Value("SELECT Id FROM Clients WHERE Client = '" + Name + "'");
  }
  // The person steps to the client with the arrow keys in the task's client
  // box, as a pick in its drop-down does, and goes on to the subject.
  void ChooseClient(const std::string& Name) {
    QComboBox* Box = Main->Detail().fmCboClient().ComboBox();
    const int Index = Box->findText(QString::fromStdString(Name));
    ASSERT_GE(Index, 0) << Name;
    Box->setFocus();
    while (Box->currentIndex() != Index) {
      const int Before = Box->currentIndex();
      QTest::keyClick(Box, Before < Index ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_NE(Box->currentIndex(), Before);
    }
    Main->Detail().tbSubject()->setFocus();
    ASSERT_TRUE(Main->Detail().fmCboClient().Modified());
  }
  void ClickRow(int Row) {
    TTessikDbGrid& Grid = Main->RecordList().Grid();
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.CellRect(1, Row).center());
  }
  // The grid's row that shows task Id (the file's subjects are each used
  // once), read whole first; -1 when none does.
  int RowOf(std::int32_t Id) {
    const std::string Subject = Value("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(Id));
    gui::TDataSetTableModel& Model = Main->RecordList().ListGrid().Model();
    Model.FetchAll();
    for (int Row = 0; Row < Model.rowCount(); ++Row) {
      const Variant Shown = Model.Value(Row, "Subject");
      if (const auto* Text = std::get_if<std::string>(&Shown.Value()); Text && *Text == Subject) return Row;
    }
    return -1;
  }
  // The user's settings record in the file: its work list written before
  // the session, read after it.
  void StoreWorkList(const std::vector<std::int32_t>& Ids) {
    TUserSetting& Setting = TUserSetting::Instance();
    Setting.Load(1, SettingId);
    Setting.WorkList().assign(Ids.begin(), Ids.end());
    ASSERT_TRUE(Setting.Save());
    TUserSetting::InstanceRelease();
  }
  std::vector<std::int32_t> StoredWorkList() {
    TUserSetting& Setting = TUserSetting::Instance();
    Setting.Load(1, SettingId);
    return {Setting.WorkList().begin(), Setting.WorkList().end()};
  }
  // The options box, once it is up, handed to Answer; the box is opened
  // through the menu's action.
  void InOptionsBox(const std::function<void(TfrmOptions& Box)>& Answer) {
    auto* Timer = new QTimer(Main.get());
    Timer->setInterval(0);
    QObject::connect(Timer, &QTimer::timeout, Main.get(), [Timer, Answer] {
      if (auto* Box = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget())) {
        Timer->stop();
        Timer->deleteLater();
        Answer(*Box);
      }
    });
    Timer->start();
    Main->Action("acOptions")->trigger();
  }

  const std::int32_t SettingId = TLoginLogic::ReadUser(1).value().SettingId;
};

// The client lists read again after a new client are refused: the task's
// client box keeps the client the person chose, and the save stores it, for
// a new task and for a stored one whose client the person changed.
TEST_F(HeldListEdit, TheClientChosenIsStoredWhenTheListsCannotBeReadAfterANewClient) {
  LogOn();
  ShowAllView();
  const std::string Baker = ClientId("Baker & Sons");
  ASSERT_NE(Baker, "");
  ASSERT_NE(Value("SELECT Id FROM Clients WHERE Extension > 0 ORDER BY Client ASC"), Baker)
      << "the first client of the list is another";
  const std::string Added = std::string("warning ") + ClientAddedListsNotReadText(ClientListsHeldText);
  struct TCase {
    const char* Subject;
    bool Stored;
  } Cases[] = {{"A new task for Baker", false}, {"A stored task moved to Baker", true}};
  int Round = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Subject);
    TypeANewTask(C.Subject);
    if (C.Stored) {
      SaveShown();
      ASSERT_NE(Main->Detail().Logic().TaskListId(), 0);
    }
    ChooseClient("Baker & Sons");
    const std::string NewClient = "Client " + std::to_string(++Round);
    Prompts.Texts = {NewClient};
    Main->OnClientStored = [this] { Hold("Clients"); };
    const std::vector<std::string> Shown = Boxes([this] { Main->Action("acClients")->trigger(); });
    Main->OnClientStored = nullptr;
    EXPECT_EQ(Shown.size(), 2u) << ::testing::PrintToString(Shown);
    EXPECT_EQ(Shown.back(), Added);
    EXPECT_EQ(Main->Detail().fmCboClient().ShownText(), "Baker & Sons");
    Release();
    EXPECT_EQ(Boxes([this] { SaveShown(); }), std::vector<std::string>{});
    EXPECT_EQ(Value("SELECT Client_Id FROM TaskList WHERE Subject = '" + std::string(C.Subject) + "'"), Baker);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM Clients WHERE Client = '" + NewClient + "'"), "1");
  }
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

// A click on a row beside a typed new task whose save is refused asks once
// and tells the refusal once; the typed task stays and is stored later.
TEST_F(HeldListEdit, OneClickAsksOnceWhenItsSaveIsRefused) {
  LogOn();
  ShowAllView();
  const std::int32_t Before = Tasks();
  TypeANewTask("Typed beside held descriptions");
  Hold("Memos");
  Prompts.Answers = {true, true};
  EXPECT_EQ(Boxes([this] { ClickRow(1); }),
            (std::vector<std::string>{"confirm Save changes?",
                                      std::string("error The task was not saved. ") + TableInUseText}));
  EXPECT_EQ(Main->Detail().Logic().TaskListId(), 0);
  EXPECT_EQ(Main->Detail().tbSubject()->text().toStdString(), "Typed beside held descriptions");
  EXPECT_TRUE(Main->Detail().Logic().DataModified());
  Release();
  EXPECT_EQ(Boxes([this] { SaveShown(); }), std::vector<std::string>{});
  EXPECT_EQ(Tasks(), Before + 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = 'Typed beside held descriptions'"), 1);
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

// The log-on's first task not loaded (its description held): the editor
// takes no typing, so nothing typed is asked about or lost; Ctrl+N makes a
// task that is stored as typed.
TEST_F(HeldListEdit, AfterARefusedFirstLoadTheEditorTakesNoTypingUntilATaskIsMade) {
  BuildWindow();
  Main->Login = [this] {
    Hold("Memos");
    return TLoginAnswer{1, "demo", -1};
  };
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(Prompts.Log, std::vector<std::string>{std::string("error The task was not loaded. ") + TableInUseText});
  Release();
  const std::int32_t Before = Tasks();
  TfrmDetail& Detail = Main->Detail();
  Detail.tbSubject()->setFocus();
  QTest::keyClicks(Detail.tbSubject(), "typed into nothing");
  QTest::keyClicks(Detail.Editor().Editor(), "described into nothing");
  EXPECT_EQ(Detail.tbSubject()->text().toStdString(), "");
  EXPECT_FALSE(Detail.Logic().DataModified());
  EXPECT_EQ(Boxes([this] { TypeANewTask("Made after the refused load"); }), std::vector<std::string>{});
  // The own view may not list the new task, and says so; nothing refuses it.
  for (const std::string& Line : Boxes([this] { SaveShown(); }))
    EXPECT_NE(Line.rfind("information ", 0), std::string::npos) << Line;
  EXPECT_EQ(Tasks(), Before + 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TaskList WHERE Subject = 'Made after the refused load'"), 1);
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

// The options box beside a held lookup table says once that its list was
// not read; the person changes another option and OK keeps it, the held
// list's default as it was stored. The record is read from the file after
// the close.
TEST_F(HeldListEdit, TheOptionsBoxSaysOnceThatAListWasNotRead) {
  LogOn();
  const std::int32_t Priority =
      std::stoi(Value("SELECT Id FROM Priorities WHERE Extension > 0 ORDER BY Extension DESC"));
  std::int32_t Responsible = -1;
  bool AutoSave = false, LastClient = false;
  InOptionsBox([&](TfrmOptions& Box) {
    ASSERT_GE(Box.Frame(1)->IndexOfId(Priority), 0);
    Box.Frame(1)->ItemReset(Priority);
    Responsible = Box.Frame(2)->ItemId();
    AutoSave = Box.cbAutoSave()->isChecked();
    LastClient = Box.cbLastSavedClient()->isChecked();
    Box.btOk()->click();
  });
  ASSERT_EQ(Prompts.Log, std::vector<std::string>{});
  struct TCase {
    const char* Table;
    const char* Field;
    QCheckBox* (TfrmOptions::*Changed)() const;
  } Cases[] = {{"Priorities", "priority", &TfrmOptions::cbAutoSave},
               {"Users", "responsible person", &TfrmOptions::cbLastSavedClient}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Table);
    Hold(C.Table);
    const std::vector<std::string> Shown = Boxes([&] {
      InOptionsBox([&](TfrmOptions& Box) {
        QCheckBox* Option = (Box.*C.Changed)();
        Option->setChecked(!Option->isChecked());
        Box.btOk()->click();
      });
    });
    EXPECT_EQ(Shown, std::vector<std::string>{std::string("warning The ") + C.Field +
                                              " list was not read: its stored default is kept. " + TableInUseText});
    Release();
  }
  EXPECT_TRUE(Main->close());
  TUserSetting& Setting = TUserSetting::Instance();
  Setting.Load(1, SettingId);
  const TOptionsValues Stored = OptionsFromSetting(Setting);
  EXPECT_EQ(Stored.AutoSave, !AutoSave);
  EXPECT_EQ(Stored.LastSavedClient, !LastClient);
  EXPECT_EQ(Stored.PriorityItemId, Priority);
  EXPECT_EQ(Stored.ResponsibleItemId, Responsible);
  EXPECT_TRUE(Other.Finishes());
}

// The log-on's first task not loaded (its description held) beside a stored
// work list: the panel shows the stored list as soon as the task list is
// read, a task the person adds to it stays through F5, and the close stores
// the list the panel showed.
TEST_F(HeldListEdit, AfterARefusedFirstLoadTheWorkListIsTheStoredOneAndKeepsWhatIsAdded) {
  const std::vector<std::int32_t> Own =
      Ids("SELECT Id FROM TaskList WHERE Responsible_Id = 1 AND Finished = NULL ORDER BY Id");
  ASSERT_GE(Own.size(), 3u);
  // Not in the order of the list, so that the panel's order is the stored one.
  const std::vector<std::int32_t> Stored = {Own[1], Own[0]};
  StoreWorkList(Stored);
  BuildWindow();
  // The lookups, read after the settings, are refused once; while the log-on
  // asks, the other program lets go of them and takes the descriptions, which
  // the first task's load reads.
  Main->Login = [this] {
    Hold("Clients");
    return TLoginAnswer{1, "demo", SettingId};
  };
  Prompts.WhileShown = [this](const std::string& Shown) {
    if (Shown != kemu::testing::TryAgainLine) return;
    Release();
    Hold("Memos");
  };
  Prompts.Answers = {true};
  ASSERT_TRUE(StartUp());
  Prompts.WhileShown = nullptr;
  ASSERT_EQ(Prompts.Log, (std::vector<std::string>{kemu::testing::TryAgainLine,
                                                   std::string("error The task was not loaded. ") + TableInUseText}));
  TfrmOverviewUser& Panel = Main->OverviewUser();
  EXPECT_EQ(Panel.Own().WorkList().Ids(), Stored);
  EXPECT_EQ(Panel.lbWorkList()->count(), 2);
  Release();
  const int Row = RowOf(Own[2]);
  ASSERT_GE(Row, 0);
  ClickRow(Row);
  ASSERT_EQ(Main->Detail().Logic().TaskListId(), Own[2]);
  QTest::mouseClick(Panel.Button(0), Qt::LeftButton);
  const std::vector<std::int32_t> Added = {Own[1], Own[0], Own[2]};
  EXPECT_EQ(Panel.Own().WorkList().Ids(), Added);
  QTest::keyClick(Main.get(), Qt::Key_F5);
  EXPECT_EQ(Panel.Own().WorkList().Ids(), Added);
  EXPECT_EQ(Panel.lbWorkList()->count(), 3);
  EXPECT_EQ(Prompts.Log.size(), 2u) << ::testing::PrintToString(Prompts.Log);
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(StoredWorkList(), Added);
  EXPECT_TRUE(Other.Finishes());
}

// "Add new client" whose client lists are then refused: the box says that
// the client was added and asks for no step that would add it again; both
// lists are left not read, and the next new task reads them and offers it.
TEST_F(HeldListEdit, ANewClientWhoseListsWereRefusedIsOfferedByTheNextNewTask) {
  LogOn();
  const std::string Name = "Added beside a held list";
  Prompts.Texts = {Name};
  Main->OnClientStored = [this] { Hold("Clients"); };
  const std::vector<std::string> Shown = Boxes([this] { Main->Action("acClients")->trigger(); });
  Main->OnClientStored = nullptr;
  ASSERT_EQ(Shown.size(), 2u) << ::testing::PrintToString(Shown);
  EXPECT_TRUE(Shown.back().starts_with("warning The client was added.")) << Shown.back();
  std::string Words = Shown.back();
  std::transform(Words.begin(), Words.end(), Words.begin(), [](unsigned char C) { return std::tolower(C); });
  EXPECT_EQ(Words.find("again in a moment"), std::string::npos) << Shown.back();
  TfmComboBox& EditorClients = Main->Detail().fmCboClient();
  TfmComboBox& FilterClients = Main->OverviewAll().fmCboClient();
  EXPECT_FALSE(EditorClients.ListRead());
  EXPECT_FALSE(FilterClients.ListRead());
  Release();
  EXPECT_EQ(Value("SELECT COUNT(*) FROM Clients WHERE Client = '" + Name + "'"), "1");
  EXPECT_EQ(Boxes([this] { TypeANewTask("Made after the new client"); }), std::vector<std::string>{});
  EXPECT_GE(EditorClients.ComboBox()->findText(QString::fromStdString(Name)), 0);
  EXPECT_GE(FilterClients.ComboBox()->findText(QString::fromStdString(Name)), 0);
  EXPECT_TRUE(EditorClients.ListRead());
  EXPECT_TRUE(FilterClients.ListRead());
  Prompts.Answers = {false};
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Other.Finishes());
}

// An options OK refused (the settings' row held) changes no option: after
// Cancel the options in force are those of before, so a changed task is
// still asked about, and the close stores them.
TEST_F(HeldListEdit, AnOptionsOkThatIsRefusedChangesNothingAndCancelKeepsTheOptions) {
  LogOn();
  const TOptionsValues Before = Main->Logic().Choices().Options;
  ASSERT_FALSE(Before.AutoSave);
  bool StayedUp = false;
  const std::vector<std::string> Shown = Boxes([&] {
    InOptionsBox([&](TfrmOptions& Box) {
      Box.cbAutoSave()->setChecked(true);
      Box.cbLastSavedClient()->setChecked(!Before.LastSavedClient);
      Hold("Memos");
      Box.btOk()->click();
      StayedUp = Box.isVisible();
      Release();
      for (QPushButton* Button : Box.findChildren<QPushButton*>())
        if (Button->text() == "Cancel") Button->click();
    });
  });
  EXPECT_TRUE(StayedUp) << "a refused OK leaves the box up";
  EXPECT_EQ(Shown, std::vector<std::string>{std::string("error ") + OptionsNotSavedText + TableInUseText});
  EXPECT_EQ(Main->Logic().Choices().Options, Before);
  // Auto save not in force: a changed task is asked about before a view
  // switch leaves it.
  Main->Detail().tbSubject()->setFocus();
  QTest::keyClicks(Main->Detail().tbSubject(), " changed");
  ASSERT_TRUE(Main->Detail().Logic().DataModified());
  Prompts.Answers = {false};
  EXPECT_EQ(Boxes([this] { ShowAllView(); }), std::vector<std::string>{"confirm Save changes?"});
  EXPECT_TRUE(Main->close());
  TUserSetting& Setting = TUserSetting::Instance();
  Setting.Load(1, SettingId);
  EXPECT_EQ(OptionsFromSetting(Setting), Before);
  EXPECT_TRUE(Other.Finishes());
}

}  // namespace
