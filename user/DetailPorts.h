#pragma once
// What the task editor's logic asks of the parts around it, so that it runs
// with the real widgets in the program and with plain stand-ins in the
// headless driver and the tests: a lookup choice (the combo frame), the
// description editor and the debug messages.
// Thread rule: the GUI thread.
#include <cstdint>
#include <string>

namespace kemu {

// One lookup frame as the editor uses it.
class ILookupChoice {
public:
  virtual ~ILookupChoice() = default;
  virtual std::int32_t ItemId() const = 0;
  // -1 for the "*" item.
  virtual std::int32_t ItemExtension() const = 0;
  // The person chose another item since the last ItemShow or reset.
  virtual bool Modified() const = 0;
  virtual void SetModified(bool Value) = 0;
  // Shows the row Id (also an inactive one) and clears Modified.
  virtual void ItemShow(std::int32_t Id) = 0;
  // Selects Id, or the first item when Id is not listed; no change event.
  virtual void ItemReset(std::int32_t Id) = 0;
};

// The task's description: a Memos row shown and edited.
class IDescriptionEditor {
public:
  virtual ~IDescriptionEditor() = default;
  // An empty, unmodified text.
  virtual void New() = 0;
  // Shows the row MemoId; the text is then unmodified.
  virtual void Load(std::int32_t MemoId, std::int32_t UpdateCounter) = 0;
  // Writes the text shown into the row MemoId; the text is then unmodified.
  virtual void Save(std::int32_t MemoId, std::int32_t UpdateCounter) = 0;
  // Makes an empty Memos row; its id, 0 when none was made.
  virtual std::int32_t InsertRecord() = 0;
  virtual bool IsEmpty() const = 0;
  virtual bool TextModified() const = 0;
};

// The debug output's levels that the forms report at.
class IMessageLog {
public:
  virtual ~IMessageLog() = default;
  virtual void Info(const std::string& Text) = 0;
  virtual void Warning(const std::string& Text) = 0;
  virtual void Error(const std::string& Text) = 0;
  virtual void Fatal(const std::string& Text) = 0;
};

}  // namespace kemu
