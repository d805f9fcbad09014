// What the person chose or typed beside another program (the headless
// driver) that takes a table at one step of the work in the main window,
// offscreen: the client lists read again after "Add new client" keep the
// client chosen, one click from a typed task asks one question when its save
// is refused, a refused first load leaves no editor to type into, and the
// options box says that a list was not read. What is stored is read from the
// file afterwards.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "gui/memo/MemoTextEdit.h"
#include "tests/user/HeldTableWindow.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/FormOptions.h"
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
  const std::string Added =
      std::string("error The client was added. The client lists were not read. ") + TableInUseText;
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

}  // namespace
