#pragma once
// The data grid: a table view over a TDataSetTableModel whose current row
// is the dataset's current record. Rows are selected whole; the wheel moves
// the current record one row per step; Enter posts and Esc cancels an edit
// in place, and a value the field refuses keeps the cell and the editor with
// what was typed and its text cursor, told once, whatever leaves the cell (a
// key, a click on another row or column, a post from elsewhere); a box or
// another window taking the activation is no leaving of the cell. Columns
// are resizable and
// movable (a move is told by ColumnMoved), their widths are the model
// columns' widths in pixels. A cell takes the font, text colour and
// background of its model's font, foreground and background roles; a row
// drawn selected keeps the grid's colours. Thread rule: the GUI thread;
// every handler runs through the error handler.
#include <QTableView>

#include <exception>
#include <optional>
#include <vector>

#include "gui/ExceptionGuard.h"
#include "gui/data/DataColumn.h"

namespace gui {

class TDataSetTableModel;
class TDataSelectionModel;

class TDataGridView : public QTableView {
  Q_OBJECT

public:
  explicit TDataGridView(QWidget* Parent = nullptr);
  ~TDataGridView() override;

  TDataSetTableModel* DataModel() const { return FModel; }
  // The model stays the caller's; the grid makes its selection model.
  void SetDataModel(TDataSetTableModel* Model);

  // The program's guard, through which every entry from Qt runs; until one
  // is set, a guard of the widget's own reports on the error stream.
  void SetGuard(TExceptionGuard& Guard) { FGuard = &Guard; }
  TExceptionGuard& Guard() const { return *FGuard; }

  // The selection shows also while the grid has no focus.
  bool AlwaysShowSelection() const { return FAlwaysShowSelection; }
  void SetAlwaysShowSelection(bool Value);
  // Whether the current row is selected; off, no row is, also after the
  // dataset moved or was read again, until a row is chosen in the grid or
  // the mark is set again.
  bool MarkCurrentRow() const { return FMarkCurrentRow; }
  void SetMarkCurrentRow(bool Value);
  void SetGridLines(bool Value) { setShowGrid(Value); }

  using QTableView::edit;

  // Posts the record being edited, what the open cell editor holds first,
  // as a step that leaves the grid (another page, the window closed) must.
  // Nothing when nothing is left unposted; else the refusal, not told yet,
  // for the caller to tell in its own words, the editor keeping what was
  // typed and the focus.
  std::exception_ptr PostEdit();

  // The columns on screen in screen order, with their present widths; a
  // section hidden in the view is left out.
  std::vector<TDataColumn> ScreenColumns() const;

signals:
  void ColumnMoved(int FromIndex, int ToIndex);

protected:
  // Whether the cell may become current; the grid allows every cell.
  virtual bool CanSelectCell(int Column, int Row);
  void keyPressEvent(QKeyEvent* Event) override;
  // Ctrl+End reads every record first, so that it reaches the last one.
  QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
  void wheelEvent(QWheelEvent* Event) override;
  void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;
  // The dataset goes into edit state as the cell editor opens, so that a
  // refused edit (a record another user changed or holds) is told before
  // anything is typed, and no editor opens then.
  bool edit(const QModelIndex& Index, QAbstractItemView::EditTrigger Trigger, QEvent* Event) override;

private:
  class TDelegate;
  void ApplyWidths();
  void FitColumns();
  void MoveCurrentBy(int Steps);
  // The scroll bar taken to its end (its End key or menu): every record read.
  void ScrollBarAction(int Action);
  void PostOrCancel(bool Post);
  // The cell editor that is open; nullptr when none is.
  QWidget* OpenEditor() const;
  // What the open editor holds into its field; raises the field's refusal,
  // the text it refused kept.
  void StoreOpenEditor();
  // Whether the current index may go to Index: leaving the row stores what
  // an open editor holds first; a refusal (told once) keeps the row.
  bool LeaveEditor(const QModelIndex& Index);

  TDataSetTableModel* FModel = nullptr;
  TDataSelectionModel* FSelection = nullptr;
  bool FAlwaysShowSelection = true;
  bool FMarkCurrentRow = true;
  int FWheelRest = 0;
  // The last commit of the cell editor was refused by the model.
  bool FCommitRefused = false;
  // The open editor's text that its field refused, told already; reset as
  // an editor opens or closes.
  std::optional<QString> FRefusedText;
  TExceptionGuard FOwnGuard{nullptr};
  TExceptionGuard* FGuard = &FOwnGuard;
};

}  // namespace gui
