#include "user/forms/RecordListGrid.h"

namespace kemu {

TRecordListGrid::TRecordListGrid(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent)
    : FList(List), FGrid(new TTessikDbGrid(Parent))
{
  FModel.SetGuard(Guard);
  FGrid->SetGuard(Guard);
  FSource.SetDataSet(&List.Query());
  FModel.SetDataSource(&FSource);
  FGrid->SetDataModel(&FModel);
  ApplyColumns({});
  // The header forgets hidden sections when the model's columns go and come
  // back (the query closed and opened again), so they are hidden again.
  QObject::connect(&FModel, &QAbstractItemModel::modelReset, FGrid, [this] { HideStyleColumns(); });
}

TRecordListGrid::~TRecordListGrid()
{
  delete FGrid.data();
}

void TRecordListGrid::ApplyColumns(const std::map<std::string, std::string>& Titles)
{
  std::vector<gui::TDataColumn> Columns;
  for (const std::string& Field : FList.Columns()) {
    const auto Title = Titles.find(Field);
    Columns.push_back({Field, Title == Titles.end() ? Field : Title->second, 70, true, true});
  }
  for (const char* Hidden : {StateExtField, PriorityExtField}) Columns.push_back({Hidden, Hidden, 1, true, true});
  FModel.SetColumns(std::move(Columns));
  HideStyleColumns();
}

void TRecordListGrid::HideStyleColumns()
{
  const int Shown = static_cast<int>(FList.Columns().size());
  FGrid->setColumnHidden(Shown, true);
  FGrid->setColumnHidden(Shown + 1, true);
}

}  // namespace kemu
