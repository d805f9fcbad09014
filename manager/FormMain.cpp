#include "manager/FormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <utility>

#include "Common/MsgUtils.h"
#include "Common/RepairNeed.h"
#include "gui/LoggingForm.h"
#include "gui/Prompts.h"
#include "manager/DebugWindow.h"
#include "manager/FormAbout.h"
#include "manager/FormCategory.h"
#include "manager/FormDbBatch.h"
#include "manager/FormUserList.h"
#include "manager/GridPanel.h"
#include "manager/MainLogic.h"
#include "manager/ManagerPages.h"
#include "manager/ManagerTables.h"
#include "manager/ManagerTexts.h"
#include "manager/RegIo.h"
#include "manager/RepairOffer.h"

namespace manager {

// The debug output window as the about page clears and shows it.
class TLoggingWindow : public TDebugWindow {
public:
  explicit TLoggingWindow(gui::TfrmLogging& Window) : FWindow(Window) {}
  void Clear() override { FWindow.Clear(); }
  void Show() override { FWindow.show(); }

private:
  gui::TfrmLogging& FWindow;
};

namespace {
constexpr int LogLevel = 5;
}

TfrmMain::TfrmMain(gui::TPrompts& Prompts, const std::vector<std::string>& Arguments, const std::string& ProgramDir)
    : FPrompts(Prompts),
      FGuard([this](std::exception_ptr Error) { ShowError(Error); }),
      FTabControl(new QTabBar),
      FStatusText(new QLabel),
      FplTabForm(new QWidget),
      FGridPanel(new TGridPanel(FGuard)) {
  setWindowTitle(QString::fromStdString(MainCaption()));
  // A panel of its own rather than the bar's passing message, which the bar
  // clears by itself.
  statusBar()->addWidget(FStatusText, 1);
  StatusBarHint({});
  auto* Central = new QWidget(this);
  auto* Layout = new QVBoxLayout(Central);
  Layout->addWidget(FTabControl);
  Layout->addWidget(FplTabForm, 1);
  Layout->addWidget(FGridPanel, 1);
  new QVBoxLayout(FplTabForm);
  FplTabForm->layout()->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(Central);
  resize(760, 540);

  // The progress and debug windows come after the main window, as the
  // program has always made them.
  FBatch = std::make_unique<TfrmDbBatch>(*this, Prompts, FGuard);
  FLogging = std::make_unique<gui::TfrmLogging>();
  FLoggingWindow = std::make_unique<TLoggingWindow>(*FLogging);

  FGuard.Run([] { TRegIo::Instance().CurrentUserLoad(); });
  FLogic = std::make_unique<TMainLogic>(FDb, FQxlTable, FQxlQuery);
  for (qxl::TDataSet* DataSet : {static_cast<qxl::TDataSet*>(&FQxlTable), static_cast<qxl::TDataSet*>(&FQxlQuery)}) {
    DataSet->AfterScroll = [this](qxl::TDataSet& Shown) { FGridPanel->ShowRecordHint(Shown); };
    DataSet->AfterPost = DataSet->AfterScroll;
    DataSet->BeforePost = [this](qxl::TDataSet&) { FGridPanel->BeforePost(); };
  }
  // A missing or unopenable file, or pages that cannot be made, are shown
  // with the database closed; the first activation ends the program.
  if (!FGuard.Run([&] { OpenDatabase(Arguments, ProgramDir); })) return;
  for (const std::string& Caption : PageCaptions()) FTabControl->addTab(QString::fromStdString(Caption));
  connect(FTabControl, &QTabBar::currentChanged, this, FGuard.Slot([this] { TabControlChange(); }));
}

TfrmMain::~TfrmMain() {
  DropPages();
  FGridPanel->Bind(nullptr);
  FQxlTable.AfterScroll = FQxlTable.AfterPost = nullptr;
  FQxlQuery.AfterScroll = FQxlQuery.AfterPost = nullptr;
  FQxlTable.BeforePost = FQxlQuery.BeforePost = nullptr;
  FGuard.Run([this] { FLogic->Shutdown(); });
}

void TfrmMain::OpenDatabase(const std::vector<std::string>& Arguments, const std::string& ProgramDir) {
  const std::string File = ResolveDatabaseFile(
      Arguments, ProgramDir, [](const std::string& Name) { return QFileInfo(QString::fromStdString(Name)).isFile(); });
  SetUpDatabase(FDb, File);
  // The tables' check and the pages' first reads are the start's first use
  // of the table list: a damaged list shows there, after the open.
  OpenOfferingRepair(FDb, FPrompts, [this](const std::string& Kept) {
    RequireManagerTables(FDb, Kept);
    try {
      CreatePages();
    } catch (...) {
      DropPages();
      throw;
    }
  });
}

void TfrmMain::DropPages() {
  // The error handler asks the pages that still exist.
  delete std::exchange(FfrmUserList, nullptr);
  delete std::exchange(FfrmCategory, nullptr);
  delete std::exchange(FfrmAbout, nullptr);
}

void TfrmMain::CreatePages() {
  FfrmAbout = new TfrmAbout(FDb, FPrompts, FGuard, *FLoggingWindow, *FBatch, FplTabForm);
  FfrmCategory = new TfrmCategory(FPrompts, FGuard, FplTabForm);
  FfrmUserList = new TfrmUserList(FPrompts, FGuard, FplTabForm);
  for (QWidget* Page :
       {static_cast<QWidget*>(FfrmAbout), static_cast<QWidget*>(FfrmCategory), static_cast<QWidget*>(FfrmUserList)}) {
    FplTabForm->layout()->addWidget(Page);
    Page->hide();
  }
}

void TfrmMain::ShowError(std::exception_ptr Error, const std::string& Then) {
  // Damage met after a page was set up (a row or a template read from a
  // damaged page) is said in the program's words; the repair itself is
  // offered where a page sets up, never from inside a grid's paint. A
  // start that failed has no About page to point to.
  const std::string Reason = gui::ExceptionMessage(Error);
  const bool PointToRepair = FfrmAbout && Connected() && kemu::NeedsRepair(Error);
  const std::string Text = PointToRepair ? NeedsRepairText(Reason) : Reason;
  FPrompts.Error(Then.empty() ? Text : Text + "\r\n\r\n" + Then);
  ErrorShown();
}

void TfrmMain::ErrorShown() {
  FGridPanel->ErrorShown();
  if (FfrmCategory) FfrmCategory->Panel()->ErrorShown();
  if (FfrmUserList) FfrmUserList->Panel()->ErrorShown();
}

void TfrmMain::FormActivate() {
  if (FbInitialized) return;
  FbInitialized = true;
  if (!Connected()) {
    QApplication::exit(1);
    return;
  }
  FGuard.Run([this] { TabControlChange(); });
  FLogging->setWindowTitle("Messages");
  FLogging->SetLogHidden(true);
  FLogging->Init(LogLevel, "");
  FLogging->move(frameGeometry().center() - FLogging->rect().center());
  kemu::TMsg::Info("Application %s V%s", {AppTitle, AppVersion}, 0);
}

void TfrmMain::ShowPage(QWidget* Page) {
  for (QWidget* Each :
       {static_cast<QWidget*>(FfrmAbout), static_cast<QWidget*>(FfrmCategory), static_cast<QWidget*>(FfrmUserList)})
    Each->setVisible(Each == Page);
}

TGridPanel* TfrmMain::PanelOfPage(std::int32_t Tab) const {
  if (Tab < 0 || Tab >= PageCount) return nullptr;
  if (Tab == piUsers) return FfrmUserList ? FfrmUserList->Panel() : nullptr;
  if (Tab == piCategories) return FfrmCategory ? FfrmCategory->Panel() : nullptr;
  return PageDef(Tab).Kind == TPageKind::Form ? nullptr : FGridPanel;
}

std::exception_ptr TfrmMain::PostShownPage() {
  TGridPanel* Panel = PanelOfPage(FShownTab);
  return Panel ? Panel->PostPending() : nullptr;
}

void TfrmMain::TabControlChange() {
  if (!Connected()) return;
  // The page's table closes as the next one sets up, which would drop a
  // cell being edited: it is posted first, and a refused value keeps its
  // page. The tab goes back to that page while it is posted, so that a
  // refusal's box stands over the tab of the grid it speaks of.
  const std::int32_t Wanted = FTabControl->currentIndex();
  if (FShownTab >= 0 && Wanted != FShownTab) {
    const QSignalBlocker Quiet(FTabControl);
    FTabControl->setCurrentIndex(FShownTab);
    if (const std::exception_ptr Refusal = PostShownPage()) std::rethrow_exception(Refusal);
    FTabControl->setCurrentIndex(Wanted);
  }
  FShownTab = FTabControl->currentIndex();
  std::exception_ptr Error;
  try {
    SetUpPageOrEmpty();
    return;
  } catch (...) {
    Error = std::current_exception();
  }
  // A page's first open of its table may be where the file is first seen
  // to need repair: the repair is offered then, and the page tried again.
  // Declined, the page stays empty: the question said why.
  if (!kemu::NeedsRepair(Error)) std::rethrow_exception(Error);
  if (FfrmAbout->Logic().OfferRepair(Error) && Connected()) SetUpPageOrEmpty();
}

void TfrmMain::SetUpPageOrEmpty() {
  try {
    SetUpPage();
  } catch (...) {
    ShowEmptyPage();
    throw;
  }
}

void TfrmMain::ShowEmptyPage() {
  // The page hid the page area before its open failed; an open that fails
  // must not leave the window without a page, nor the tab bar in its middle.
  FGridPanel->Bind(nullptr);
  const std::int32_t Index = FTabControl->currentIndex();
  const TPageDef& Page = PageDef(Index >= 0 && Index < PageCount ? Index : piAbout);
  if (Page.Kind != TPageKind::Form) {
    FplTabForm->hide();
    FGridPanel->SetNavigatorSet(Page.Navigator);
    FGridPanel->show();
    return;
  }
  ShowPage(Index == piUsers        ? static_cast<QWidget*>(FfrmUserList)
           : Index == piCategories ? static_cast<QWidget*>(FfrmCategory)
                                   : static_cast<QWidget*>(FfrmAbout));
  FGridPanel->hide();
  FplTabForm->show();
}

void TfrmMain::SetUpPage() {
  FplTabForm->hide();
  FGridPanel->Bind(nullptr);
  const std::int32_t Index = FTabControl->currentIndex();
  // The page forms' own datasets close as well, so that no query stays open
  // under the next page's table.
  FfrmCategory->Table().Close();
  FfrmUserList->Query().Close();
  const TPageDef& Page = FLogic->ChangePage(Index);
  switch (Index) {
    case piAbout: ShowPage(FfrmAbout); break;
    case piUsers:
      ShowPage(FfrmUserList);
      FfrmUserList->FormShow();
      break;
    case piCategories:
      ShowPage(FfrmCategory);
      FfrmCategory->FormShow();
      break;
    default: break;
  }
  if (Page.Kind == TPageKind::Form) {
    FGridPanel->hide();
    FplTabForm->show();
    return;
  }
  FGridPanel->SetNavigatorSet(Page.Navigator);
  FGridPanel->Bind(FLogic->GridDataSet());
  FGridPanel->show();
  FGridPanel->ApplyPage(Page);
}

void TfrmMain::FormCloseQuery() {
  if (FfrmCategory) FGuard.Run([this] { FfrmCategory->FormCloseQuery(); });
  FGuard.Run([] { TRegIo::Instance().CurrentUserSave(); });
}

void TfrmMain::StatusBarHint(const QString& Hint) { FStatusText->setText(Hint.isEmpty() ? QString(Maker) : Hint); }

bool TfrmMain::event(QEvent* Event) {
  if (Event->type() == QEvent::StatusTip) {
    FGuard.Run([&] { StatusBarHint(static_cast<QStatusTipEvent*>(Event)->tip()); });
    return true;
  }
  return QMainWindow::event(Event);
}

void TfrmMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!FbInitialized) FGuard.Post(this, [this] { FormActivate(); });
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  // A cell being edited is posted as the window goes; a refused value keeps
  // the window open with it, and the one box says how to go on.
  Event->ignore();
  FGuard.Run([&] {
    if (const std::exception_ptr Refusal = Connected() ? PostShownPage() : nullptr) {
      ShowError(Refusal, CloseKeptEditText);
      return;
    }
    FormCloseQuery();
    Event->accept();
  });
}

}  // namespace manager
