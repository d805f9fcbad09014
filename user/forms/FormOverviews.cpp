/*
 * Builds the left panel's three views, which share one TfrmRecordList: the base view for
 * unassigned tasks, the user's view with its work list, and the filter view over all tasks. The
 * base either owns a TUnassignedView or holds a reference to the logic member of the derived
 * class. BeforeDisplay moves the shared list into this view's record panel while hidden, and
 * AfterDisplay updates its columns and shows it. The user view redraws its list from TWorkList
 * after each change and handles drag and drop through an event filter. The filter view reads its
 * controls into a TAllTasksFilter.
 */
#include "user/forms/FormOverviews.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/TaskSchema.h"
#include "platform/DateTime.h"
#include "user/forms/DragGesture.h"
#include "user/forms/LookupFrames.h"
#include "user/logic/MainLogic.h"
#include "user/logic/OptionsLogic.h"

namespace kemu {

namespace {

platform::TDateTime FromQDate(const QDate& Date) {
  // Whole days since 30 Dec 1899 as a TDateTime; for example, 1 Jan 1900 gives 2. Only the date is
  // kept.
  return static_cast<platform::TDateTime>(QDate(1899, 12, 30).daysTo(Date));
}

// An empty panel with a margin-free vertical layout; BeforeDisplay adds the shared list into it.
QWidget* RecordPanel(QWidget* Parent) {
  auto* Panel = new QWidget(Parent);
  Panel->setObjectName("plRecordList");
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setContentsMargins(0, 0, 0, 0);
  return Panel;
}

// "Add|Add selected …": the caption, and the hint for the tool tip and status bar.
void SetHint(QWidget* W, const QString& Hint) {
  const QString Tip = Hint.section('|', 0, 0), Status = Hint.section('|', 1);
  W->setToolTip(Tip);
  // A hint with no '|' uses its whole text for both tips, as the update button's hint does.
  W->setStatusTip(Status.isEmpty() ? Tip : Status);
}

}  // namespace

TfrmOverview::TfrmOverview(TRecordListLogic& ListLogic, TfrmRecordList& List, gui::TExceptionGuard& Guard,
                           QWidget* Parent)
    : QWidget(Parent),
      FOwnedLogic(std::make_unique<TUnassignedView>(ListLogic, *this)),
      FLogic(*FOwnedLogic),
      FList(List),
      FGuard(Guard),
      FRecordList(RecordPanel(this)) {}

// Derived views pass their own FOwn or FAll, which is not yet constructed here; this constructor
// only binds the reference.
TfrmOverview::TfrmOverview(TOverviewLogic& Logic, TfrmRecordList& List, gui::TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent), FLogic(Logic), FList(List), FGuard(Guard), FRecordList(RecordPanel(this)) {}

TfrmOverview::~TfrmOverview() = default;

void TfrmOverview::BeforeDisplay() {
  FList.hide();
  // Adding the list to this layout takes it out of the view that showed it before. It stays hidden
  // until AfterDisplay.
  FRecordList->layout()->addWidget(&FList);
}

void TfrmOverview::AfterDisplay() {
  FList.ColumnsChanged();
  FList.show();
}

bool TfrmOverview::Display() { return FLogic.Display(); }

TfrmOverviewUser::TfrmOverviewUser(TRecordListLogic& ListLogic, TfrmRecordList& List, gui::TExceptionGuard& Guard,
                                   QWidget* Parent)
    : TfrmOverview(FOwn, List, Guard, Parent), FOwn(ListLogic, *this) {
  auto* WorkPanel = new QWidget(this);
  auto* Header = new QHBoxLayout;
  FHeader = new QLabel(" Work List", WorkPanel);
  FHeader->setObjectName("plWorkListHeader");
  Header->addWidget(FHeader, 1);
  const char* Hints[] = {"Add|Add selected record to work list or Drag&Drop",
                         "Shift Up|Shift up selected work list item or Drag&Drop",
                         "Shift Down|Shift down selected work list item or Drag&Drop",
                         "Delete|Delete selected work list item or Drag&Drop"};
  const char* Names[] = {"sbItemAdd", "sbItemUp", "sbItemDown", "sbItemDelete"};
  const char* Glyphs[] = {"+", "\u2191", "\u2193", "\u2212"};
  for (int i = 0; i < 4; ++i) {
    auto* B = new QToolButton(WorkPanel);
    B->setObjectName(Names[i]);
    B->setText(QString::fromUtf8(Glyphs[i]));
    B->setAutoRaise(true);
    // Clicked or dragged onto, never reached by the keys: with the editor
    // greyed, a key would add a task the person does not see.
    B->setFocusPolicy(Qt::NoFocus);
    SetHint(B, QString::fromUtf8(Hints[i]));
    Header->addWidget(B);
    FButtons[static_cast<std::size_t>(i)] = B;
  }
  FWorkList = new QListWidget(WorkPanel);
  FWorkList->setObjectName("lbWorkList");
  // Mouse and drag events arrive at the viewport, not at the list widget, so the filter and drops
  // are set on the viewport.
  FWorkList->viewport()->installEventFilter(this);
  FWorkList->viewport()->setAcceptDrops(true);
  // The first callback lets a drag start only from a press on an item; the second runs the drag
  // from that press point.
  new TDragGesture(
      *FWorkList->viewport(), Guard, [this](QPoint At) { return FWorkList->indexAt(At).isValid(); },
      [this](QPoint At) { StartDrag(At); });
  auto* WorkLayout = new QVBoxLayout(WorkPanel);
  WorkLayout->setContentsMargins(0, 0, 0, 0);
  WorkLayout->addLayout(Header);
  WorkLayout->addWidget(FWorkList);
  auto* Split = new QSplitter(Qt::Vertical, this);
  Split->addWidget(WorkPanel);
  Split->addWidget(FRecordList);
  Split->setChildrenCollapsible(false);
  WorkPanel->setMinimumHeight(60);
  Split->setSizes({191, 400});
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Split);

  Wire();
  ShowWorkList();  // the buttons of an empty list until it is loaded
}

void TfrmOverviewUser::Wire() {
  // W is a reference into FOwn, a member, so the handlers can capture it for the view's whole
  // lifetime.
  TWorkList& W = FOwn.WorkList();
  connect(FButtons[0], &QToolButton::clicked, this, FGuard.Slot([this] { FOwn.AddCurrent(); }));
  connect(FButtons[1], &QToolButton::clicked, this, FGuard.Slot([this, &W] {
    W.ShiftUp();
    ShowWorkList();
  }));
  connect(FButtons[2], &QToolButton::clicked, this, FGuard.Slot([this, &W] {
    W.ShiftDown();
    ShowWorkList();
  }));
  // The item below is selected; the editor keeps its task.
  connect(FButtons[3], &QToolButton::clicked, this, FGuard.Slot([this, &W] {
    W.Delete();
    ShowWorkList();
  }));
  // A person's choice by key or click shows its task; a click on the item
  // that already was current shows it again.
  connect(FWorkList, &QListWidget::currentRowChanged, this, FGuard.Slot([this, &W](int Row) {
    W.Select(Row);
    FOwn.WorkListClick();
  }));
  // currentRowChanged does not fire for a click on the row that is already current. This handler
  // covers only that case: when the row differs from the one at press, the row change has already
  // shown the task.
  connect(FWorkList, &QListWidget::itemClicked, this, FGuard.Slot([this, &W] {
    if (FWorkList->currentRow() != FRowAtPress) return;
    W.Select(FRowAtPress);
    FOwn.WorkListClick();
  }));
}

void TfrmOverviewUser::ShowWorkList() {
  const TWorkList& W = FOwn.WorkList();
  // Blocked so that the redraw's clear and setCurrentRow do not reach the currentRowChanged
  // handler and reopen the task.
  const QSignalBlocker Block(FWorkList);
  FWorkList->clear();
  for (const TWorkListItem& Item : W.Items()) FWorkList->addItem(QString::fromStdString(Item.Text));
  FWorkList->setCurrentRow(W.Selected());
  const TWorkListButtons B = W.Buttons();
  const bool On[] = {B.Add, B.Up, B.Down, B.Delete};
  // The four button states follow the buttons' order: add, up, down, delete.
  for (std::size_t i = 0; i < 4; ++i) FButtons[i]->setEnabled(On[i]);
}

void TfrmOverviewUser::WheelStep(int Delta) {
  TWorkList& W = FOwn.WorkList();
  // The new index comes from WheelListIndex with the present selection, the count and the wheel's
  // delta.
  W.Select(WheelListIndex(W.Selected(), W.Count(), Delta));
  FOwn.WorkListClick();
}

int TfrmOverviewUser::DropIndexAt(QPoint At) const {
  const QModelIndex Under = FWorkList->indexAt(At);
  // A point below the last item gives count(), meaning append: with three items, a drop under them
  // goes to index 3.
  return Under.isValid() ? Under.row() : FWorkList->count();
}

bool TfrmOverviewUser::CursorOverList() const {
  return FWorkList->rect().contains(FWorkList->mapFromGlobal(QCursor::pos()));
}

// Rows outside the work list are ignored. The dragged row is selected and shown before the drag
// starts. A drag nobody accepted that ends with the cursor outside the list goes to DraggedOut;
// any other end only redraws the list.
void TfrmOverviewUser::StartDrag(QPoint PressAt) {
  const int Row = FWorkList->indexAt(PressAt).row();
  TWorkList& W = FOwn.WorkList();
  if (Row < 0 || Row >= W.Count()) return;
  W.Select(Row);
  ShowWorkList();
  // A copy, since the work list may change while the drag runs.
  const TWorkListItem Item = W.Items()[static_cast<std::size_t>(Row)];
  const TRecordDrag Drag{Item.Id, Row, Item.Text};
  if (RunRecordDrag(*FWorkList, Drag, ExecDrag) == Qt::IgnoreAction && !CursorOverList())
    FOwn.DraggedOut(Drag);
  else
    ShowWorkList();
}

bool TfrmOverviewUser::DragEvent(QEvent* Event) {
  // True here means the event was handled.
  if (Event->type() == QEvent::DragLeave) {
    ShowWorkList();  // the selection the drag highlighted goes back
    return true;
  }
  auto* Drop = static_cast<QDropEvent*>(Event);
  const std::optional<TRecordDrag> Drag = RecordDragFrom(Drop->mimeData());
  // Data that is not a record drag is refused, so the cursor shows that no drop is possible.
  if (!Drag) {
    Drop->ignore();
    return true;
  }
  const int Index = DropIndexAt(Drop->position().toPoint());
  if (Event->type() == QEvent::Drop) {
    FOwn.Drop(*Drag, Index);
  } else {
    // The item the drop would go before is highlighted; below the last, none.
    const QSignalBlocker Block(FWorkList);
    if (Index < FWorkList->count())
      FWorkList->setCurrentRow(Index);
    else
      FWorkList->clearSelection();
  }
  // Tasks from the grid are copied into the list; items dragged within the list are moved.
  Drop->setDropAction(Drag->FromGrid() ? Qt::CopyAction : Qt::MoveAction);
  Drop->accept();
  return true;
}

bool TfrmOverviewUser::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FWorkList->viewport()) return TfrmOverview::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    // Every drag event is handled inside the guard; true is the guard's answer passed for them.
    case QEvent::Drop: return FGuard.Answer([&] { return DragEvent(Event); }, true);
    case QEvent::MouseButtonPress: {
      // The row before the press changes it, read later by the itemClicked handler.
      FRowAtPress = FWorkList->currentRow();
      // Below the last item the last one is taken, as a click on it.
      const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
      // A press on an item, or on an empty list, goes on to the list as usual.
      if (FWorkList->indexAt(At).isValid() || FOwn.WorkList().Count() == 0) break;
      FGuard.Run([this] {
        FOwn.WorkList().Select(FOwn.WorkList().Count() - 1);
        FOwn.WorkListClick();
      });
      // The press is swallowed so the list does not clear its selection after the last item was
      // chosen.
      return true;
    }
    default: break;
  }
  return TfrmOverview::eventFilter(Watched, Event);
}

TfrmOverviewAll::TfrmOverviewAll(TRecordListLogic& ListLogic, TfrmRecordList& List, gui::TExceptionGuard& Guard,
                                 QWidget* Parent)
    : TfrmOverview(FAll, List, Guard, Parent), FAll(ListLogic, *this) {
  auto* Filter = new QWidget(this);
  Filter->setObjectName("plFilterContitions");
  // The filter controls are made first, since LoadLookups fills the frames CreateFilter makes, and
  // Wire connects them last.
  QToolButton* Update = CreateFilter(*Filter);
  LoadLookups();
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Filter);
  Layout->addWidget(FRecordList, 1);
  Wire(*Update);
}

QLabel* TfrmOverviewAll::AddLabel(QWidget& Filter, const char* Name, const char* Text) {
  auto* L = new QLabel(QString::fromUtf8(Text), &Filter);
  L->setObjectName(Name);
  // Named labels are kept for Label(), which AssignCaptions and the options box use.
  FLabels[Name] = L;
  return L;
}

QToolButton* TfrmOverviewAll::CreateFilter(QWidget& Filter) {
  auto* Grid = new QGridLayout(&Filter);
  FSubject = new QLineEdit(&Filter);
  Grid->addWidget(AddLabel(Filter, "lblSubject", "Subject:"), 0, 0);
  Grid->addWidget(FSubject, 0, 1, 1, 2);
  const char* Names[] = {"lblClient", "lblCategory", "lblPriority", "lblResponsible", "lblState"};
  const char* Texts[] = {"Client:", "Category:", "Priority:", "Responsible:", "State:"};
  for (std::size_t i = 0; i < 5; ++i) {
    FFrames[i] = new TfmComboBox(&Filter);
    FFrames[i]->SetGuard(FGuard);
    Grid->addWidget(AddLabel(Filter, Names[i], Texts[i]), static_cast<int>(i) + 1, 0);
    // Frames 0 to 4 are client, category, priority, responsible and state on rows 1 to 5. The
    // state frame spans one column so the condition combo fits beside it at column 2.
    Grid->addWidget(FFrames[i], static_cast<int>(i) + 1, 1, 1, i == 4 ? 1 : 2);
  }
  FCondition = new QComboBox(&Filter);
  FCondition->addItems({"all", "open", "closed"});
  FCondition->setCurrentIndex(scOpen);
  Grid->addWidget(FCondition, 5, 2);
  QToolButton* Update = AddPeriod(Filter, *Grid);
  Grid->setColumnStretch(1, 1);
  return Update;
}

QToolButton* TfrmOverviewAll::AddPeriod(QWidget& Filter, QGridLayout& Grid) {
  // Both pickers start disabled; ConditionChanged enables them for the conditions PeriodEnabled
  // allows.
  FFrom = new QDateTimeEdit(QDate(2010, 1, 1), &Filter);
  FTo = new QDateTimeEdit(QDate::currentDate(), &Filter);
  auto* Period = new QHBoxLayout;
  for (QDateTimeEdit* D : {FFrom, FTo}) {
    D->setDisplayFormat(" dd.MM.yyyy");
    D->setCalendarPopup(true);
    // Room for the whole date beside the drop-down button.
    D->setMinimumWidth(D->fontMetrics().horizontalAdvance(" 00.00.00000") + 36);
    D->setEnabled(false);
  }
  Period->addWidget(FFrom, 1);
  Period->addWidget(new QLabel("...", &Filter));
  Period->addWidget(FTo, 1);
  auto* Update = new QToolButton(&Filter);
  Update->setObjectName("sbUpdate");
  Update->setText(QString::fromUtf8("\u21bb"));
  SetHint(Update, "Reload records from database an update list (F5)");
  Period->addWidget(Update);
  // The pickers on a row of their own: beside the labels' column they do
  // not fit a left panel of the usual width, and would cover each other's
  // calendar buttons.
  Grid.addWidget(AddLabel(Filter, "lblPeriod", "Period:"), 6, 0);
  Grid.addLayout(Period, 7, 0, 1, 3);
  return Update;
}

void TfrmOverviewAll::LoadLookups() {
  for (std::size_t i = 0; i < 5; ++i) {
    TfmComboBox* F = FFrames[i];
    // Each frame first gets the "*" item with id -1, which ItemReset(-1) below selects.
    F->AddItem(-1, "*", -1);
    if (i == 0) {
      SetUpClientFrame(*F, TaskDatabaseName);
      F->SetList(FilterClientListSql, true);
    } else {
      // Options' order: category, priority, responsible, state.
      SetUpLookupFrame(*F, static_cast<int>(i) - 1, TaskDatabaseName, true);
    }
    F->ItemReset(-1);
  }
}

void TfrmOverviewAll::Wire(QToolButton& Update) {
  FFrames[4]->OnChanged = [this](TfmComboBox& State) {
    const TConditionBox Box = ConditionAfterStateChange(State.ItemExtension());
    FCondition->setEnabled(Box.Enabled);
    FCondition->setCurrentIndex(Box.ItemIndex);
    // Called directly as well, because setCurrentIndex emits no signal when the index stays the
    // same.
    ConditionChanged();
  };
  connect(FCondition, &QComboBox::currentIndexChanged, this, FGuard.Slot([this] { ConditionChanged(); }));
  connect(&Update, &QToolButton::clicked, this, FGuard.Slot([this] {
    FLogic.Update();
    // After reloading, the focus goes to the shared grid so keys act on the new rows.
    FList.Grid().setFocus();
  }));
}

QLabel* TfrmOverviewAll::Label(const std::string& Name) const {
  // nullptr for an unknown name.
  const auto It = FLabels.find(Name);
  return It == FLabels.end() ? nullptr : It->second;
}

void TfrmOverviewAll::ConditionChanged() {
  // Both pickers follow the condition's index through PeriodEnabled.
  const bool On = PeriodEnabled(FCondition->currentIndex());
  FFrom->setEnabled(On);
  FTo->setEnabled(On);
}

void TfrmOverviewAll::WriteSubject(const std::string& Subject) { FSubject->setText(QString::fromStdString(Subject)); }

TAllTasksFilter TfrmOverviewAll::ReadFilter() {
  TAllTasksFilter F;
  F.Subject = FSubject->text().toStdString();
  TFilterItem* Items[] = {&F.Client, &F.Category, &F.Priority, &F.Responsible, &F.State};
  // Each filter field takes its frame's id and extension, in the frames' order client, category,
  // priority, responsible, state.
  for (std::size_t i = 0; i < 5; ++i) *Items[i] = {FFrames[i]->ItemId(), FFrames[i]->ItemExtension()};
  // The combo's index is stored as is, and the dates are converted by FromQDate.
  F.Condition = FCondition->currentIndex();
  F.From = FromQDate(FFrom->date());
  F.To = FromQDate(FTo->date());
  return F;
}

}  // namespace kemu
