#pragma once
// The task list's grid bound to the list's query: the data source, the
// table model with one column per field of the list's layout, titled and
// sized as the list keeps it, whose rows give their look from their values,
// and the grid; a width the person drags is told to the list. The list form
// shows it; the headless driver prints its report from it.
// Thread rule: the GUI thread.
#include <QPointer>

#include <string>

#include "engine/datasets/base/DataLink.h"
#include "gui/ExceptionGuard.h"
#include "user/forms/RecordListModel.h"
#include "user/forms/TessikDbGrid.h"
#include "user/logic/RecordListLogic.h"

namespace kemu {

class TRecordListGrid {
public:
  TRecordListGrid(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);
  ~TRecordListGrid();
  TRecordListGrid(const TRecordListGrid&) = delete;
  TRecordListGrid& operator=(const TRecordListGrid&) = delete;

  // The list's columns with their titles and widths.
  void ApplyColumns();
  TTessikDbGrid& Grid() { return *FGrid; }
  gui::TDataSetTableModel& Model() { return FModel; }

private:
  // The row style's two columns stay in the model but off the screen.
  void HideStyleColumns();
  void ColumnResized(int Column, int Width);

  TRecordListLogic& FList;
  qxl::TDataSource FSource;
  TRecordListModel FModel;
  // Freed before the model it shows, unless its parent went first.
  QPointer<TTessikDbGrid> FGrid;
};

}  // namespace kemu
