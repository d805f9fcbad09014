#pragma once
// The selection model of a data grid: the view's current row is the
// dataset's current record. Before the current index moves to another row
// the dataset is asked to move there (one move); when it refuses (a
// BeforeScroll that raised, a post that failed), the index stays where it
// was and the selection with it. Moves of the dataset from elsewhere set the
// current index without asking back, and select its row only while the host
// marks the current row. Thread rule: the GUI thread.
#include <QItemSelectionModel>

#include <functional>

namespace gui {

class TDataSetTableModel;

class TDataSelectionModel : public QItemSelectionModel {
  Q_OBJECT

public:
  explicit TDataSelectionModel(TDataSetTableModel* Model, QObject* Parent = nullptr);

  // Asked before the current index moves to Index; false keeps it.
  std::function<bool(const QModelIndex& Index)> OnCanSelect;

  void setCurrentIndex(const QModelIndex& Index, QItemSelectionModel::SelectionFlags Command) override;
  void select(const QItemSelection& Selection, QItemSelectionModel::SelectionFlags Command) override;
  using QItemSelectionModel::select;

  // Whether the current row is marked: a host whose current row is not its
  // own (an editor beside the list that shows another record or none) keeps
  // it unmarked also when the dataset moves or is read again.
  void SetMarkCurrent(bool Value);

private:
  void FollowDataSet(int Row);

  TDataSetTableModel* FModel;
  bool FFollowing = false;
  bool FMarkCurrent = true;
};

}  // namespace gui
