/*
 * Keeps the items in a vector, with FSelected as an index into it (-1 for none). FTextOf gives
 * each task's text, and an empty text means the task is not shown. Load and Refresh use that to
 * drop items. Moves, drops and inserts end with the item they placed selected.
 */
#include "user/logic/WorkList.h"

#include <algorithm>

namespace kemu {

bool TWorkList::Load(const std::vector<std::int32_t>& Ids) {
  FItems.clear();
  FSelected = -1;
  for (std::int32_t Id : Ids) {
    std::string Text = FTextOf(Id);
    // An id with no text, or one already listed, is skipped. Stored ids {5, 5, 9} with 9 not shown
    // load one item, 5.
    if (!Text.empty() && IndexOf(Id) < 0) FItems.push_back({Id, std::move(Text)});
  }
  if (FItems.empty()) return false;
  FSelected = 0;
  return true;
}

bool TWorkList::Refresh() {
  const int Remembered = FSelected;
  // Walks backwards, so a removal never shifts an item not yet visited. A removal above the
  // selection moves FSelected down one, so it keeps the same item.
  for (int i = Count() - 1; i >= 0; --i) {
    TWorkListItem& Item = FItems[static_cast<std::size_t>(i)];
    std::string Text = FTextOf(Item.Id);
    if (Text.empty()) {
      RemoveAt(i);
      if (FSelected > i) --FSelected;
    } else {
      Item.Text = std::move(Text);
    }
  }
  // True only when the selected item itself went, since RemoveAt then set -1. Selected 2 of 3
  // items, item 2 gone: 2 items remain, and index 1 is selected.
  if (FItems.empty() || FSelected >= 0 || Remembered < 0) return false;
  FSelected = std::min(Remembered, Count() - 1);
  return true;
}

std::vector<std::int32_t> TWorkList::Ids() const {
  std::vector<std::int32_t> Ids;
  for (const TWorkListItem& Item : FItems) Ids.push_back(Item.Id);
  return Ids;
}

void TWorkList::SelectTask(std::int32_t TaskId) { FSelected = TaskId < 0 ? -1 : IndexOf(TaskId); }

void TWorkList::Add(std::int32_t TaskId) {
  if (TaskId < 0 || IndexOf(TaskId) >= 0) return;
  FItems.push_back({TaskId, FTextOf(TaskId)});
  FSelected = Count() - 1;
}

void TWorkList::InsertAt(std::int32_t TaskId, int Index) {
  const int Listed = IndexOf(TaskId);
  if (Listed >= 0) {
    FSelected = Listed;
    return;
  }
  // An index outside the list is clamped, so passing the count inserts at the end.
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, {TaskId, FTextOf(TaskId)});
  FSelected = Index;
}

void TWorkList::Move(int From, int To) {
  if (From < 0 || From >= Count()) return;
  if (To >= Count()) To = Count() - 1;
  To = std::max(To, 0);
  // Copied before the erase, which would invalidate a reference into the vector.
  const TWorkListItem Item = FItems[static_cast<std::size_t>(From)];
  FItems.erase(FItems.begin() + From);
  FItems.insert(FItems.begin() + To, Item);
  FSelected = To;
}

void TWorkList::Drop(const TRecordDrag& Drag, int DropIndex) {
  if (Drag.FromGrid()) return InsertAt(Drag.Id, DropIndex);
  const int From = IndexOf(Drag.Id);
  if (From >= 0) Move(From, DropIndex);
}

void TWorkList::DraggedOut(const TRecordDrag& Drag) {
  // Only a drag from the list itself removes an item. An id no longer listed gives -1, which
  // RemoveAt ignores.
  if (!Drag.FromGrid()) RemoveAt(IndexOf(Drag.Id));
}

void TWorkList::ShiftUp() {
  if (FSelected > 0) Move(FSelected, FSelected - 1);
}

void TWorkList::ShiftDown() {
  if (FSelected >= 0 && FSelected < Count() - 1) Move(FSelected, FSelected + 1);
}

void TWorkList::Delete() {
  if (FSelected < 0) return;
  const int Removed = FSelected;
  RemoveAt(Removed);
  // The item above the deleted one is selected, or the new first item when index 0 went.
  if (!FItems.empty()) FSelected = std::max(Removed - 1, 0);
}

void TWorkList::RemoveAt(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
  if (FSelected == Index) FSelected = -1;
}

TWorkListButtons TWorkList::Buttons() const {
  if (FSelected < 0) return {};
  // Order is Add, Up, Down, Delete. Add turns off while an item is selected. With no selection
  // only Add is on.
  return {false, FSelected > 0 && Count() >= 2, FSelected < Count() - 1, true};
}

int TWorkList::IndexOf(std::int32_t TaskId) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].Id == TaskId) return i;
  return -1;
}

}  // namespace kemu
