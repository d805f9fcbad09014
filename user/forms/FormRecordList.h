#pragma once
// The task list's form: the grid over the list's logic, which the views take
// into their panels in turn. A moved column re-sorts the list; the person
// entering the grid (a click, a key, a shortcut; not the window getting the
// focus back after a box) while a new task is edited puts the editor back on
// the grid's task.
// Where the view allows it, the current row is dragged out of the grid
// (onto the work list); the grid takes back only its own rows.
// Thread rule: the GUI thread; every handler runs through the guard.
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "gui/ExceptionGuard.h"
#include "user/forms/RecordDragRun.h"
#include "user/forms/RecordListGrid.h"
#include "user/logic/RecordListLogic.h"

namespace kemu {

class TfrmRecordList : public QWidget {
  Q_OBJECT

public:
  TfrmRecordList(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);

  // The grid's selection bar shown (a stored task) or hidden.
  void ShowSelection(bool Shown);
  // A task found deleted while the grid moves: rebuilt once the move is over.
  void RebuildRequested();

  TTessikDbGrid& Grid() { return FGrid->Grid(); }
  TRecordListGrid& ListGrid() { return *FGrid; }
  // Column titles by field, kept by the list for the next layout.
  void AssignColTitles(const std::map<std::string, std::string>& Titles);
  // After the list's columns changed (a view's layout): the grid follows.
  void ColumnsChanged() { FGrid->ApplyColumns(); }
  // The grid's fields in screen order, the style's hidden ones left out.
  std::vector<std::string> ScreenFields() const;
  // How a drag out of the grid runs (a real drag by default).
  TExecDrag ExecDrag = DefaultExecDrag();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // A drag starts only on the current row: a press the list refused to
  // move to drags nothing.
  void StartDrag(QPoint PressAt);
  bool GridDragEvent(QEvent* Event);

  TRecordListLogic& FList;
  gui::TExceptionGuard& FGuard;
  std::unique_ptr<TRecordListGrid> FGrid;
  const QObject* FGridObject = nullptr;
  const QObject* FGridViewport = nullptr;
};

}  // namespace kemu
