#include "user/forms/FormRecordList.h"

#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "Common/MsgUtils.h"
#include "user/forms/DragGesture.h"

namespace kemu {

namespace {

// The window getting the focus back (a box of this program closed, the
// person came back from another program) or a menu closing gives it to the
// grid that had it: the person did not enter the grid, so nothing is asked
// or loaded again.
bool EnteredByPerson(const QFocusEvent& Event) {
  return Event.reason() != Qt::ActiveWindowFocusReason && Event.reason() != Qt::PopupFocusReason;
}

}  // namespace

TfrmRecordList::TfrmRecordList(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent), FList(List), FGuard(Guard) {
  FGrid = std::make_unique<TRecordListGrid>(List, Guard, this);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(&Grid());
  FGridObject = &Grid();
  Grid().installEventFilter(this);
  FGridViewport = Grid().viewport();
  Grid().viewport()->setAcceptDrops(true);
  Grid().viewport()->installEventFilter(this);
  new TDragGesture(
      *Grid().viewport(), Guard, [this](QPoint) { return FList.EnableDragging(); },
      [this](QPoint At) { StartDrag(At); });
  Grid().OnMouseDown = [this](TTessikDbGrid&, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { FList.ClickDone(); };
  connect(&Grid(), &gui::TDataGridView::ColumnMoved, this, FGuard.Slot([this] { FList.ColumnMoved(ScreenFields()); }));
}

void TfrmRecordList::AssignColTitles(const std::map<std::string, std::string>& Titles) {
  const std::vector<std::string>& Columns = FList.Columns();
  for (const auto& [Field, Title] : Titles) {
    if (std::find(Columns.begin(), Columns.end(), Field) == Columns.end())
      TMsg::Warning("Grid column for %s not found!", {Field}, TMsgId(0));
    // Kept all the same: a later layout may show the column.
    FList.AssignColTitle(Field, Title);
  }
  FGrid->ApplyColumns();
}

std::vector<std::string> TfrmRecordList::ScreenFields() const {
  std::vector<std::string> Fields;
  for (const gui::TDataColumn& C : FGrid->Grid().ScreenColumns())
    if (C.FieldName != "StateExt" && C.FieldName != "PriorityExt") Fields.push_back(C.FieldName);
  return Fields;
}

void TfrmRecordList::StartDrag(QPoint PressAt) {
  const int Row = Grid().rowAt(PressAt.y());
  if (Row < 0 || Row != Grid().Row()) return;
  if (const std::optional<TRecordDrag> Drag = FList.GridDrag()) RunRecordDrag(Grid(), *Drag, ExecDrag);
}

bool TfrmRecordList::GridDragEvent(QEvent* Event) {
  auto* Drop = static_cast<QDropEvent*>(Event);
  // Only its own rows: dropped back, they change nothing.
  const std::optional<TRecordDrag> Drag = RecordDragFrom(Drop->mimeData());
  if (Drag && Drag->FromGrid()) {
    Drop->setDropAction(Qt::CopyAction);
    Drop->accept();
  } else {
    Drop->ignore();
  }
  return true;
}

bool TfrmRecordList::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FGridViewport) {
    const QEvent::Type Type = Event->type();
    if (Type == QEvent::DragEnter || Type == QEvent::DragMove || Type == QEvent::Drop) return GridDragEvent(Event);
    // Before the grid moves: a click on a grid that had the focus already is
    // entered as one that gives it the focus is; a refused question, or a
    // refused save of the task typed, keeps the grid where it is.
    if (Type == QEvent::MouseButtonPress) return FGuard.Answer([this] { return !FList.GridPressed(); }, true);
    return QWidget::eventFilter(Watched, Event);
  }
  // The type first: the grid sends events while it is being destroyed.
  if (Event->type() == QEvent::FocusIn && Watched == FGridObject &&
      EnteredByPerson(*static_cast<QFocusEvent*>(Event))) {
    const bool ByClick = static_cast<QFocusEvent*>(Event)->reason() == Qt::MouseFocusReason;
    FGuard.Run([this, ByClick] { FList.GridEnter(ByClick); });
    // A click that ends outside the grid's own handling (on a scroll bar)
    // finishes here.
    if (ByClick) FGuard.Post(this, [this] { FList.ClickDone(); });
  }
  return QWidget::eventFilter(Watched, Event);
}

void TfrmRecordList::ShowSelection(bool Shown) {
  Grid().SetAlwaysShowSelection(Shown);
  // The mark is the editor's task: a new task, or a row that could not be
  // loaded, has none also while the grid has the focus, and keeps none when
  // the list is read again (its columns set anew after a view's display).
  Grid().SetMarkCurrentRow(Shown);
}

void TfrmRecordList::RebuildRequested() {
  FGuard.Post(this, [this] { FList.RunPendingRebuild(); });
}

}  // namespace kemu
