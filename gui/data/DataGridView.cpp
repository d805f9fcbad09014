#include "gui/data/DataGridView.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <utility>

#include "engine/datasets/base/DataSet.h"
#include "gui/data/DataSelectionModel.h"
#include "gui/data/DataSetTableModel.h"

namespace gui {

namespace {

// What a cell editor holds, as its delegate would store it.
QString EditorText(const QWidget& Editor) { return Editor.metaObject()->userProperty().read(&Editor).toString(); }

}  // namespace

// Draws a cell in the look its model's roles give; the selection shows only
// where the grid wants it shown, and there the grid's colours stay.
class TDataGridView::TDelegate : public QStyledItemDelegate {
public:
  explicit TDelegate(TDataGridView& Grid) : QStyledItemDelegate(&Grid), FGrid(Grid) {}

  // A text cell takes no more characters than its field holds, so that a
  // long text is stopped as it is typed rather than refused at the post.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    const int limit = FGrid.FModel ? FGrid.FModel->MaxTextLength(Index.column()) : 0;
    if (line && limit > 0) line->setMaxLength(limit);
    return editor;
  }

  // A box over the window (the refusal's own), or another window taking
  // the activation, is no leaving of the cell: the editor is neither stored
  // nor closed, and gets the focus back with the window, so that a refusal
  // is not told a second time under its own box.
  bool eventFilter(QObject* Object, QEvent* Event) override {
    if (Event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(Event)->reason() == Qt::ActiveWindowFocusReason)
      return false;
    return QStyledItemDelegate::eventFilter(Object, Event);
  }

  // A value the dataset refused (a number its field cannot hold) is
  // remembered, so that the editor stays open with what was typed.
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
    QStyledItemDelegate::setModelData(Editor, Model, Index);
    FGrid.FCommitRefused = FGrid.FModel && FGrid.FModel->TakeSetRefused();
  }

protected:
  // Painting and sizing both start here, so that a bold row fits a fitted column.
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    const QPalette gridColours = Option->palette;
    QStyledItemDelegate::initStyleOption(Option, Index);
    const bool selected = Option->state.testFlag(QStyle::State_Selected);
    const bool showSelected = selected && (FGrid.FAlwaysShowSelection || FGrid.hasFocus());
    if (!showSelected) {
      Option->state &= ~QStyle::State_Selected;
      return;
    }
    Option->palette = gridColours;
    Option->backgroundBrush = QBrush();
  }

private:
  TDataGridView& FGrid;
};

TDataGridView::TDataGridView(QWidget* Parent) : QTableView(Parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new TDelegate(*this));
  setShowGrid(true);
  setWordWrap(false);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
          [this](int, int From, int To) { emit ColumnMoved(From, To); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &TDataGridView::ScrollBarAction);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Column, int, int Width) {
    if (FModel) FModel->SetColumnWidth(Column, Width);
  });
}

TDataGridView::~TDataGridView() = default;

void TDataGridView::SetDataModel(TDataSetTableModel* Model) {
  FModel = Model;
  QItemSelectionModel* old = selectionModel();
  setModel(Model);
  FSelection = new TDataSelectionModel(Model, this);
  FSelection->OnCanSelect = [this](const QModelIndex& Index) {
    bool allowed = false;
    FGuard->Run([&] { allowed = LeaveEditor(Index) && CanSelectCell(Index.column(), Index.row()); });
    // A refused value stays in the editor, to be mended or given up.
    if (QWidget* editor = allowed ? nullptr : OpenEditor()) editor->setFocus();
    return allowed;
  };
  Model->OnStorePending = [this] { StoreOpenEditor(); };
  FSelection->SetMarkCurrent(FMarkCurrentRow);
  setSelectionModel(FSelection);
  delete old;
  connect(Model, &QAbstractItemModel::modelReset, this, &TDataGridView::ApplyWidths);
  // Columns of the fields' own (no widths given) fit their first rows.
  connect(Model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int First, int) {
    if (First == 0 && FModel && !FModel->OwnColumns()) FitColumns();
  });
  connect(Model, &TDataSetTableModel::CurrentRowChanged, this, [this](int Row) {
    if (Row >= 0) scrollTo(model()->index(Row, std::max(currentIndex().column(), 0)));
  });
  ApplyWidths();
  if (!Model->OwnColumns() && Model->rowCount() > 0) FitColumns();
  if (Model->CurrentRow() >= 0) emit Model->CurrentRowChanged(Model->CurrentRow());
}

bool TDataGridView::CanSelectCell(int, int) { return true; }

QWidget* TDataGridView::OpenEditor() const {
  return state() == QAbstractItemView::EditingState ? indexWidget(currentIndex()) : nullptr;
}

void TDataGridView::StoreOpenEditor() {
  QWidget* editor = OpenEditor();
  if (!editor || !FModel) return;
  const QString text = EditorText(*editor);
  try {
    FModel->StoreText(currentIndex().column(), text);
    FRefusedText.reset();
  } catch (...) {
    FRefusedText = text;
    // The text cursor stays in the cell, also where a button or a tab
    // asked for the post: after the box, Escape gives the value up.
    editor->setFocus();
    throw;
  }
}

bool TDataGridView::LeaveEditor(const QModelIndex& Index) {
  QWidget* editor = OpenEditor();
  if (!editor || Index == currentIndex()) return true;
  // The editor's focus went first (a click), which told the refusal
  // already: the cell keeps it, in the row as out of it.
  if (FRefusedText && *FRefusedText == EditorText(*editor)) return false;
  // Within the row the delegate stores the value as the editor closes.
  if (Index.row() == currentIndex().row()) return true;
  StoreOpenEditor();
  return true;
}

std::exception_ptr TDataGridView::PostEdit() {
  qxl::TDataSet* dataSet = FModel ? FModel->DataSet() : nullptr;
  if (!dataSet || (dataSet->State() != qxl::dsEdit && dataSet->State() != qxl::dsInsert)) return nullptr;
  // The post stores what the open editor holds first; each step that leaves
  // the grid says its refusal once, a refusal told before as well.
  std::exception_ptr refusal;
  try {
    dataSet->Post();
  } catch (...) {
    refusal = std::current_exception();
  }
  if (QWidget* kept = refusal ? OpenEditor() : nullptr) kept->setFocus();
  return refusal;
}

void TDataGridView::SetAlwaysShowSelection(bool Value) {
  FAlwaysShowSelection = Value;
  viewport()->update();
}

void TDataGridView::SetMarkCurrentRow(bool Value) {
  FMarkCurrentRow = Value;
  if (FSelection) FSelection->SetMarkCurrent(Value);
}

std::vector<TDataColumn> TDataGridView::ScreenColumns() const {
  std::vector<TDataColumn> result;
  if (!FModel) return result;
  const std::vector<TDataColumn> shown = FModel->VisibleColumns();
  const QHeaderView* header = horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    // A section the host hid is not on screen, so no printout shows it either.
    if (logical < 0 || logical >= static_cast<int>(shown.size()) || header->isSectionHidden(logical)) continue;
    TDataColumn column = shown[static_cast<std::size_t>(logical)];
    column.Width = header->sectionSize(logical);
    result.push_back(column);
  }
  return result;
}

void TDataGridView::ApplyWidths() {
  if (!FModel) return;
  const std::vector<TDataColumn> shown = FModel->VisibleColumns();
  QSignalBlocker quiet(horizontalHeader());
  for (std::size_t i = 0; i < shown.size(); ++i) setColumnWidth(static_cast<int>(i), shown[i].Width);
}

void TDataGridView::FitColumns() {
  resizeColumnsToContents();
  for (int i = 0; i < FModel->columnCount(); ++i) FModel->SetColumnWidth(i, columnWidth(i));
}

void TDataGridView::MoveCurrentBy(int Steps) {
  if (!FModel || FModel->rowCount() == 0) return;
  const QModelIndex current = currentIndex();
  const int column = current.isValid() ? current.column() : 0;
  int row = current.isValid() ? current.row() : 0;
  const int step = Steps > 0 ? 1 : -1;
  for (int i = 0; i != Steps; i += step) {
    const int next = row + step;
    if (next < 0) return;
    if (next >= FModel->rowCount() && FModel->canFetchMore({})) FModel->fetchMore({});
    if (next >= FModel->rowCount()) return;
    selectionModel()->setCurrentIndex(FModel->index(next, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (currentIndex().row() != next) return;  // refused
    row = next;
  }
}

QModelIndex TDataGridView::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) {
  if (FModel && Action == MoveEnd && Modifiers.testFlag(Qt::ControlModifier)) FModel->FetchAll();
  return QTableView::moveCursor(Action, Modifiers);
}

void TDataGridView::ScrollBarAction(int Action) {
  if (!FModel || Action != QAbstractSlider::SliderToMaximum || !FModel->canFetchMore({})) return;
  FModel->FetchAll();
  // The range grows with the rows read; the slider's move goes to its new end.
  executeDelayedItemsLayout();
  updateGeometries();
  verticalScrollBar()->setSliderPosition(verticalScrollBar()->maximum());
}

void TDataGridView::PostOrCancel(bool Post) {
  FGuard->Run([&] {
    qxl::TDataSet* dataSet = FModel ? FModel->DataSet() : nullptr;
    if (!dataSet || (dataSet->State() != qxl::dsEdit && dataSet->State() != qxl::dsInsert)) return;
    if (Post)
      dataSet->Post();
    else
      dataSet->Cancel();
  });
}

void TDataGridView::keyPressEvent(QKeyEvent* Event) {
  FGuard->Run([&] {
    const qxl::TDataSet* dataSet = FModel ? FModel->DataSet() : nullptr;
    const bool editing = dataSet && (dataSet->State() == qxl::dsEdit || dataSet->State() == qxl::dsInsert);
    // An open editor without the focus (it went to the grid) is given up
    // by Escape as well.
    if (Event->key() == Qt::Key_Escape && state() == QAbstractItemView::EditingState) {
      if (QWidget* editor = OpenEditor()) {
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        return;
      }
    }
    // Outside an edit the keys go on (Esc closes the dialog the grid sits in).
    if (editing && state() != QAbstractItemView::EditingState) {
      if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        PostOrCancel(true);
        return;
      }
      if (Event->key() == Qt::Key_Escape) {
        PostOrCancel(false);
        return;
      }
    }
    QTableView::keyPressEvent(Event);
  });
}

void TDataGridView::wheelEvent(QWheelEvent* Event) {
  FGuard->Run([&] {
    FWheelRest += Event->angleDelta().y();
    const int steps = FWheelRest / 120;
    FWheelRest -= steps * 120;
    if (steps != 0) MoveCurrentBy(-steps);
    Event->accept();
  });
}

bool TDataGridView::edit(const QModelIndex& Index, QAbstractItemView::EditTrigger Trigger, QEvent* Event) {
  const bool opens = FModel && Index.isValid() && state() != QAbstractItemView::EditingState &&
                     FModel->flags(Index).testFlag(Qt::ItemIsEditable) &&
                     (Trigger == QAbstractItemView::AllEditTriggers || editTriggers().testFlag(Trigger));
  if (!opens) return QTableView::edit(Index, Trigger, Event);
  return FGuard->Answer(
      [&] {
        qxl::TDataSet* dataSet = FModel->DataSet();
        if (Index.row() != FModel->CurrentRow()) return false;
        if (dataSet && dataSet->State() == qxl::dsBrowse) dataSet->Edit();
        FRefusedText.reset();
        return QTableView::edit(Index, Trigger, Event);
      },
      false);
}

void TDataGridView::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
  // A refused value was told by the guard; the editor keeps it to be mended
  // or given up (Escape).
  if (std::exchange(FCommitRefused, false) && Hint != QAbstractItemDelegate::RevertModelCache) {
    FRefusedText = EditorText(*Editor);
    Editor->setFocus();
    return;
  }
  FRefusedText.reset();
  FGuard->Run([&] {
    QTableView::closeEditor(Editor, Hint);
    if (Hint == QAbstractItemDelegate::SubmitModelCache) PostOrCancel(true);
    if (Hint == QAbstractItemDelegate::RevertModelCache) PostOrCancel(false);
  });
}

}  // namespace gui
