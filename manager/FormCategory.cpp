/*
 * Builds the Categories page: a vertical splitter with the grid panel for the Categories table
 * above the memo editor. The editor reaches TCategoryLogic through the TEditorTemplates adapter.
 * After making the logic, the form replaces the table's AfterScroll and BeforePost handlers so
 * that the panel's record hint and post check run together with the logic's own steps.
 * BeforeScroll keeps the logic's binding. Focus leaving the editor's text saves a changed
 * template. The destructor unhooks everything before closing the table under the guard.
 */
#include "manager/FormCategory.h"

#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "gui/ExceptionGuard.h"
#include "gui/memo/MemoEditor.h"
#include "gui/memo/MemoTextEdit.h"
#include "manager/CategoryLogic.h"
#include "manager/GridPanel.h"
#include "manager/ManagerPages.h"
#include "manager/ManagerTexts.h"

namespace manager {

// The memo editor as the categories logic sees it.
class TEditorTemplates : public TTemplateEditor {
public:
  explicit TEditorTemplates(gui::TfrmEditor& Editor) : FEditor(Editor) {}
  void Load(std::int64_t MemoId, std::int32_t UpdateCounter) override {
    // Ids and counters are narrowed to the 32-bit unsigned values the editor's interface takes.
    FEditor.Load(static_cast<std::uint32_t>(MemoId), static_cast<std::uint32_t>(UpdateCounter));
  }
  void New() override { FEditor.New(); }
  void Save(std::int64_t MemoId, std::int32_t UpdateCounter) override {
    FEditor.Save(static_cast<std::uint32_t>(MemoId), static_cast<std::uint32_t>(UpdateCounter));
  }
  std::int64_t InsertRecord() override { return FEditor.InsertRecord(); }
  // Modified reports the editor's TextModified.
  bool Modified() const override { return FEditor.TextModified(); }

private:
  gui::TfrmEditor& FEditor;
};

namespace {
// These are the grid's starting height and both panes' minimum height, in pixels.
constexpr int DataTableHeight = 185;
constexpr int SplitterMinimum = 60;
}  // namespace

TfrmCategory::TfrmCategory(gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent), FGuard(Guard) {
  FTable.SetDatabaseName(kemu::TaskDatabaseName);
  FSplitter = new QSplitter(Qt::Vertical, this);
  FPanel = new TGridPanel(Guard, FSplitter);
  FPanel->SetNavigatorSet(TNavigatorSet::A);
  FPanel->Bind(&FTable);
  FEditor = new gui::TfrmEditor(Prompts, Guard, FSplitter);
  // The template editor hides the stamp action, its separator and the word-wrap button.
  FEditor->acInsertStamp()->setVisible(false);
  FEditor->tbbSeparatorBeforeStamp()->setVisible(false);
  FEditor->tbbWordWrap()->setVisible(false);
  const QString Hint = "Template text for selected category";
  FEditor->setToolTip(Hint);
  FEditor->Editor()->setStatusTip(Hint);
  // The filter sits on the inner text widget, so its focus loss reaches eventFilter.
  FEditor->Editor()->installEventFilter(this);
  FPanel->setMinimumHeight(SplitterMinimum);
  FEditor->setMinimumHeight(SplitterMinimum);
  FSplitter->setChildrenCollapsible(false);
  FSplitter->addWidget(FPanel);
  FSplitter->addWidget(FEditor);
  FSplitter->setStretchFactor(1, 1);
  // Initial sizes are 185 for the grid and 1000 for the editor. Stretch factor 1 gives the editor
  // any later growth.
  FSplitter->setSizes({DataTableHeight, 1000});
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FSplitter);

  FTemplates = std::make_unique<TEditorTemplates>(*FEditor);
  FLogic = std::make_unique<TCategoryLogic>(FTable, *FTemplates);
  // This replaces the handler bound by the logic's constructor: the panel's hint updates first,
  // then the template loads.
  FTable.AfterScroll = [this](qxl::TDataSet& DataSet) {
    FPanel->ShowRecordHint(DataSet);
    FLogic->AfterScroll();
  };
  FTable.AfterPost = [this](qxl::TDataSet& DataSet) { FPanel->ShowRecordHint(DataSet); };
  // A refused name is told before a template row is made for the category.
  FTable.BeforePost = [this](qxl::TDataSet&) {
    FPanel->BeforePost();
    FLogic->BeforePost();
  };
}

TfrmCategory::~TfrmCategory() {
  // The filter is removed first, so no focus change during teardown calls into the logic after it
  // is reset.
  FEditor->Editor()->removeEventFilter(this);
  FTable.AfterPost = nullptr;
  // The logic's destructor clears AfterScroll, BeforeScroll and BeforePost. Together with
  // AfterPost above, no handler still captures this when the table closes.
  FLogic.reset();
  FPanel->Bind(nullptr);
  // A close that fails is told, not left to end the program from a destructor.
  FGuard.Run([this] { FTable.Close(); });
}

void TfrmCategory::FormShow() {
  // The table is reopened on its index before the panel applies the page and selects the Category
  // column.
  FLogic->Show();
  FPanel->ApplyPage(PageDef(piCategories));
  FPanel->SelectField("Category");
}

void TfrmCategory::FormCloseQuery() { FLogic->CloseQuery(); }

bool TfrmCategory::eventFilter(QObject* Watched, QEvent* Event) {
  // A failing save is shown by the guard instead of escaping Qt's event dispatch. The event still
  // goes on to the base filter.
  if (Watched == FEditor->Editor() && Event->type() == QEvent::FocusOut) FGuard.Run([this] { FLogic->EditorExit(); });
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace manager
