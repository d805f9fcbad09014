/*
 * Puts the record list grid in a margin-free widget and wires it to the list logic. The logic's
 * callbacks switch the grid's selection display and queue rebuilds. Column moves and focus
 * entering the grid go back into the logic through the exception guard.
 */
#include "user/FormRecordList.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kemu {

TfrmRecordList::TfrmRecordList(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent), FList(List), FGuard(Guard)
{
  FGrid = std::make_unique<TRecordListGrid>(List, Guard, this);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(&Grid());
  // The grid's address is kept so that eventFilter can compare Watched against it without calling
  // into the grid.
  FGridObject = &Grid();
  // The filter lets eventFilter tell the logic when the grid gains focus.
  Grid().installEventFilter(this);
  List.OnShowSelection = [this](bool Shown) { Grid().SetAlwaysShowSelection(Shown); };
  // A task found deleted while the grid moves: rebuilt once the move is over.
  List.OnRebuildRequested = [this] { FGuard.Post(this, [this] { FList.RunPendingRebuild(); }); };
  // After a column move, the logic gets the new visible field order from ScreenFields.
  connect(&Grid(), &gui::TDataGridView::ColumnMoved, this, FGuard.Slot([this] {
            FList.ColumnMoved(ScreenFields());
          }));
}

void TfrmRecordList::AssignColTitles(const std::map<std::string, std::string>& Titles)
{
  // The titles merge, so fields missing from Titles keep their earlier title, and the grid is
  // given the whole map each time.
  for (const auto& [Field, Title] : Titles) FTitles[Field] = Title;
  FGrid->ApplyColumns(FTitles);
}

std::vector<std::string> TfrmRecordList::ScreenFields() const
{
  // The StateExt and PriorityExt columns are left out of the fields handed to the logic.
  std::vector<std::string> Fields;
  for (const gui::TDataColumn& C : FGrid->Grid().ScreenColumns())
    if (C.FieldName != "StateExt" && C.FieldName != "PriorityExt") Fields.push_back(C.FieldName);
  return Fields;
}

bool TfrmRecordList::eventFilter(QObject* Watched, QEvent* Event)
{
  // The type first: the grid sends events while it is being destroyed.
  if (Event->type() == QEvent::FocusIn && Watched == FGridObject)
    FGuard.Run([this] { FList.GridEnter(); });
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace kemu
