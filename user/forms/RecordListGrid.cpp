/*
 * Binds the grid to the list: the data source wraps the list's query, the model reads the source,
 * and the grid shows the model. ApplyColumns builds the model's columns from the list's fields,
 * titles and widths, then hides the two row-style columns appended after them. Widths the person
 * drags in the header go back to the list by field name.
 */
#include "user/forms/RecordListGrid.h"

#include <QHeaderView>

namespace kemu {

TRecordListGrid::TRecordListGrid(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent)
    : FList(List), FGrid(new TTessikDbGrid(Parent)) {
  FModel.SetGuard(Guard);
  FGrid->SetGuard(Guard);
  // Wired source, then model, then grid: each step needs the one before it.
  FSource.SetDataSet(&List.Query());
  FModel.SetDataSource(&FSource);
  FGrid->SetDataModel(&FModel);
  ApplyColumns();
  // The header forgets hidden sections when the model's columns go and come
  // back (the query closed and opened again), so they are hidden again.
  QObject::connect(&FModel, &QAbstractItemModel::modelReset, FGrid, [this] { HideStyleColumns(); });
  QObject::connect(FGrid->horizontalHeader(), &QHeaderView::sectionResized, FGrid,
                   Guard.Slot([this](int Column, int, int Width) { ColumnResized(Column, Width); }));
}

// A null QPointer, when the parent already freed the grid, makes this delete a no-op.
TRecordListGrid::~TRecordListGrid() { delete FGrid.data(); }

void TRecordListGrid::ApplyColumns() {
  std::vector<gui::TDataColumn> Columns;
  for (const std::string& Field : FList.Columns())
    Columns.push_back({Field, FList.ColumnTitle(Field), FList.ColumnWidth(Field), true, true});
  // The style columns come after the list's fields; with five fields they are columns 5 and 6,
  // which HideStyleColumns hides.
  for (const char* Hidden : {StateExtField, PriorityExtField}) Columns.push_back({Hidden, Hidden, 1, true, true});
  FModel.SetColumns(std::move(Columns));
  HideStyleColumns();
}

void TRecordListGrid::HideStyleColumns() {
  const int Shown = static_cast<int>(FList.Columns().size());
  FGrid->setColumnHidden(Shown, true);
  FGrid->setColumnHidden(Shown + 1, true);
}

void TRecordListGrid::ColumnResized(int Column, int Width) {
  const std::vector<gui::TDataColumn>& Columns = FModel.Columns();
  // Indices outside the model's columns are ignored; an index inside one is reported under that
  // column's field name.
  if (Column >= 0 && Column < static_cast<int>(Columns.size()))
    FList.ColumnResized(Columns[static_cast<std::size_t>(Column)].FieldName, Width);
}

}  // namespace kemu
