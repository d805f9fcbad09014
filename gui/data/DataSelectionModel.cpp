#include "gui/data/DataSelectionModel.h"

#include "gui/data/DataSetTableModel.h"

namespace gui {

TDataSelectionModel::TDataSelectionModel(TDataSetTableModel* Model, QObject* Parent)
    : QItemSelectionModel(Model, Parent), FModel(Model) {
  connect(Model, &TDataSetTableModel::CurrentRowChanged, this, &TDataSelectionModel::FollowDataSet);
}

void TDataSelectionModel::setCurrentIndex(const QModelIndex& Index, QItemSelectionModel::SelectionFlags Command) {
  if (!FFollowing && Index.isValid() && Index != currentIndex() && OnCanSelect && !OnCanSelect(Index)) return;
  if (!FFollowing && Index.isValid() && Index.row() != FModel->CurrentRow()) {
    if (!FModel->MoveToRow(Index.row())) return;
    // The dataset may have landed elsewhere (a row of another order after a post).
    if (FModel->CurrentRow() != Index.row()) return;
  }
  QItemSelectionModel::setCurrentIndex(Index, Command);
}

void TDataSelectionModel::select(const QItemSelection& Selection, QItemSelectionModel::SelectionFlags Command) {
  // Only the current record's row is ever selected.
  if (!FFollowing && !Selection.isEmpty() && (Command & QItemSelectionModel::Select) &&
      Selection.first().top() != FModel->CurrentRow())
    return;
  QItemSelectionModel::select(Selection, Command);
}

void TDataSelectionModel::FollowDataSet(int Row) {
  FFollowing = true;
  const QModelIndex current = currentIndex();
  if (Row < 0) {
    clear();
  } else {
    const int column = current.isValid() && current.column() < FModel->columnCount() ? current.column() : 0;
    // A reload or a move from elsewhere does not mark a row the host left unmarked.
    QItemSelectionModel::setCurrentIndex(
        FModel->index(Row, column),
        FMarkCurrent ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows : QItemSelectionModel::Clear);
  }
  FFollowing = false;
}

void TDataSelectionModel::SetMarkCurrent(bool Value) {
  FMarkCurrent = Value;
  if (!Value)
    clearSelection();
  else if (currentIndex().isValid())
    QItemSelectionModel::select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace gui
