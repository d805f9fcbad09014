/*
 * Maps the grid's row and cell calls onto model indexes, and forwards two events to their
 * handlers: the veto asked before a cell becomes current, and a mouse press reported once the base
 * grid has handled it.
 */
#include "user/forms/TessikDbGrid.h"

#include <QMouseEvent>

#include "gui/data/DataSetTableModel.h"

namespace kemu {

TTessikDbGrid::TTessikDbGrid(QWidget* Parent) : gui::TDataGridView(Parent) {}

int TTessikDbGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TTessikDbGrid::SetRow(int Value) {
  if (!DataModel()) return;
  // Keeps the current column, so moving to another row does not jump sideways; without a current
  // cell the first column is used.
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  selectionModel()->setCurrentIndex(DataModel()->index(Value, column),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QRect TTessikDbGrid::CellRect(int ACol, int ARow) const {
  return DataModel() ? visualRect(DataModel()->index(ARow, ACol)) : QRect();
}

bool TTessikDbGrid::CanSelectCell(int Column, int Row) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(*this, Column, Row, canSelect);
  return canSelect;
}

void TTessikDbGrid::mousePressEvent(QMouseEvent* Event) {
  Guard().Run([&] {
    gui::TDataGridView::mousePressEvent(Event);
    if (OnMouseDown) {
      const QPoint at = Event->position().toPoint();
      OnMouseDown(*this, Event->button(), Event->modifiers(), at.x(), at.y());
    }
  });
}

}  // namespace kemu
