// The manager's windows offscreen on a demonstration database: the tabs in
// order with the query closed before a table opens, every page's name
// column, navigator sets and the read-only id of Labels; templates saved on
// scroll, focus loss and close; the progress window's timer; a missing file;
// the repair of a damaged copy. With KEMUMA_SHOTS set to a folder, every tab
// is also saved there as a PNG to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "gui/ScriptedPrompts.h"
#include "gui/data/DataGridView.h"
#include "gui/data/DataNavigator.h"
#include "gui/data/DataSetTableModel.h"
#include "gui/memo/MemoEditor.h"
#include "gui/memo/MemoTextEdit.h"
#include "manager/FormAbout.h"
#include "manager/FormCategory.h"
#include "manager/FormDbBatch.h"
#include "manager/FormMain.h"
#include "manager/FormUserList.h"
#include "manager/GridPanel.h"
#include "manager/ManagerPages.h"
#include "manager/RegIo.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"

namespace manager::testing {
namespace {

std::string CurrentField(TGridPanel& Panel) {
  const int Column = Panel.Grid()->currentIndex().column();
  const std::vector<std::string> Names = ShownFields(Panel);
  return Column < 0 || Column >= static_cast<int>(Names.size()) ? "" : Names[static_cast<std::size_t>(Column)];
}

class ManagerWindow : public ManagerWindowFixture {};

TEST_F(ManagerWindow, TabsInOrderEachPageWithItsNameColumnAndTheQueryClosedBeforeATableOpens) {
  Start();
  ASSERT_TRUE(Main->Connected());
  EXPECT_EQ(Main->windowTitle(), " KEMU Manager V1.10.09 ");
  QTabBar& Tabs = *Main->TabControl();
  ASSERT_EQ(Tabs.count(), PageCount);
  for (int I = 0; I < PageCount; ++I)
    EXPECT_EQ(Tabs.tabText(I).toStdString(), PageCaptions()[static_cast<std::size_t>(I)]);
  EXPECT_TRUE(Main->About()->isVisible());
  EXPECT_EQ(Main->About()->lblDbVersion()->text(), "V1.03.11");
  EXPECT_FALSE(Main->About()->btUpdateDbStructure()->isVisible());
  // The status bar: the hint, else the maker's line.
  EXPECT_EQ(Main->StatusText()->text(), "Tessik Works");
  for (const char* Tip : {"Compacts and repairs database", ""}) {
    QStatusTipEvent Hint(Tip);
    QCoreApplication::sendEvent(Main.get(), &Hint);
    EXPECT_EQ(Main->StatusText()->text(), *Tip ? Tip : "Tessik Works");
  }

  bool QueryOpenUnderTable = false;
  Main->Table().BeforeOpen = [&](qxl::TDataSet&) {
    QueryOpenUnderTable = QueryOpenUnderTable || Main->Query().Active() || Main->UserList()->Query().Active();
  };
  struct {
    int Tab;
    TGridPanel* Panel;
    std::string NameField;
    bool Insert;
  } Cases[] = {{piClients, Main->GridPanel(), "Client", true},
               {piUsers, Main->UserList()->Panel(), "Name", true},
               {piCategories, Main->Category()->Panel(), "Category", true},
               {piPriorities, Main->GridPanel(), "Priority", true},
               {piStates, Main->GridPanel(), "State", true},
               {piLabels, Main->GridPanel(), "Id", false}};
  const QString Shots = qEnvironmentVariable("KEMUMA_SHOTS");
  if (!Shots.isEmpty()) Main->grab().save(Shots + "/tab0-About.png");
  for (const auto& Case : Cases) {
    Tabs.setCurrentIndex(Case.Tab);
    SCOPED_TRACE(PageCaptions()[static_cast<std::size_t>(Case.Tab)]);
    const bool OnGrid = Case.Panel == Main->GridPanel();
    EXPECT_EQ(Main->GridPanel()->isVisible(), OnGrid);
    EXPECT_EQ(Main->plTabForm()->isVisible(), !OnGrid);
    const std::vector<std::string> Shown = ShownFields(*Case.Panel);
    ASSERT_FALSE(Shown.empty());
    EXPECT_NE(std::find(Shown.begin(), Shown.end(), Case.NameField), Shown.end());
    EXPECT_EQ(CurrentField(*Case.Panel), Case.NameField);
    for (const char* Hidden : {"Template_Id", "Setting_Id"})
      EXPECT_EQ(std::find(Shown.begin(), Shown.end(), Hidden), Shown.end()) << Hidden;
    if (Case.Tab != piLabels) {
      EXPECT_EQ(std::find(Shown.begin(), Shown.end(), "Id"), Shown.end());
    }
    gui::TDataNavigator& Navigator = *Case.Panel->Navigator();
    EXPECT_EQ(Navigator.Action(gui::TNavigateBtn::nbInsert)->isVisible(), Case.Insert);
    EXPECT_TRUE(Navigator.Action(gui::TNavigateBtn::nbPost)->isVisible());
    EXPECT_GT(Case.Panel->Model()->rowCount(), 0);
    if (!Shots.isEmpty()) Main->grab().save(Shots + QString("/tab%1-%2.png").arg(Case.Tab).arg(Tabs.tabText(Case.Tab)));
  }
  EXPECT_FALSE(QueryOpenUnderTable);
  // Labels: the id is read-only, the text is not.
  gui::TDataSetTableModel& Labels = *Main->GridPanel()->Model();
  EXPECT_FALSE(Labels.flags(Labels.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(Labels.flags(Labels.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
}

// The template text of a category: saved before the row changes, when the
// editor loses the focus and when the window closes.
TEST_F(ManagerWindow, TemplatesSavedOnScrollFocusLossAndClose) {
  Start();
  Main->TabControl()->setCurrentIndex(piCategories);
  TfrmCategory& Page = *Main->Category();
  qxl::TQXLTable& Table = Page.Table();
  gui::TMemoTextEdit& Text = *Page.Editor()->Editor();
  auto TemplateOf = [&](int RecNo) {
    Table.First();
    Table.MoveBy(RecNo);
    return Text.toPlainText().toStdString();
  };
  auto Type = [&](const char* Words) {
    Text.selectAll();
    Text.insertPlainText(Words);
  };
  // Scroll.
  Table.First();
  Type("saved by scrolling");
  Table.Next();
  EXPECT_EQ(TemplateOf(0), "saved by scrolling");
  // Focus loss.
  Type("saved by focus loss");
  QFocusEvent Out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(&Text, &Out);
  EXPECT_FALSE(Page.Editor()->TextModified());
  Page.Editor()->New();
  EXPECT_EQ(TemplateOf(0), "saved by focus loss");
  // Close.
  Table.Next();
  Type("saved at close");
  Main->close();
  Main.reset();
  Start();
  Main->TabControl()->setCurrentIndex(piCategories);
  TfrmCategory& Again = *Main->Category();
  Again.Table().First();
  Again.Table().Next();
  EXPECT_EQ(Again.Editor()->Editor()->toPlainText().toStdString(), "saved at close");
  EXPECT_TRUE(Prompts.Log.empty()) << Prompts.Log.front();
}

TEST_F(ManagerWindow, ClearPasswordButtonAsksWithTheUsersName) {
  Start();
  Main->TabControl()->setCurrentIndex(piUsers);
  TfrmUserList& Page = *Main->UserList();
  EXPECT_EQ(Page.spClearPwd()->text(), "Clear Password");
  const std::string Name = Page.Query().FieldByName("Name").AsString();
  Prompts.Answers = {false};
  Page.spClearPwd()->click();
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"confirm Clear password and settings for: \"" + Name + "\""}));
}

// A new client without a name breaks the column's NOT NULL: the engine's
// error in the standard box, the row still being inserted for the person to
// mend or cancel, and nothing stored.
TEST_F(ManagerWindow, AGridPostBreakingNotNullShowsTheBoxAndStoresNothing) {
  Start();
  Main->TabControl()->setCurrentIndex(piClients);
  TGridPanel& Panel = *Main->GridPanel();
  const std::vector<std::string> Before = ShownColumnTexts(Panel, "Client");
  Panel.Navigator()->Click(gui::TNavigateBtn::nbInsert);
  Panel.Navigator()->Click(gui::TNavigateBtn::nbPost);
  ASSERT_EQ(Prompts.Log.size(), 1u);
  EXPECT_EQ(Prompts.Log[0].rfind("error ", 0), 0u) << Prompts.Log[0];
  EXPECT_EQ(Main->Query().State(), qxl::dsInsert);
  Panel.Navigator()->Click(gui::TNavigateBtn::nbCancel);
  EXPECT_EQ(Main->Query().State(), qxl::dsBrowse);
  Panel.Navigator()->Click(gui::TNavigateBtn::nbRefresh);
  EXPECT_EQ(ShownColumnTexts(Panel, "Client"), Before);
  EXPECT_EQ(Column("SELECT Client FROM Clients", "Client").size(), Before.size());
  EXPECT_EQ(Prompts.Log.size(), 1u) << Prompts.Log.back();
}

TEST(ManagerWindowStart, MissingDatabaseFileShowsTheBoxAndEndsAtFirstActivation) {
  qxl::TQXLEngineScope Engine;
  TScratchDir Dir;
  gui::TScriptedPrompts Prompts;
  TfrmMain Main(Prompts, {Dir.File("none.qxl")}, Dir.File("bin"));
  EXPECT_FALSE(Main.Connected());
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"error Database file not found!\r\nID: 010100:0"}));
  EXPECT_EQ(Main.TabControl()->count(), 0);
  Main.FormActivate();  // ends the program; nothing else runs
  EXPECT_EQ(Main.About(), nullptr);
  TRegIo::InstanceRelease();
}

// Display disables the owner and, with a timeout, arms the timer, whose
// expiry reports and clears; the program itself never arms it.
TEST(DbBatch, DisplayProgressClearAndTheTimeout) {
  QWidget Owner;
  Owner.show();
  gui::TScriptedPrompts Prompts;
  gui::TExceptionGuard Guard([](std::exception_ptr) { ADD_FAILURE(); });
  TfrmDbBatch Batch(Owner, Prompts, Guard);
  EXPECT_TRUE(Batch.windowFlags() & Qt::Tool);
  EXPECT_EQ(Batch.TimeoutTimer().interval(), 15000);
  Batch.SetCaption("Import client records from \"c.txt\"");
  Batch.Display("Load file...", 0);
  EXPECT_FALSE(Owner.isEnabled());
  EXPECT_TRUE(Batch.isVisible());
  EXPECT_FALSE(Batch.TimeoutTimer().isActive());
  Batch.Progress("0: Acme");
  EXPECT_EQ(Batch.Label1()->text(), "0: Acme");
  Batch.Clear();
  EXPECT_TRUE(Owner.isEnabled());
  EXPECT_FALSE(Batch.isVisible());

  Batch.Display("waiting", 15000);
  EXPECT_TRUE(Batch.TimeoutTimer().isActive());
  Batch.ClearTimeoutTimer();
  EXPECT_FALSE(Batch.TimeoutTimer().isActive());
  // A short timeout may expire inside Display's own pass of the event loop;
  // either way the expiry is what the test waits for.
  Batch.Display("waiting", 1);
  QTRY_VERIFY_WITH_TIMEOUT(!Batch.isVisible(), 60000);
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"error Abbruch nach Zeitüberschreitung!"}));
  EXPECT_TRUE(Owner.isEnabled());
  int Resets = 0;
  Batch.OnReset = [&] { ++Resets; };
  Batch.Display("waiting", 0);
  Batch.btCancelClick();
  EXPECT_EQ(Resets, 1);
}

// A page of the file overwritten: the repair keeps the damaged file and the
// box shows the whole log with that file's name; the database opens again.
TEST_F(ManagerWindow, RepairOfADamagedCopyNamesTheKeptFile) {
  {
    std::fstream F(File, std::ios::in | std::ios::out | std::ios::binary);
    std::string Content((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
    // The last page carries rows of the last table filled; its data garbled.
    const std::size_t Last = Content.rfind("QXLP");
    ASSERT_NE(Last, std::string::npos);
    // Past the page's header of 40 bytes.
    for (std::size_t I = Last + 40; I < Last + 1024 && I < Content.size(); ++I)
      Content[I] = static_cast<char>(Content[I] ^ 0x5A);
    F.seekp(0);
    F.write(Content.data(), static_cast<std::streamsize>(Content.size()));
  }
  Start();
  ASSERT_TRUE(Main->Connected());
  Prompts.Answers = {true};
  Main->About()->btRepair()->click();
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[0], "confirm All database client applications closed?");
  EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
  EXPECT_NE(Prompts.Log[1].find(File + ".damaged"), std::string::npos) << Prompts.Log[1];
  EXPECT_TRUE(QFile::exists(QString::fromStdString(File + ".damaged")));
  EXPECT_TRUE(Main->Connected());
}

}  // namespace
}  // namespace manager::testing
