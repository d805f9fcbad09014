// The manager's grid pages typed into and clicked as a person does: a row
// added (or a label's text edited) and posted, and then every column the
// page hides stays hidden and every read-only column refuses what is typed,
// after that post and after a refresh; the status bar's record position
// after the post; the navigator's buttons on screen; a client name longer
// than its column; a name with characters the code page lacks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <regex>
#include <vector>

#include "Common/StoredText.h"
#include "engine/datasets/base/DataSet.h"
#include "engine/datasets/base/Field.h"
#include "gui/data/DataGridView.h"
#include "manager/FormCategory.h"
#include "manager/FormUserList.h"
#include "manager/ManagerPages.h"
#include "manager/ManagerTexts.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"

namespace manager::testing {
namespace {

class GridPageInput : public ManagerWindowFixture {
protected:
  struct TPageCase {
    int Tab;
    TGridPanel* Panel;
    std::string NameField;
  };

  std::vector<TPageCase> Cases() {
    return {{piClients, Main->GridPanel(), "Client"},
            {piUsers, Main->UserList()->Panel(), "Name"},
            {piCategories, Main->Category()->Panel(), "Category"},
            {piPriorities, Main->GridPanel(), "Priority"},
            {piStates, Main->GridPanel(), "State"},
            {piLabels, Main->GridPanel(), "Text"}};
  }

  // The navigator's button on screen that shows Button's action.
  static QToolButton* ButtonOf(TGridPanel& Panel, gui::TNavigateBtn Button) {
    for (QToolButton* Tool : Panel.Navigator()->findChildren<QToolButton*>())
      if (Tool->defaultAction() == Panel.Navigator()->Action(Button)) return Tool;
    return nullptr;
  }

  // The cell editor open on screen, nullptr when none is.
  static QLineEdit* OpenEditor(TGridPanel& Panel) {
    for (QLineEdit* Editor : Panel.Grid()->viewport()->findChildren<QLineEdit*>())
      if (Editor->isVisible()) return Editor;
    return nullptr;
  }

  static void Click(TGridPanel& Panel, gui::TNavigateBtn Button) {
    QToolButton* Tool = ButtonOf(Panel, Button);
    ASSERT_NE(Tool, nullptr);
    ASSERT_TRUE(Tool->isVisible());
    QTest::mouseClick(Tool, Qt::LeftButton);
  }

  // Key clicks with each character's text; a letter no key of the test's
  // keyboard map has comes as a key without a code, as an input method
  // sends it.
  static void TypeText(QWidget* Target, const QString& Text) {
    for (const QChar Character : Text) {
      if (Character.unicode() < 0x80)
        QTest::keyClick(Target, Character.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, Target, Qt::Key_unknown, QString(Character), Qt::NoModifier);
    }
  }

  // Makes the cell of FieldName in the current row current and types Text
  // and Return into the grid, as a person does.
  static void TypeInto(TGridPanel& Panel, const std::string& FieldName, const QString& Text) {
    gui::TDataGridView& Grid = *Panel.Grid();
    const int Column = ShownColumn(Panel, FieldName);
    ASSERT_GE(Column, 0) << FieldName;
    const int Row = std::max(Panel.Model()->CurrentRow(), 0);
    Grid.setCurrentIndex(Panel.Model()->index(Row, Column));
    // The first key opens the cell's editor, which takes the rest; where none
    // opens, the rest goes to the grid as well.
    QTest::keyClick(&Grid, Text[0].toLatin1());
    // Editors closed before wait for the event loop to be deleted: the open
    // one is the one on screen.
    QWidget* Target = &Grid;
    for (QLineEdit* Editor : Grid.viewport()->findChildren<QLineEdit*>())
      if (Editor->isVisible()) Target = Editor;
    TypeText(Target, Text.mid(1));
    QTest::keyClick(Target, Qt::Key_Return);
    // The delegate commits and closes the editor through the event queue.
    QCoreApplication::processEvents();
  }

  // The page's hidden fields are nowhere in the grid's header, and typing
  // into a read-only column changes nothing.
  void ExpectColumnsKept(TGridPanel& Panel, const TPageDef& Page) {
    const std::vector<std::string> Shown = ShownFields(Panel);
    QHeaderView& Header = *Panel.Grid()->horizontalHeader();
    std::vector<std::string> Titles;
    for (int I = 0; I < Header.count(); ++I)
      if (!Header.isSectionHidden(I))
        Titles.push_back(Panel.Model()->headerData(I, Qt::Horizontal).toString().toStdString());
    for (const std::string& Hidden : Page.HiddenFields) {
      EXPECT_EQ(std::find(Shown.begin(), Shown.end(), Hidden), Shown.end()) << Hidden;
      EXPECT_EQ(std::find(Titles.begin(), Titles.end(), Hidden), Titles.end()) << Hidden;
    }
    qxl::TDataSet& DataSet = *Panel.Model()->DataSet();
    for (const std::string& Fixed : Page.ReadOnlyFields) {
      const std::vector<std::string> Before = ShownColumnTexts(Panel, Fixed);
      TypeInto(Panel, Fixed, "777");
      EXPECT_EQ(DataSet.State(), qxl::dsBrowse) << Fixed;
      Click(Panel, gui::TNavigateBtn::nbRefresh);
      EXPECT_EQ(ShownColumnTexts(Panel, Fixed), Before) << Fixed;
    }
  }
};

TEST_F(GridPageInput, HiddenAndReadOnlyColumnsStaySoAfterAPostAndARefreshOnEveryPage) {
  Start();
  for (const TPageCase& Case : Cases()) {
    const TPageDef& Page = PageDef(Case.Tab);
    SCOPED_TRACE(Page.Caption);
    Main->TabControl()->setCurrentIndex(Case.Tab);
    TGridPanel& Panel = *Case.Panel;
    ExpectColumnsKept(Panel, Page);
    if (Page.Navigator == TNavigatorSet::A) {
      Click(Panel, gui::TNavigateBtn::nbInsert);
      TypeInto(Panel, Case.NameField, "Zed " + QString::fromStdString(Page.Caption));
    } else {
      TypeInto(Panel, Case.NameField, "Everything");
    }
    EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
    qxl::TDataSet& DataSet = *Panel.Model()->DataSet();
    ASSERT_EQ(DataSet.State(), qxl::dsBrowse);
    ExpectColumnsKept(Panel, Page);
    Click(Panel, gui::TNavigateBtn::nbRefresh);
    ExpectColumnsKept(Panel, Page);
    const std::string Typed = Page.Navigator == TNavigatorSet::A ? "Zed " + Page.Caption : "Everything";
    const std::vector<std::string> Names = ShownColumnTexts(Panel, Case.NameField);
    EXPECT_NE(std::find(Names.begin(), Names.end(), Typed), Names.end());
  }
  // What was typed into the read-only ids reached no row.
  EXPECT_EQ(Column("SELECT Id FROM AppTexts WHERE Id = 777", "Id").size(), 0u);
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
}

// After a post the hint names a record that exists: "Record n / m" with n
// from 1 to m and m the rows the grid lists.
TEST_F(GridPageInput, RecordHintAfterAPostNamesARecordThatExists) {
  Start();
  for (const TPageCase& Case : Cases()) {
    const TPageDef& Page = PageDef(Case.Tab);
    SCOPED_TRACE(Page.Caption);
    Main->TabControl()->setCurrentIndex(Case.Tab);
    TGridPanel& Panel = *Case.Panel;
    if (Page.Navigator == TNavigatorSet::A) {
      Click(Panel, gui::TNavigateBtn::nbInsert);
      TypeInto(Panel, Case.NameField, "Hint " + QString::fromStdString(Page.Caption));
    } else {
      TypeInto(Panel, Case.NameField, "Hinted");
    }
    const std::string Hint = Panel.Grid()->statusTip().toStdString();
    std::smatch Parts;
    ASSERT_TRUE(std::regex_match(Hint, Parts, std::regex("Record (-?\\d+) / (\\d+)"))) << Hint;
    gui::TDataSetTableModel& Model = *Panel.Model();
    while (Model.canFetchMore({})) Model.fetchMore({});
    const int No = std::stoi(Parts[1]), Count = std::stoi(Parts[2]);
    EXPECT_EQ(Count, Model.rowCount()) << Hint;
    EXPECT_GE(No, 1) << Hint;
    EXPECT_LE(No, Count) << Hint;
    EXPECT_EQ(No, Model.CurrentRow() + 1) << Hint;
  }
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
}

// Set B (Labels) has no insert: its button is not on screen; set A's is.
TEST_F(GridPageInput, TheNavigatorShowsExactlyTheButtonsOfThePagesSet) {
  Start();
  for (const TPageCase& Case : Cases()) {
    const TPageDef& Page = PageDef(Case.Tab);
    SCOPED_TRACE(Page.Caption);
    Main->TabControl()->setCurrentIndex(Case.Tab);
    for (std::size_t I = 0; I < gui::TDataNavigator::ButtonCount; ++I) {
      const auto Button = static_cast<gui::TNavigateBtn>(I);
      QToolButton* Tool = ButtonOf(*Case.Panel, Button);
      ASSERT_NE(Tool, nullptr);
      const bool Wanted = Button != gui::TNavigateBtn::nbInsert || Page.Navigator == TNavigatorSet::A;
      EXPECT_EQ(Tool->isVisible(), Wanted) << I;
    }
  }
}

// A name longer than the column holds: typing stops at the column's 80
// characters, and what fits is stored without a box.
TEST_F(GridPageInput, TypingAClientNameStopsAtTheColumnsSize) {
  Start();
  Main->TabControl()->setCurrentIndex(piClients);
  TGridPanel& Panel = *Main->GridPanel();
  Click(Panel, gui::TNavigateBtn::nbInsert);
  const QString Long = QString(45, 'a') + QString(45, 'b');
  TypeInto(Panel, "Client", Long);
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
  EXPECT_EQ(Main->Query().State(), qxl::dsBrowse);
  const std::vector<std::string> Stored = Column("SELECT Client FROM Clients WHERE Client LIKE 'aaa%'", "Client");
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Stored[0], Long.left(80).toStdString());
}

// A name with characters the code page lacks would be stored with '?': on
// every page the post is refused with the characters named, and so is
// leaving the record; nothing reaches the file (no settings or template row
// either), the typed text waits in the cell's editor, and once changed it
// posts.
TEST_F(GridPageInput, CharactersTheCodePageLacksAreNamedBeforeThePostAndTheTextStaysToBeChanged) {
  // The box runs the event queue while it is up, as a modal box does.
  Prompts.WhileShown = [](const std::string&) { QCoreApplication::processEvents(); };
  Start();
  const std::vector<std::string> Whats{"The client name", "The user name", "The category",
                                       "The priority",    "The state",     "The label text"};
  const std::vector<TPageCase> Pages = Cases();
  const std::size_t MemosBefore = Column("SELECT Id FROM Memos", "Id").size();
  for (std::size_t I = 0; I < Pages.size(); ++I) {
    const TPageCase& Case = Pages[I];
    const TPageDef& Page = PageDef(Case.Tab);
    SCOPED_TRACE(Page.Caption);
    Main->TabControl()->setCurrentIndex(Case.Tab);
    TGridPanel& Panel = *Case.Panel;
    qxl::TDataSet& DataSet = *Panel.Model()->DataSet();
    const std::size_t Memos = Column("SELECT Id FROM Memos", "Id").size();
    if (Page.Navigator == TNavigatorSet::A) Click(Panel, gui::TNavigateBtn::nbInsert);
    const QString Typed = QString::fromUtf8("Zed \u03A9\u03BA\u03A9 ") + QString::fromStdString(Page.Caption);
    TypeInto(Panel, Case.NameField, Typed);
    const std::string Refusal = "error " + kemu::UnstorableText(Whats[I], "\xCE\xA9 \xCE\xBA");
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{Refusal});
    EXPECT_NE(DataSet.State(), qxl::dsBrowse);
    // The box closed, the typed text is in the cell's editor again.
    QCoreApplication::processEvents();
    QLineEdit* Editor = OpenEditor(Panel);
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->text(), Typed);
    // The navigator's post, and leaving the record for another row, are
    // refused the same way.
    Click(Panel, gui::TNavigateBtn::nbPost);
    const int Row = Panel.Model()->CurrentRow();
    EXPECT_FALSE(Panel.Model()->MoveToRow(Row == 0 ? 1 : 0));
    EXPECT_EQ(Prompts.Log, (std::vector<std::string>{Refusal, Refusal, Refusal}));
    EXPECT_NE(DataSet.State(), qxl::dsBrowse);
    EXPECT_EQ(Panel.Model()->CurrentRow(), Row);
    // Refused before a settings or template row is made for the record.
    EXPECT_EQ(Column("SELECT Id FROM Memos", "Id").size(), Memos);
    QCoreApplication::processEvents();
    Editor = OpenEditor(Panel);
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->text(), Typed);
    Prompts.Log.clear();

    const QString Changed = "Zed Omega " + QString::fromStdString(Page.Caption);
    Editor->selectAll();
    TypeText(Editor, Changed);
    QTest::keyClick(Editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
    EXPECT_EQ(DataSet.State(), qxl::dsBrowse);
    const std::vector<std::string> Names = ShownColumnTexts(Panel, Case.NameField);
    EXPECT_NE(std::find(Names.begin(), Names.end(), Changed.toStdString()), Names.end());
    for (const std::string& Name : Names) EXPECT_EQ(Name.find('?'), std::string::npos) << Name;
  }
  // The two posts that went through made a settings and a template row.
  EXPECT_EQ(Column("SELECT Id FROM Memos", "Id").size(), MemosBefore + 2);
  for (const char* Sql :
       {"SELECT Client AS T FROM Clients", "SELECT Name AS T FROM Users", "SELECT Category AS T FROM Categories",
        "SELECT Priority AS T FROM Priorities", "SELECT State AS T FROM States", "SELECT Text AS T FROM AppTexts"})
    for (const std::string& Text : Column(Sql, "T")) EXPECT_EQ(Text.find("Zed ?"), std::string::npos) << Sql;
}

// A number the column cannot hold (a client's BYTE rank, a priority's
// INTEGER rank) left by a key that moves to another row, by a click on one
// or on another column of the row, or by the navigator's post: told once,
// and the row, the editor and what was typed stay; nothing reaches the
// file. Escape gives the edit up.
TEST_F(GridPageInput, ARefusedNumberLeftForAnotherRowKeepsTheRowAndTheTypedText) {
  Start();
  const struct {
    int Tab;
    const char* Table;
    const char* NameField;
    QString Typed;
  } Pages[] = {{piClients, "Clients", "Client", "300"}, {piPriorities, "Priorities", "Priority", "9999999999"}};
  for (const auto& Page : Pages) {
    SCOPED_TRACE(Page.Table);
    Main->TabControl()->setCurrentIndex(Page.Tab);
    TGridPanel& Panel = *Main->GridPanel();
    gui::TDataGridView& Grid = *Panel.Grid();
    gui::TDataSetTableModel& Model = *Panel.Model();
    const std::vector<std::string> Stored = Column(std::string("SELECT Extension FROM ") + Page.Table, "Extension");
    const std::function<void(QLineEdit&)> Ways[] = {
        [](QLineEdit& Editor) { QTest::keyClick(&Editor, Qt::Key_Down); },
        [](QLineEdit& Editor) { QTest::keyClick(&Editor, Qt::Key_Up); },
        [](QLineEdit& Editor) { QTest::keyClick(&Editor, Qt::Key_PageDown); },
        [&](QLineEdit&) {
          QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {},
                            Grid.visualRect(Model.index(0, ShownColumn(Panel, "Extension"))).center());
        },
        // Another column of the same row, and the navigator's post.
        [&](QLineEdit&) {
          QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {},
                            Grid.visualRect(Model.index(1, ShownColumn(Panel, Page.NameField))).center());
        },
        [&](QLineEdit&) { Click(Panel, gui::TNavigateBtn::nbPost); }};
    int Way = 0;
    for (const auto& Leave : Ways) {
      SCOPED_TRACE(Way++);
      Prompts.Log.clear();
      const int Row = 1;
      Grid.setFocus();
      Grid.setCurrentIndex(Model.index(Row, ShownColumn(Panel, "Extension")));
      ASSERT_EQ(Model.CurrentRow(), Row);
      QTest::keyClick(&Grid, Page.Typed[0].toLatin1());
      QLineEdit* Editor = OpenEditor(Panel);
      ASSERT_NE(Editor, nullptr);
      TypeText(Editor, Page.Typed.mid(1));
      Leave(*Editor);
      QCoreApplication::processEvents();
      ASSERT_EQ(Prompts.Log.size(), 1u) << "told once";
      EXPECT_EQ(Prompts.Log[0].rfind("error ", 0), 0u) << Prompts.Log[0];
      EXPECT_EQ(Model.CurrentRow(), Row);
      EXPECT_EQ(Grid.currentIndex().row(), Row);
      Editor = OpenEditor(Panel);
      ASSERT_NE(Editor, nullptr);
      EXPECT_EQ(Editor->text(), Page.Typed);
      QTest::keyClick(Editor, Qt::Key_Escape);
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_EQ(Model.DataSet()->State(), qxl::dsBrowse);
      EXPECT_EQ(Column(std::string("SELECT Extension FROM ") + Page.Table, "Extension"), Stored);
    }
  }
}

// A cell being edited when the person turns to another tab page or closes
// the window: a value the field takes is posted, as leaving the row posts
// it; one it refuses (a number the column cannot hold, characters the code
// page lacks) is told once, and the page (or the window) stays with the
// editor and what was typed, nothing stored.
TEST_F(GridPageInput, AnEditLeftOpenIsPostedOrKeptWhenTheTabPageChangesOrTheWindowCloses) {
  // The tab shown while each box is up: the grid's own, which the box speaks of.
  std::vector<int> TabsAtBox;
  Prompts.WhileShown = [this, &TabsAtBox](const std::string&) {
    TabsAtBox.push_back(Main->TabControl()->currentIndex());
    QCoreApplication::processEvents();
  };
  Start();
  enum TWay { Tab, Close };
  const struct {
    int Page;
    const char* Table;
    TWay Way;
    const char* Field;
    QString Typed;
    bool Refused;
  } Cases[] = {
      {piClients, "Clients", Tab, "Client", "Zed typed then tab", false},
      {piClients, "Clients", Tab, "Extension", "300", true},
      {piClients, "Clients", Tab, "Client", QString::fromUtf8("Zed \u03A9 then tab"), true},
      // The page forms' grids as well.
      {piCategories, "Categories", Tab, "Category", "Zed category then tab", false},
      {piUsers, "Users", Tab, "Name", QString::fromUtf8("Zed \u03A9 user then tab"), true},
      {piClients, "Clients", Close, "Extension", "300", true},
      {piClients, "Clients", Close, "Client", QString::fromUtf8("Zed \u03A9 then close"), true},
      // Last: the window goes.
      {piClients, "Clients", Close, "Client", "Zed typed then close", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Typed.toStdString());
    Main->TabControl()->setCurrentIndex(Case.Page);
    TGridPanel& Panel = Case.Page == piCategories ? *Main->Category()->Panel()
                        : Case.Page == piUsers    ? *Main->UserList()->Panel()
                                                  : *Main->GridPanel();
    gui::TDataGridView& Grid = *Panel.Grid();
    gui::TDataSetTableModel& Model = *Panel.Model();
    const std::string Sql = std::string("SELECT ") + Case.Field + " FROM " + Case.Table + " ORDER BY Id";
    const std::vector<std::string> Before = Column(Sql, Case.Field);
    Prompts.Log.clear();
    TabsAtBox.clear();
    const int Row = 1;
    Grid.setFocus();
    Grid.setCurrentIndex(Model.index(Row, ShownColumn(Panel, Case.Field)));
    QTest::keyClick(&Grid, Case.Typed[0].toLatin1());
    QLineEdit* Editor = OpenEditor(Panel);
    ASSERT_NE(Editor, nullptr);
    TypeText(Editor, Case.Typed.mid(1));
    bool Closed = false;
    if (Case.Way == Tab)
      Main->TabControl()->setCurrentIndex(piPriorities);
    else
      Closed = Main->close();
    QCoreApplication::processEvents();
    if (!Case.Refused) {
      EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
      EXPECT_EQ(Main->TabControl()->currentIndex(), Case.Way == Tab ? piPriorities : Case.Page);
      EXPECT_EQ(Closed, Case.Way == Close);
      const std::vector<std::string> Stored = Column(Sql, Case.Field);
      EXPECT_NE(std::find(Stored.begin(), Stored.end(), Case.Typed.toStdString()), Stored.end()) << "posted";
      continue;
    }
    ASSERT_EQ(Prompts.Log.size(), 1u) << "told once";
    EXPECT_EQ(Prompts.Log[0].rfind("error ", 0), 0u) << Prompts.Log[0];
    EXPECT_EQ(TabsAtBox, std::vector<int>{Case.Page});
    EXPECT_EQ(Main->TabControl()->currentIndex(), Case.Page);
    EXPECT_FALSE(Closed);
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Model.CurrentRow(), Row);
    Editor = OpenEditor(Panel);
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->text(), Case.Typed);
    QTest::keyClick(Editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Model.DataSet()->State(), qxl::dsBrowse);
    EXPECT_EQ(Column(Sql, Case.Field), Before);
  }
}

// As on a desktop, each box takes the activation from the window while it is
// up, and the window gets it back once the box is closed.
class GridRefusalBoxes : public GridPageInput {
protected:
  static void Activate(QWidget& Window) {
    Window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
  void BoxesActivate() {
    Elsewhere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Elsewhere));
    Activate(*Main);
    Prompts.WhileShown = [this](const std::string&) {
      Activate(Elsewhere);
      QMetaObject::invokeMethod(
          Main.get(), [this] { Main->activateWindow(); }, Qt::QueuedConnection);
    };
  }

  QDialog Elsewhere;
};

// A number the column cannot hold (a client's BYTE rank, a priority's and a
// category's INTEGER rank), left by a key, a click on another column, a
// turn to another tab page, the window's close or the navigator's post:
// told once, in one box, which for
// the close says how to go on; the editor keeps what was typed and the text
// cursor, Escape gives it up, nothing is stored, and the window then closes.
TEST_F(GridRefusalBoxes, ARefusedNumberIsToldOnceWhateverLeavesTheGridAndEscapeGivesItUp) {
  Start();
  BoxesActivate();
  // The post comes last: the window's close follows it.
  enum TWay { Down, OtherColumn, Tab, Close, Post };
  const struct {
    int Page;
    const char* Table;
    const char* NameField;
    QString Typed;
  } Pages[] = {{piClients, "Clients", "Client", "300"},
               {piPriorities, "Priorities", "Priority", "99999999999"},
               {piCategories, "Categories", "Category", "99999999999"}};
  for (const TWay Way : {Down, OtherColumn, Tab, Close, Post}) {
    for (const auto& Page : Pages) {
      SCOPED_TRACE(std::string(Page.Table) + " way " + std::to_string(Way));
      Main->TabControl()->setCurrentIndex(Page.Page);
      TGridPanel& Panel = Page.Page == piCategories ? *Main->Category()->Panel() : *Main->GridPanel();
      gui::TDataGridView& Grid = *Panel.Grid();
      gui::TDataSetTableModel& Model = *Panel.Model();
      const std::string Sql = std::string("SELECT Extension FROM ") + Page.Table + " ORDER BY Id";
      const std::vector<std::string> Before = Column(Sql, "Extension");
      Prompts.Log.clear();
      const int Row = 1;
      Grid.setFocus();
      Grid.setCurrentIndex(Model.index(Row, ShownColumn(Panel, "Extension")));
      QTest::keyClick(&Grid, Page.Typed[0].toLatin1());
      QLineEdit* Editor = OpenEditor(Panel);
      ASSERT_NE(Editor, nullptr);
      TypeText(Editor, Page.Typed.mid(1));
      bool Closed = false;
      if (Way == Down) QTest::keyClick(Editor, Qt::Key_Down);
      if (Way == OtherColumn)
        QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {},
                          Grid.visualRect(Model.index(Row, ShownColumn(Panel, Page.NameField))).center());
      if (Way == Tab) Main->TabControl()->setCurrentIndex(piUsers);
      if (Way == Close) Closed = Main->close();
      if (Way == Post) Click(Panel, gui::TNavigateBtn::nbPost);
      QCoreApplication::processEvents();
      EXPECT_TRUE(QTest::qWaitForWindowActive(Main.get()));
      const std::string Refusal =
          "error Value " + Page.Typed.toStdString() + " does not fit field 'Extension' - Native error: 30526";
      EXPECT_EQ(Prompts.Log,
                std::vector<std::string>{Way == Close ? Refusal + "\r\n\r\n" + CloseKeptEditText : Refusal});
      EXPECT_FALSE(Closed);
      EXPECT_EQ(Main->TabControl()->currentIndex(), Page.Page);
      EXPECT_EQ(Model.CurrentRow(), Row);
      Editor = OpenEditor(Panel);
      ASSERT_NE(Editor, nullptr);
      EXPECT_EQ(Editor->text(), Page.Typed);
      EXPECT_EQ(QApplication::focusWidget(), Editor) << "the text cursor stays in the cell";
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_EQ(Model.DataSet()->State(), qxl::dsBrowse);
      EXPECT_EQ(OpenEditor(Panel), nullptr);
      EXPECT_EQ(Column(Sql, "Extension"), Before);
      EXPECT_EQ(Prompts.Log.size(), 1u) << "Escape says nothing";
    }
  }
  // The last way was the navigator's post: given up, the window closes.
  Prompts.Log.clear();
  EXPECT_TRUE(Main->close());
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
}

}  // namespace
}  // namespace manager::testing
