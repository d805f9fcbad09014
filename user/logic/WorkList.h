#pragma once
// The personal work list of the own-tasks view without its list box: task
// ids with their texts in the person's order, one selected or none, and
// which of the four buttons may be used. Tasks that left the person's open
// list drop out when the list is loaded or refreshed.
// Thread rule: the GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "user/logic/RecordDrag.h"

namespace kemu {

struct TWorkListItem {
  std::int32_t Id = 0;
  std::string Text;
  bool operator==(const TWorkListItem&) const = default;
};

struct TWorkListButtons {
  bool Add = true, Up = false, Down = false, Delete = false;
  bool operator==(const TWorkListButtons&) const = default;
};

class TWorkList {
public:
  // The text of a task in the list shown, "" when it is not there.
  using TTextOf = std::function<std::string(std::int32_t TaskId)>;

  explicit TWorkList(TTextOf TextOf) : FTextOf(std::move(TextOf)) {}

  // The stored ids; true when an item is then selected.
  bool Load(const std::vector<std::int32_t>& Ids);
  // True when the selection moved to another item (its task to be shown).
  bool Refresh();
  std::vector<std::int32_t> Ids() const;

  // The editor shows TaskId (-1: none): its item is selected, if any.
  void SelectTask(std::int32_t TaskId);
  void Add(std::int32_t TaskId);
  // Inserts before Index (the count: at the end); a listed task is selected.
  void InsertAt(std::int32_t TaskId, int Index);
  // Moves the item at From to To (the count: to the end), selected.
  void Move(int From, int To);
  // A drop before DropIndex (the count: below the last item): a task from
  // the grid is inserted there (a listed one only selected), an item of the
  // list itself moves there; found by its id, so a list changed during the
  // drag moves the right item or none.
  void Drop(const TRecordDrag& Drag, int DropIndex);
  // A drag out of the list that nobody took: its item goes.
  void DraggedOut(const TRecordDrag& Drag);
  void ShiftUp();
  void ShiftDown();
  void Delete();
  void RemoveAt(int Index);
  void Select(int Index) { FSelected = Index >= 0 && Index < Count() ? Index : -1; }

  const std::vector<TWorkListItem>& Items() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  int Selected() const { return FSelected; }
  // The selected item's task, -1 without one.
  std::int32_t SelectedId() const { return FSelected < 0 ? -1 : FItems[static_cast<std::size_t>(FSelected)].Id; }
  TWorkListButtons Buttons() const;

private:
  int IndexOf(std::int32_t TaskId) const;

  TTextOf FTextOf;
  std::vector<TWorkListItem> FItems;
  int FSelected = -1;
};

}  // namespace kemu
