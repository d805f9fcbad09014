/*
 * Builds the main window's widgets and named actions and binds them to TMainLogic, which gets back
 * the calls of TMainView and TRecordListView. The constructor has to make things in a fixed order:
 * the detail form, then the record list logic that uses the detail's logic, then the left and
 * right panels, and only then TMainLogic, which takes the views' logics and lookup frames. Every
 * action's handler and Qt signal is wrapped by FGuard, which hands exceptions to
 * FMain->HandleException. The registry singleton is loaded in the constructor, written by
 * SaveWindow and released in the destructor. The splitter stays hidden until StartUp succeeds.
 */
#include "user/forms/FormMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/TaskSchema.h"
#include "gui/PrintTarget.h"
#include "gui/TaskSheet.h"
#include "gui/settings/WindowPlacement.h"
#include "user/forms/FormAbout.h"
#include "user/forms/FormLogin.h"
#include "user/forms/FormOptions.h"
#include "user/forms/FormPwd.h"
#include "user/forms/WheelRedirect.h"
#include "user/printing/DbGridReportPrinter.h"
#include "user/printing/DetailSheet.h"
#include "user/settings/RegIo.h"
#include "user/texts/AppTextCaptions.h"

namespace kemu {

namespace {

// The left panel's width before any stored width applies: the splitter's first size in CreateRight
// and the last argument to gui::FitPanelWidth in the constructor.
constexpr int LeftPanelWidth = 340;
// What a stored left panel width leaves at least for the task editor.
constexpr int RightPanelMinWidth = 200;

// Splits a "Caption|Status" hint at the first '|': "Report|Report current record list to printer"
// gives the tool tip "Report" and that status text. A hint with no '|' gets an empty status tip.
void SetHint(QAction* A, const QString& Hint) {
  A->setToolTip(Hint.section('|', 0, 0));
  A->setStatusTip(Hint.section('|', 1));
}

}  // namespace

TfrmMain::TfrmMain(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, QWidget* Parent)
    : QMainWindow(Parent),
      FPrompts(Prompts),
      FGuard([this](std::exception_ptr E) { FMain->HandleException(E); }),
      FDb(Db) {
  setWindowTitle("KEMU");
  // Made without a parent; CreateRight later places it in the right panel. It must exist before
  // FListLogic, which takes its logic.
  FDetail = new TfrmDetail(Prompts, FWait, FGuard);
  FListLogic = std::make_unique<TRecordListLogic>(TaskDatabaseName, FDetail->Logic(), Prompts, FWait, *this);
  // CreateLeft must run first: it makes FLeft and the views, and CreateRight puts FLeft into the
  // splitter.
  CreateLeft();
  CreateRight();
  // TMainLogic is made only now, because it takes the views' logics and the combo frames of the
  // detail and the filter view.
  FMain = std::make_unique<TMainLogic>(TMainParts{Db, *FListLogic, FOvUser->Own(), FOvNew->Logic(), FOvAll->All(),
                                                  FDetail->fmCboClient(), FOvAll->fmCboClient(), Prompts},
                                       *this, FChoicesStore);
  // The detail's five lookups followed by every frame of the filter view, so the logic can reload
  // all of them together.
  std::vector<TLookupView*> Lookups = {&FDetail->fmCboClient(), &FDetail->Parts().Category, &FDetail->Parts().Priority,
                                       &FDetail->fmCboResponsible(), &FDetail->Parts().State};
  for (TfmComboBox* Frame : FOvAll->LookupFrames()) Lookups.push_back(Frame);
  FMain->SetLookups(std::move(Lookups));
  auto* Wheel = new TWheelRedirect(FGuard, this);
  // The redirect is parented to the window. Wheel steps it routes to the work list move that
  // list's selection through WheelStep.
  Wheel->SetList(FOvUser->lbWorkList(), [this](int Delta) { FOvUser->WheelStep(Delta); });
  // When a tool tip or status hint clears the bar's message, the list's own hint is shown again,
  // so the bar never stays empty.
  connect(statusBar(), &QStatusBar::messageChanged, this, FGuard.Slot([this](const QString& Text) {
    if (Text.isEmpty()) StatusBarHint();
  }));
  // The person coming back from another program, not from one of this
  // program's own boxes, may find other users' changes.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, FGuard.Slot([this](Qt::ApplicationState State) {
    if (State == Qt::ApplicationActive) FMain->Activated();
  }));
  // The views and the editor show only for a logged-on user.
  FSplit->hide();
  TRegIo& Reg = TRegIo::Instance();
  Reg.CurrentUserLoad();
  Reg.WindowSizeLoad(*this);
  // The stored width is fitted to the present window width, keeping FLeft's minimum (300, set in
  // CreateRight) and at least RightPanelMinWidth for the editor. This runs after WindowSizeLoad,
  // so width() is the restored window width.
  const int Left =
      gui::FitPanelWidth(Reg.LeftPanelWidth(), width(), FLeft->minimumWidth(), RightPanelMinWidth, LeftPanelWidth);
  // The right panel gets the rest. For example, a 1100 pixel window with Left 340 gives sizes 340
  // and 760.
  FSplit->setSizes({Left, width() - Left});
}

TfrmMain::~TfrmMain() {
  // The views go before the list they host, the list before the database.
  FList->setParent(nullptr);
  delete FOvUser;
  delete FOvNew;
  delete FOvAll;
  delete FList;
  // Nulled so that ShowSelection and RebuildRequested, which test FList, do nothing if they are
  // called while the remaining members are torn down.
  FList = nullptr;
  // Pairs with the TRegIo::Instance() uses in the constructor, SaveWindow and LoginBox.
  TRegIo::InstanceRelease();
}

// Each action is parented to the window and added to it, so its shortcut works through the window
// even when no tool bar shows it (acUpdateList's F5). It is stored under Name for Action(); a
// repeated name replaces the earlier map entry. An empty hint leaves the tips unset.
QAction* TfrmMain::AddAction(const char* Name, const QString& Caption, const QString& Hint, const QKeySequence& Key,
                             std::function<void()> Handler) {
  auto* A = new QAction(Caption, this);
  A->setObjectName(Name);
  if (!Hint.isEmpty()) SetHint(A, Hint);
  if (!Key.isEmpty()) A->setShortcut(Key);
  A->setShortcutContext(Qt::WindowShortcut);
  connect(A, &QAction::triggered, this, FGuard.Slot(std::move(Handler)));
  addAction(A);
  FActions[Name] = A;
  return A;
}

// Gives nullptr for a name that was never added. ViewShown, SetViewCaption and AssignCaptions use
// the result directly, so they rely on the names made in CreateLeft and CreateRight.
QAction* TfrmMain::Action(const char* Name) const {
  const auto It = FActions.find(Name);
  return It == FActions.end() ? nullptr : It->second;
}

void TfrmMain::CreateLeft() {
  FLeft = new QWidget;
  FLeft->setObjectName("plLeft");
  auto* Bar = new QToolBar(FLeft);
  Bar->setObjectName("tbViews");
  Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FLeftBar = Bar;
  FViewGroup = new QActionGroup(this);
  // The order here, Own, Unassigned, All, has to match the order of FViews->addWidget below and
  // the Names array in ViewShown. Both index by static_cast<int>(TViewKind).
  const std::tuple<const char*, const char*, const char*, TViewKind> Views[] = {
      {"acTaskAssigned", "Name", "User items|List user assigned items", TViewKind::Own},
      {"acTaskNotAssigned", " New", "Unassigned  Items|Lists all unassigned items", TViewKind::Unassigned},
      {"acTaskFilter", "All", "All items|Lists all items", TViewKind::All}};
  for (const auto& [Name, Caption, Hint, Kind] : Views) {
    // The init-capture copies the structured binding Kind into the lambda. Each action is
    // checkable and joins FViewGroup, so at most one view button shows as checked.
    QAction* A = AddAction(Name, Caption, Hint, {}, [this, Kind = Kind] { ShowView(Kind); });
    A->setCheckable(true);
    FViewGroup->addAction(A);
    Bar->addAction(A);
  }
  Bar->addSeparator();
  Bar->addAction(AddAction("acPrintReport", "Report", "Report|Report current record list to printer", {}, [this] {
    // Prints only when Choose returns a target; otherwise the click does nothing.
    if (auto Target = gui::TPrintTarget::Choose(this)) PrintReport(Target->Printer());
  }));
  FViews = new QStackedWidget(FLeft);
  FViews->setObjectName("plTabSheet");
  // The record list has no parent here. Each view's BeforeDisplay moves it into that view's record
  // panel.
  FList = new TfrmRecordList(*FListLogic, FGuard);
  FOvUser = new TfrmOverviewUser(*FListLogic, *FList, FGuard, FViews);
  FOvNew = new TfrmOverview(*FListLogic, *FList, FGuard, FViews);
  // The base TfrmOverview gives its record panel no layout in the view. The user view and the
  // filter view lay themselves out, so only the unassigned view gets one here.
  auto* NewLayout = new QVBoxLayout(FOvNew);
  NewLayout->setContentsMargins(0, 0, 0, 0);
  NewLayout->addWidget(FOvNew->plRecordList());
  FOvAll = new TfrmOverviewAll(*FListLogic, *FList, FGuard, FViews);
  for (QWidget* V : {static_cast<QWidget*>(FOvUser), static_cast<QWidget*>(FOvNew), static_cast<QWidget*>(FOvAll)})
    FViews->addWidget(V);
  auto* Layout = new QVBoxLayout(FLeft);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Bar);
  Layout->addWidget(FViews, 1);
}

void TfrmMain::CreateRight() {
  auto* Right = new QWidget;
  Right->setObjectName("plRight");
  auto* Bar = new QToolBar(Right);
  Bar->setObjectName("tbDetail");
  Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  Bar->addAction(AddAction("acDataNew", "New", "New|Create new record (Ctrl+N)", QKeySequence("Ctrl+N"),
                           [this] { FMain->DataNew(); }));
  Bar->addAction(
      AddAction("acDataReload", "Reload", "Reload|Reload record form database", {}, [this] { FMain->DataReload(); }));
  Bar->addAction(AddAction("acDataSave", "Save", "Save|Save new or changed record (Ctrl+S)", QKeySequence("Ctrl+S"),
                           [this] { FMain->DataSave(); }));
  Bar->addAction(
      AddAction("acDataDelete", "Delete", "Delete|Delete active record", {}, [this] { FMain->DataDelete(); }));
  Bar->addSeparator();
  // Cut, copy and paste go to whichever widget has the focus, through EditAction.
  Bar->addAction(AddAction("acEditCut", "Cu&t", "", QKeySequence("Ctrl+X"), [this] { EditAction("cut"); }));
  Bar->addAction(AddAction("acEditCopy", "&Copy", "", QKeySequence("Ctrl+C"), [this] { EditAction("copy"); }));
  Bar->addAction(AddAction("acEditPaste", "&Paste", "", QKeySequence("Ctrl+V"), [this] { EditAction("paste"); }));
  Bar->addSeparator();
  Bar->addAction(AddAction("acPrint", "Print", "Print|Print active record", {}, [this] {
    if (auto Target = gui::TPrintTarget::Choose(this)) PrintTask(*Target);
  }));
  // Not on any tool bar: it is reached only by F5, which works because AddAction adds it to the
  // window.
  AddAction("acUpdateList", "Update", "", QKeySequence("F5"), [this] { FMain->UpdateList(); });
  Bar->addWidget(CreateOptionsButton(*Bar));
  // The detail form made in the constructor gets its parent only here.
  FDetail->setParent(Right);
  auto* Layout = new QVBoxLayout(Right);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Bar);
  Layout->addWidget(FDetail, 1);

  // FLeft is index 0 and the right panel is index 1. The stretch factor on index 1 gives any
  // window growth to the editor, and non-collapsible panes keep both sides visible.
  FSplit = new QSplitter(Qt::Horizontal, this);
  FSplit->addWidget(FLeft);
  FSplit->addWidget(Right);
  FSplit->setChildrenCollapsible(false);
  FLeft->setMinimumWidth(300);
  FSplit->setStretchFactor(1, 1);
  // These starting sizes and the resize below are replaced in the constructor once the registry's
  // window size and left width are loaded.
  FSplit->setSizes({LeftPanelWidth, 700});
  setCentralWidget(FSplit);
  resize(1100, 700);
}

QToolButton* TfrmMain::CreateOptionsButton(QToolBar& Bar) {
  auto* Menu = new QMenu(this);
  // The new client's text is the filter view's client caption, which AssignCaptions may have
  // replaced.
  Menu->addAction(AddAction("acClients", "Add new client...", "", {},
                            [this] { FMain->AddClient(FOvAll->Label("lblClient")->text().toStdString()); }));
  Menu->addSeparator();
  Menu->addAction(AddAction("acOptions", "Options...", "", {}, [this] { Options(); }));
  Menu->addSeparator();
  Menu->addAction(AddAction("acSetPwd", "Change password...", "", {}, [this] {
    TfrmPwd Box(FPrompts, FGuard, this);
    // The password box works on the logged-on user taken from the logic.
    Box.SetUserId(FMain->User().UserId);
    Box.exec();
  }));
  Menu->addSeparator();
  Menu->addAction(AddAction("acAbout", "About...", "", {}, [this] {
    TfrmAbout Box({}, this);
    Box.exec();
  }));
  auto* OptionsButton = new QToolButton(&Bar);
  OptionsButton->setObjectName("tbbOptions");
  OptionsButton->setText("Options");
  OptionsButton->setMenu(Menu);
  OptionsButton->setPopupMode(QToolButton::InstantPopup);
  // A tool bar's button, as the others are: the keys never open its menu.
  OptionsButton->setFocusPolicy(Qt::NoFocus);
  return OptionsButton;
}

// Called after the window is shown. The splitter, hidden in the constructor, appears only when the
// logic's StartUp succeeds; a false result, or false as the guard's answer, means the program is
// to end.
bool TfrmMain::StartUp() {
  return FGuard.Answer(
      [this] {
        if (!FMain->StartUp()) return false;
        // The stored word wrap choice is applied before the editor becomes visible.
        FDetail->Editor().SetWordWrap(FMain->Choices().WordWrap);
        FSplit->show();
        return true;
      },
      false);
}

std::optional<TLoginAnswer> TfrmMain::AskLogin() {
  // The Login hook replaces the real box when it is set. After a successful login the own view's
  // button takes the user's name as its caption and is resized by SetViewCaption.
  std::optional<TLoginAnswer> Answer = Login ? Login() : LoginBox();
  if (Answer) SetViewCaption("acTaskAssigned", QString::fromStdString(Answer->UserName));
  return Answer;
}

void TfrmMain::ViewShown(TViewKind Kind) {
  const char* Names[] = {"acTaskAssigned", "acTaskNotAssigned", "acTaskFilter"};
  // Kind's value indexes Names and the stacked widget alike. Checking the action through its
  // exclusive group unchecks the previous view's button.
  Action(Names[static_cast<int>(Kind)])->setChecked(true);
  FViews->setCurrentIndex(static_cast<int>(Kind));
  StatusBarHint();
}

// Word wrap is read back from the editor, so a change the person made while working is kept.
void TfrmMain::CollectClose(TUserChoices& Choices) { Choices.WordWrap = FDetail->Editor().WordWrap(); }

void TfrmMain::SaveWindow() {
  TRegIo& Reg = TRegIo::Instance();
  Reg.WindowSizeSave(*this);
  // The left panel's width now is what the constructor fits back in on the next start.
  Reg.SetLeftPanelWidth(FLeft->width());
  Reg.CurrentUserSave();
}

void TfrmMain::ShowSelection(bool Shown) {
  if (FList) FList->ShowSelection(Shown);
}

void TfrmMain::RebuildRequested() {
  if (FList) FList->RebuildRequested();
}

std::optional<TLoginAnswer> TfrmMain::LoginBox() {
  TfrmLogin Box(TRegIo::Instance(), FPrompts, FGuard, {}, this);
  // Closing or cancelling the box gives no answer. On OK the box's chosen user and setting ids go
  // to the logic.
  if (Box.exec() != QDialog::Accepted) return std::nullopt;
  return TLoginAnswer{Box.UserId(), Box.UserName(), Box.SettingId()};
}

void TfrmMain::ShowView(TViewKind Kind) {
  // The logic shows the view and reports back through ViewShown. The hint is refreshed because the
  // list's position text depends on the view shown.
  FMain->ShowView(Kind);
  StatusBarHint();
}

void TfrmMain::AssignCaptions(const std::map<int, std::string>& Texts) {
  // Each caption is applied only when the texts carry it; anything missing keeps its built-in
  // text.
  const TAppCaptions C = CaptionsFromTexts(Texts);
  auto Q = [](const std::string& S) { return QString::fromStdString(S); };
  if (C.NotAssignedView) SetViewCaption("acTaskNotAssigned", Q(*C.NotAssignedView));
  if (C.FilterView) SetViewCaption("acTaskFilter", Q(*C.FilterView));
  if (C.WorkListHeader) FOvUser->plWorkListHeader()->setText(Q(*C.WorkListHeader));
  if (C.AddClient) Action("acClients")->setText(Q(*C.AddClient));
  if (C.Conditions) {
    // Blocked so that clearing and refilling the combo does not run ConditionChanged for each
    // step. Index 1 is then chosen without that handler running.
    const QSignalBlocker Block(FOvAll->cboCondition());
    FOvAll->cboCondition()->clear();
    for (const std::string& Item : *C.Conditions) FOvAll->cboCondition()->addItem(Q(Item));
    FOvAll->cboCondition()->setCurrentIndex(1);
  }
  // Detail labels take every name. The filter view's label of the same name is set too, except for
  // names DetailOnlyLabel picks out.
  for (const auto& [Name, Text] : C.Labels) {
    if (QLabel* L = FDetail->Label(Name)) L->setText(Q(Text));
    if (QLabel* L = FOvAll->Label(Name); L && !DetailOnlyLabel(Name)) L->setText(Q(Text));
  }
  FList->AssignColTitles(C.ColumnTitles);
}

QWidget* TfrmMain::ViewButton(const char* ActionName) const { return FLeftBar->widgetForAction(Action(ActionName)); }

void TfrmMain::SetViewCaption(const char* ActionName, const QString& Caption) {
  Action(ActionName)->setText(Caption);
  if (QWidget* Button = ViewButton(ActionName)) Button->setFixedWidth(fontMetrics().horizontalAdvance(Caption) + 60);
}

// Each call adds another permanent label to the status bar.
void TfrmMain::ShowReadOnly(const std::string& Text) {
  setWindowTitle("KEMU (read-only)");
  // A permanent part of the bar, so that the list's hints do not cover it.
  auto* Notice = new QLabel(QString::fromStdString(Text));
  Notice->setObjectName("lblReadOnly");
  statusBar()->addPermanentWidget(Notice);
}

void TfrmMain::StatusBarHint() { statusBar()->showMessage(QString::fromStdString(FListLogic->HintInfo())); }

void TfrmMain::PrintTask(gui::TPrintTarget& Target) {
  gui::TTaskSheet::Print(
      DetailSheetData(FDetail->Logic(), FDetail->Shown(), FMain->SheetLayout(), FDetail->LabelTexts()), Target);
}

// The report's title is the text of the checked view button, for example the user's name for the
// own view, or empty when no view is checked.
void TfrmMain::PrintReport(QPrinter& Printer) {
  FMain->PrintReport([this, &Printer](TOverviewLogic&) {
    const QAction* Checked = FViewGroup->checkedAction();
    const std::string Name = Checked ? Checked->text().toStdString() : "";
    FListLogic->PrintReport([this, &Name, &Printer] { TDbGridReportPrinter(FList->Grid()).Print(Name, Printer); });
  });
}

void TfrmMain::Options() {
  TfrmOptions Box(
      FMain->Choices().Options, [this](const TOptionsValues& Values) { FMain->SetOptions(Values); }, FPrompts, FGuard,
      this);
  QLabel* Labels[] = {Box.lblClient(), Box.lblCategory(), Box.lblPriority(), Box.lblResponsible(), Box.lblState()};
  const char* Names[] = {"lblClient", "lblCategory", "lblPriority", "lblResponsible", "lblState"};
  // The box's five labels take the filter view's captions, so they show any names AssignCaptions
  // set. The count 5 matches both arrays.
  for (int i = 0; i < 5; ++i) Labels[i]->setText(FOvAll->Label(Names[i])->text());
  Box.exec();
}

void TfrmMain::EditAction(const char* Slot) {
  // The edit is called by slot name on the focused widget; a widget without that slot is left as
  // it is, because invokeMethod then returns false.
  if (QWidget* Focus = QApplication::focusWidget()) QMetaObject::invokeMethod(Focus, Slot);
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  // The logic's CloseQuery decides. A false answer ignores the event, so the window stays open and
  // nothing more happens.
  if (FGuard.Answer([this] { return FMain->CloseQuery(); }, true))
    Event->accept();
  else
    Event->ignore();
}

}  // namespace kemu
