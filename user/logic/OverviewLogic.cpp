/*
 * Gives the views their side of the one shared task list. Display hooks the list's events, hands
 * it the view's columns and rebuilds it between the panel's before and after calls. The own-tasks
 * view keeps the work list in step on each list update and grid selection and tells its panel
 * after each change. The all-tasks view builds its WHERE from the panel's filter and refuses a
 * subject the code page cannot hold. ConditionAfterStateChange maps a chosen state's extension to
 * the condition box.
 */
#include "user/logic/OverviewLogic.h"

#include "Common/StoredText.h"
#include "engine/datasets/base/Field.h"
#include "user/logic/UserFailure.h"

namespace kemu {

bool TOverviewLogic::Display() {
  FPanel.BeforeDisplay();
  HookList();
  // Kept is false when SetLayout fell back to the default columns; it is returned only after the
  // rebuild succeeds.
  const bool Kept = FList.SetLayout(Columns);
  try {
    FList.UpdateList();
  } catch (...) {
    // A list another user keeps from being read is shown empty in its
    // panel, where F5 reads it.
    FPanel.AfterDisplay();
    // The failure is passed on only after AfterDisplay, so the panel shows the grid again in
    // either case.
    throw;
  }
  FPanel.AfterDisplay();
  return Kept;
}

void TOverviewLogic::HookList() {
  // Each view sets the hooks again because the list is shared: the base clears the after-update
  // and selection hooks so that another view's stop firing. The WHERE is asked for at each update,
  // so a changed filter counts at the next rebuild.
  FList.OnBeforeUpdate = [this](std::string& Where) { Where = WhereClause(); };
  FList.OnAfterUpdate = nullptr;
  FList.OnGridSelectionChanged = nullptr;
  FList.SetEnableDragging(EnableDragging());
}

TOwnTasksView::TOwnTasksView(TRecordListLogic& List, TOwnTasksPanel& Panel)
    : TOverviewLogic(List, Panel),
      FOwnPanel(Panel),
      FWorkList([&List](std::int32_t Id) { return List.GetWorkListText(Id); }) {}

void TOwnTasksView::HookList() {
  // The base's hooks come first; this view then puts its own after-update and selection hooks over
  // the cleared ones.
  TOverviewLogic::HookList();
  FList.OnAfterUpdate = [this] { ListAfterUpdate(); };
  FList.OnGridSelectionChanged = [this](std::int32_t Id) {
    FWorkList.SelectTask(Id);
    Changed();
  };
}

void TOwnTasksView::ListAfterUpdate() {
  bool Selected = false;
  // The first update after construction loads the stored ids; each later one refreshes the items.
  // Both answer whether an item ends up selected.
  if (FInitWorkList) {
    // Loaded only once read whole: until then the close stores the stored ids.
    Selected = FWorkList.Load(FStoredIds);
    FInitWorkList = false;
  } else {
    Selected = FWorkList.Refresh();
  }
  if (FList.LoadRefused()) {
    // The task the list could not load is not asked for again: the work
    // list marks the editor's task, if it holds it.
    const std::int32_t Shown = FList.Detail().TaskListId();
    // The editor's id 0 means no stored task, which the work list takes as -1.
    FWorkList.SelectTask(Shown == 0 ? -1 : Shown);
  } else if (Selected) {
    // WorkListClick tells the panel itself, so returning here avoids telling it twice.
    return WorkListClick();
  }
  Changed();
}

void TOwnTasksView::WorkListClick() {
  const std::int32_t Id = FWorkList.SelectedId();
  // A negative id means no item is selected, and the list stays where it is.
  if (Id >= 0) FList.Locate(Id);
  Changed();
}

void TOwnTasksView::AddCurrent() {
  qxl::TQXLQuery& Query = FList.Query();
  // With no current row or a null Id nothing is added and the panel is not told.
  if (!Query.Active() || Query.IsEmpty() || Query.FieldByName("Id").IsNull()) return;
  FWorkList.Add(Query.FieldByName("Id").AsInteger());
  Changed();
}

void TOwnTasksView::Drop(const TRecordDrag& Drag, int DropIndex) {
  FWorkList.Drop(Drag, DropIndex);
  Changed();
}

void TOwnTasksView::DraggedOut(const TRecordDrag& Drag) {
  FWorkList.DraggedOut(Drag);
  Changed();
}

void TOwnTasksView::Changed() { FOwnPanel.WorkListChanged(); }

std::string TAllTasksView::WhereClause() {
  const TAllTasksWhere Where = AllTasksWhere(FUserId, FAllPanel.ReadFilter());
  // The panel is shown the subject as the WHERE was built from it.
  FAllPanel.WriteSubject(Where.Subject);
  return Where.Where;
}

void TAllTasksView::Update() {
  const std::string Characters = UnstorableCharacters(FAllPanel.ReadFilter().Subject);
  // Thrown before the base Update, so no changed task is saved or asked for and the list is not
  // reloaded.
  if (!Characters.empty()) throw EUserFailure(UnstorableText("The subject filter", Characters));
  TOverviewLogic::Update();
}

TConditionBox ConditionAfterStateChange(std::int32_t StateExtension) {
  TConditionBox Box;
  // Only a negative extension enables the box; above 99999 it takes scClosed, so 100000 gives
  // scClosed and 5 gives scOpen. The period follows PeriodEnabled for that index.
  Box.Enabled = StateExtension < 0;
  Box.ItemIndex = StateExtension > 99999 ? scClosed : scOpen;
  Box.PeriodEnabled = PeriodEnabled(Box.ItemIndex);
  return Box;
}

}  // namespace kemu
