#pragma once
// The task list's data grid: the data grid with two events the list needs.
// OnSelectCell is asked before a cell becomes current (CanSelect starts
// true); OnMouseDown follows the grid's own handling of a press, so that the
// handler sees the clicked row current. Row and CellRect are the grid's.
// Thread rule: the GUI thread; handlers run through the grid's error handler.
#include <QRect>

#include <functional>

#include "gui/data/DataGridView.h"

namespace kemu {

class TTessikDbGrid : public gui::TDataGridView {
  Q_OBJECT

public:
  using TSelectCellEvent = std::function<void(TTessikDbGrid& Sender, int ACol, int ARow, bool& CanSelect)>;
  using TMouseEvent =
      std::function<void(TTessikDbGrid& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

  explicit TTessikDbGrid(QWidget* Parent = nullptr);

  // The current data row, -1 without one; setting it moves the dataset.
  int Row() const;
  void SetRow(int Value);
  // The cell's rectangle in the grid's viewport.
  QRect CellRect(int ACol, int ARow) const;

  TSelectCellEvent OnSelectCell;
  TMouseEvent OnMouseDown;

protected:
  bool CanSelectCell(int Column, int Row) override;
  void mousePressEvent(QMouseEvent* Event) override;
};

}  // namespace kemu
