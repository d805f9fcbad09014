#pragma once
// TfrmCategory, the "Categories" page: the categories in a grid with its
// navigator above the memo editor with the selected category's template,
// over TCategoryLogic. The editor's focus loss saves a changed template.
// Thread rule: the GUI thread; every Qt entry runs through the guard.
#include <QWidget>

#include <memory>

#include "engine/datasets/table/QXLTable.h"

class QSplitter;

namespace gui {
class TExceptionGuard;
class TPrompts;
class TfrmEditor;
}  // namespace gui

namespace manager {

class TCategoryLogic;
class TEditorTemplates;
class TGridPanel;

class TfrmCategory : public QWidget {
  Q_OBJECT

public:
  TfrmCategory(gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);
  ~TfrmCategory() override;

  // Each time the tab is chosen.
  void FormShow();
  // At close: a changed template is saved.
  void FormCloseQuery();

  qxl::TQXLTable& Table() { return FTable; }
  TGridPanel* Panel() const { return FPanel; }
  gui::TfrmEditor* Editor() const { return FEditor; }
  QSplitter* Splitter() const { return FSplitter; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  gui::TExceptionGuard& FGuard;
  qxl::TQXLTable FTable;
  TGridPanel* FPanel;
  QSplitter* FSplitter;
  gui::TfrmEditor* FEditor;
  std::unique_ptr<TEditorTemplates> FTemplates;
  std::unique_ptr<TCategoryLogic> FLogic;
};

}  // namespace manager
