#pragma once
// The task list's table model: the dataset model whose rows answer the font,
// foreground and background roles with the row style of their StateExt,
// PriorityExt and TargetDate values (a TargetDate not among the columns
// counts as none), so that how a value is displayed never changes the look.
// The look is the unselected row's; the grid keeps its own colours on the
// row it draws selected.
// Thread rule: the GUI thread; like its base, it never raises.
#include "gui/data/DataSetTableModel.h"

namespace kemu {

// The style's fields beside the list's own; the grid adds them as hidden columns.
inline constexpr const char* StateExtField = "StateExt";
inline constexpr const char* PriorityExtField = "PriorityExt";

class TRecordListModel : public gui::TDataSetTableModel {
public:
  using TDataSetTableModel::TDataSetTableModel;

  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
};

}  // namespace kemu
