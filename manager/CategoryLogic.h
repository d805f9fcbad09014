#pragma once
// The categories page without its widgets: the table of categories and the
// template text of the current one in the memo editor. Template text is
// never lost: a changed text is saved before the row changes, when the
// editor loses the focus and at close, and a category without a template
// row gets one when its text is first changed.
// Thread rule: the GUI thread.
#include <cstdint>

namespace qxl {
class TQXLTable;
}

namespace manager {

// The memo editor as the categories page uses it: texts of Memos rows by id.
class TTemplateEditor {
public:
  virtual ~TTemplateEditor() = default;
  virtual void Load(std::int64_t MemoId, std::int32_t UpdateCounter) = 0;
  // Empties the editor.
  virtual void New() = 0;
  virtual void Save(std::int64_t MemoId, std::int32_t UpdateCounter) = 0;
  // A new empty Memos row; its id.
  virtual std::int64_t InsertRecord() = 0;
  virtual bool Modified() const = 0;
};

class TCategoryLogic {
public:
  // Binds the table's scroll and post events; the table outlives the logic
  // or is closed before it goes.
  TCategoryLogic(qxl::TQXLTable& Table, TTemplateEditor& Editor);
  ~TCategoryLogic();
  TCategoryLogic(const TCategoryLogic&) = delete;
  TCategoryLogic& operator=(const TCategoryLogic&) = delete;

  // Each time the tab is chosen.
  void Show();
  std::int64_t GetTemplateId();
  void SaveTemplateIfModified();
  void EditorExit() { SaveTemplateIfModified(); }
  void CloseQuery() { SaveTemplateIfModified(); }

  void AfterScroll();
  void BeforeScroll() { SaveTemplateIfModified(); }
  void BeforePost();

private:
  // A template row for the current category, its id in Template_Id.
  std::int64_t MakeTemplateRow();

  qxl::TQXLTable& FTable;
  TTemplateEditor& FEditor;
};

}  // namespace manager
