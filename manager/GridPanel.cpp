/*
 * Wraps a data grid and a navigator around one internal data source, with a TStoredTextModel
 * between the source and the grid. Bind switches the dataset behind that source, and ApplyPage
 * applies a page definition to the model's columns. The dataset's handlers call ShowRecordHint and
 * BeforePost. A refusal thrown by BeforePost sets a flag. Once the error box has closed,
 * ErrorShown sees that flag and posts, through the guard, a reopening of the refused cell in its
 * editor.
 */
#include "manager/GridPanel.h"

#include <QVBoxLayout>

#include "engine/datasets/base/DataSet.h"
#include "gui/data/DataGridView.h"
#include "gui/data/DataNavigator.h"
#include "gui/data/DataSetTableModel.h"
#include "manager/ManagerTexts.h"
#include "manager/StoredTextModel.h"
#include "platform/Exception.h"

namespace manager {

namespace {

// Set A keeps all nine buttons, B drops only Insert, and None empties the list.
std::vector<gui::TNavigateBtn> Buttons(TNavigatorSet Set) {
  using gui::TNavigateBtn;
  std::vector<TNavigateBtn> Result{TNavigateBtn::nbFirst, TNavigateBtn::nbPrior,  TNavigateBtn::nbNext,
                                   TNavigateBtn::nbLast,  TNavigateBtn::nbInsert, TNavigateBtn::nbEdit,
                                   TNavigateBtn::nbPost,  TNavigateBtn::nbCancel, TNavigateBtn::nbRefresh};
  if (Set == TNavigatorSet::B) std::erase(Result, TNavigateBtn::nbInsert);
  if (Set == TNavigatorSet::None) Result.clear();
  return Result;
}

}  // namespace

TGridPanel::TGridPanel(gui::TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent),
      FGuard(Guard),
      FModel(new TStoredTextModel(this)),
      FGrid(new gui::TDataGridView(this)),
      FNavigator(new gui::TDataNavigator(this)) {
  FModel->SetGuard(Guard);
  FGrid->SetGuard(Guard);
  FNavigator->SetGuard(Guard);
  FModel->SetDataSource(&FSource);
  FGrid->SetDataModel(FModel);
  FNavigator->SetDataSource(&FSource);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FNavigator);
  Layout->addWidget(FGrid, 1);
}

// FSource is a member and is destroyed before the QWidget base deletes the child model and
// navigator, so both are detached here first and hold no pointer to it.
TGridPanel::~TGridPanel() {
  FNavigator->SetDataSource(nullptr);
  FModel->SetDataSource(nullptr);
}

void TGridPanel::Bind(qxl::TDataSet* DataSet) { FSource.SetDataSet(DataSet); }

void TGridPanel::SetNavigatorSet(TNavigatorSet Set) { FNavigator->SetVisibleButtons(Buttons(Set)); }

void TGridPanel::ApplyPage(const TPageDef& Page) {
  std::vector<std::string> Names;
  for (const gui::TDataColumn& Column : FModel->Columns()) Names.push_back(Column.FieldName);
  // Every column is set, not only the page's own: the model keeps a column's
  // state by field name, so an Id the previous page hid would stay hidden.
  for (const std::string& Name : Names) {
    FModel->SetColumnVisible(Name, !IsHiddenField(Page, Name));
    FModel->SetColumnReadOnly(Name, IsReadOnlyField(Page, Name));
  }
  // When the page hides every column, FirstVisibleField returns an empty name, no column matches
  // in SelectField, and only the focus moves.
  SelectField(FirstVisibleField(Page, Names));
}

void TGridPanel::ShowRecordHint(qxl::TDataSet& DataSet) {
  // A record being inserted has no number yet, nor is it counted: the hint
  // waits for the post.
  if (!DataSet.Active() || DataSet.State() != qxl::dsBrowse) return;
  const QString Hint = QString::fromStdString(RecordHint(DataSet.RecNo(), DataSet.RecordCount()));
  FGrid->setToolTip(Hint);
  FGrid->setStatusTip(Hint);
}

void TGridPanel::SelectField(const std::string& FieldName) {
  const std::vector<gui::TDataColumn> Shown = FModel->VisibleColumns();
  for (std::size_t I = 0; I < Shown.size(); ++I) {
    if (Shown[I].FieldName != FieldName) continue;
    // A negative current row (none yet) falls back to row 0, so a column is still chosen on an
    // unpositioned grid.
    const int Row = FModel->CurrentRow() < 0 ? 0 : FModel->CurrentRow();
    FGrid->setCurrentIndex(FModel->index(Row, static_cast<int>(I)));
    break;
  }
  FGrid->setFocus();
}

void TGridPanel::BeforePost() {
  const std::string Refusal = FModel->Refusal();
  if (Refusal.empty()) return;
  // The flag lets ErrorShown tell this refusal apart from any other failure; only a refusal
  // reopens the cell.
  FRefusalRaised = true;
  throw platform::Exception(Refusal);
}

std::exception_ptr TGridPanel::PostPending() { return FGrid->PostEdit(); }

void TGridPanel::ErrorShown() {
  if (!FRefusalRaised) return;
  FRefusalRaised = false;
  // The view that raised is still inside its own handler.
  FGuard.Post(this, [this] { EditRefusedCell(); });
}

void TGridPanel::EditRefusedCell() {
  const QModelIndex Cell = FModel->RefusedIndex();
  if (!Cell.isValid()) return;
  FGrid->setCurrentIndex(Cell);
  FGrid->setFocus();
  FGrid->edit(Cell);
}

}  // namespace manager
