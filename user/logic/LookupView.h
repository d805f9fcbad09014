#pragma once
// What the logic asks of a lookup frame, which picks a row of a lookup table
// by its text while the program works with the row's id: the task editor's
// choice of a row, shown or reset, and whether the person changed it; the
// main window's reload of a client list. The frame runs its own query; the
// widget implements these, the headless driver and the tests a double
// without a widget.
// Thread rule: the GUI thread.
#include <cstdint>
#include <string>

namespace kemu {

class TLookupView {
public:
  virtual ~TLookupView() = default;
  // The current item's id and extension; -1 with an empty list.
  virtual std::int32_t ItemId() = 0;
  virtual std::int32_t ItemExtension() = 0;
  // The item of Id, else the first with the row's text (or "?") over it.
  virtual void ItemShow(std::int32_t Id) = 0;
  // The item of Id, else the first; not a person's change.
  virtual void ItemReset(std::int32_t Id) = 0;
  // Only the person's choices set it.
  virtual bool Modified() const = 0;
  virtual void SetModified(bool Value) = 0;
  // Whether the frame's rows were read: a list another program kept from
  // being read is not an empty list, and offers no row to store.
  virtual bool ListRead() const = 0;
  // The frame's rows read again (after the host's own items), the item
  // shown and the person's typing kept; a failure passes to the caller and
  // leaves the list not read, its items, item and typing as they were.
  virtual void ReadList() = 0;
};

// A client frame, whose rows the main window reads again after a client is added.
class TLookupListView : public TLookupView {
public:
  virtual void Clear() = 0;
  // Extension -1 for items the host adds ("*").
  virtual void AddItem(std::int32_t Id, const std::string& Text, std::int32_t Extension) = 0;
  // Appends the rows of Sql; false (reported) when a row failed, the rows before it kept.
  virtual bool LoadActiveItems(const std::string& Sql) = 0;
  // As ReadList, with the rows of Sql after a "*" item (id -1) for WithStar.
  virtual void ReadListOf(const std::string& Sql, bool WithStar) = 0;
};

}  // namespace kemu
