#pragma once
// The three views of the task list without their panels: each takes the one
// list in turn, hands it its WHERE and its column layout, and the own-tasks
// view keeps the work list in step with the list and the editor.
// Thread rule: the GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "user/logic/RecordListLogic.h"
#include "user/logic/WorkList.h"
#include "user/sql/TaskListSql.h"

namespace kemu {

enum class TViewKind { Own = 0, Unassigned = 1, All = 2 };

// What a view's panel is told: it takes the list's grid into its panel
// before a display and shows it after.
class TOverviewPanel {
public:
  virtual ~TOverviewPanel() = default;
  virtual void BeforeDisplay() = 0;
  virtual void AfterDisplay() = 0;
};

// The own-tasks panel also redraws its work list and buttons after a change.
class TOwnTasksPanel : public virtual TOverviewPanel {
public:
  virtual void WorkListChanged() = 0;
};

// The all-tasks panel also gives its filter's values and shows the cleaned
// subject written back.
class TAllTasksPanel : public virtual TOverviewPanel {
public:
  virtual TAllTasksFilter ReadFilter() = 0;
  virtual void WriteSubject(const std::string& Subject) = 0;
};

class TOverviewLogic {
public:
  TOverviewLogic(TRecordListLogic& List, TOverviewPanel& Panel) : FList(List), FPanel(Panel) {}
  virtual ~TOverviewLogic() = default;
  TOverviewLogic(const TOverviewLogic&) = delete;
  TOverviewLogic& operator=(const TOverviewLogic&) = delete;

  // The logged-on user (me of the WHERE clauses).
  void SetUserId(std::int32_t Id) { FUserId = Id; }
  // Takes the list: its events, this view's columns, a rebuild. False when
  // the stored layout was replaced by the defaults.
  bool Display();
  // The list's columns as this view's layout (at a switch and at close).
  void SaveGridColumns() { Columns = FList.Layout(); }
  // The filter's update button: a changed task is saved or asked for first.
  virtual void Update() { FList.Reload(); }
  virtual std::string WhereClause() = 0;
  virtual bool EnableDragging() const { return false; }

  // The view's stored column layout (fields, titles and widths).
  gui::TColumnLayout Columns;

protected:
  virtual void HookList();
  TRecordListLogic& FList;
  TOverviewPanel& FPanel;
  std::int32_t FUserId = 0;
};

class TOwnTasksView : public TOverviewLogic {
public:
  TOwnTasksView(TRecordListLogic& List, TOwnTasksPanel& Panel);
  std::string WhereClause() override { return OwnTasksWhere(FUserId); }
  bool EnableDragging() const override { return true; }

  // The stored ids, loaded at the first list update after Display.
  void SetStoredWorkList(std::vector<std::int32_t> Ids) { FStoredIds = std::move(Ids); }
  // At close: the ids in the person's order; the stored ones while no list
  // was read to load them.
  std::vector<std::int32_t> StoreWorkList() const { return FInitWorkList ? FStoredIds : FWorkList.Ids(); }
  TWorkList& WorkList() { return FWorkList; }
  // A click on the work list: the list moves to the selected item's task.
  void WorkListClick();
  // Add the list's current task.
  void AddCurrent();
  // A task dropped on the work list before DropIndex (the count: below the
  // last item); an item dragged out of it that nobody took.
  void Drop(const TRecordDrag& Drag, int DropIndex);
  void DraggedOut(const TRecordDrag& Drag);

protected:
  void HookList() override;

private:
  void ListAfterUpdate();
  void Changed();

  TOwnTasksPanel& FOwnPanel;
  TWorkList FWorkList;
  std::vector<std::int32_t> FStoredIds;
  bool FInitWorkList = true;
};

class TUnassignedView : public TOverviewLogic {
public:
  using TOverviewLogic::TOverviewLogic;
  std::string WhereClause() override { return UnassignedTasksWhere(FUserId); }
};

class TAllTasksView : public TOverviewLogic {
public:
  TAllTasksView(TRecordListLogic& List, TAllTasksPanel& Panel) : TOverviewLogic(List, Panel), FAllPanel(Panel) {}
  std::string WhereClause() override;
  // A subject the code page cannot hold is refused with its characters
  // named, before the list is left.
  void Update() override;

private:
  TAllTasksPanel& FAllPanel;
};

// The condition box after a choice in the state filter: enabled only for
// "*", "closed" for a closing state, else "open".
struct TConditionBox {
  bool Enabled = true;
  int ItemIndex = scOpen;
  bool PeriodEnabled = false;
  bool operator==(const TConditionBox&) const = default;
};
TConditionBox ConditionAfterStateChange(std::int32_t StateExtension);
inline bool PeriodEnabled(int ConditionIndex) { return ConditionIndex > 1; }

}  // namespace kemu
