#pragma once
// The task list's grid bound to the list's query: the data source, the
// table model with one column of 70 pixels per field of the list's layout
// (titled by the captions given, else the field's name) and the grid. The
// list form shows it; the headless driver prints its report from it.
// Thread rule: the GUI thread.
#include <QPointer>

#include <map>
#include <string>

#include "engine/datasets/base/DataLink.h"
#include "gui/ExceptionGuard.h"
#include "gui/data/DataSetTableModel.h"
#include "user/logic/RecordListLogic.h"
#include "user/forms/TessikDbGrid.h"

namespace kemu {

class TRecordListGrid {
public:
  TRecordListGrid(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);
  ~TRecordListGrid();
  TRecordListGrid(const TRecordListGrid&) = delete;
  TRecordListGrid& operator=(const TRecordListGrid&) = delete;

  // The list's columns with these titles by field name.
  void ApplyColumns(const std::map<std::string, std::string>& Titles);
  TTessikDbGrid& Grid() { return *FGrid; }
  gui::TDataSetTableModel& Model() { return FModel; }

private:
  void StyleRow(int Row, bool Selected, gui::TRowStyle& Style);
  QString Cell(int Row, int Column) const;

  TRecordListLogic& FList;
  qxl::TDataSource FSource;
  gui::TDataSetTableModel FModel;
  // Freed before the model it shows, unless its parent went first.
  QPointer<TTessikDbGrid> FGrid;
};

}  // namespace kemu
