/*
 * A row of tool buttons that moves through, edits, posts, cancels and refreshes the dataset behind
 * a data source. The navigator's own data link passes the dataset's active, editing, data and
 * scroll changes to UpdateButtons, which enables each button's action from the dataset's state. A
 * click runs its dataset call through the guard and then refreshes the buttons. Each button is a
 * QAction and a QToolButton kept at the same index, which is the TNavigateBtn value.
 */
#include "gui/data/DataNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/DataSet.h"

namespace gui {

// Each notification from the dataset recomputes every button, whatever changed.
class TDataNavigator::TLink final : public qxl::TDataLink {
public:
  explicit TLink(TDataNavigator& Navigator) : FNavigator(Navigator) {}

protected:
  void ActiveChanged() override { FNavigator.UpdateButtons(); }
  void EditingChanged() override { FNavigator.UpdateButtons(); }
  void DataSetChanged() override { FNavigator.UpdateButtons(); }
  void DataSetScrolled() override { FNavigator.UpdateButtons(); }

private:
  TDataNavigator& FNavigator;
};

namespace {

struct TButtonText {
  const char* Text;
  const char* Hint;
};

// Indexed by the TNavigateBtn value cast from the loop index, so the entries must stay in the
// enum's order, one per button.
constexpr std::array<TButtonText, TDataNavigator::ButtonCount> ButtonTexts = {{
    {"|<", "First record"},
    {"<", "Prior record"},
    {">", "Next record"},
    {">|", "Last record"},
    {"+", "Insert record"},
    {"^", "Edit record"},
    {"\u2713", "Post edit"},
    {"x", "Cancel edit"},
    {"\u21bb", "Refresh data"},
}};

}  // namespace

TDataNavigator::TDataNavigator(QWidget* Parent) : QWidget(Parent), FLink(std::make_unique<TLink>(*this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (std::size_t i = 0; i < ButtonCount; ++i) {
    const auto button = static_cast<TNavigateBtn>(i);
    auto* action = new QAction(QString::fromUtf8(ButtonTexts[i].Text), this);
    action->setToolTip(QString::fromUtf8(ButtonTexts[i].Hint));
    // The button is captured by value, so each action keeps its own button after the loop moves
    // on.
    connect(action, &QAction::triggered, this, [this, button] { Click(button); });
    auto* tool = new QToolButton(this);
    tool->setDefaultAction(action);
    tool->setAutoRaise(false);
    layout->addWidget(tool);
    FActions[i] = action;
    FButtons[i] = tool;
  }
  UpdateButtons();
}

TDataNavigator::~TDataNavigator() = default;

qxl::TDataSource* TDataNavigator::DataSource() const { return FLink->DataSource(); }

void TDataNavigator::SetDataSource(qxl::TDataSource* Source) {
  FLink->SetDataSource(Source);
  // The buttons follow the new source at once, also when there is no source (all disabled).
  UpdateButtons();
}

void TDataNavigator::SetVisibleButtons(const std::vector<TNavigateBtn>& Buttons) {
  // A tool button outside a tool bar stays on screen when its action is
  // hidden, so both go.
  for (std::size_t i = 0; i < ButtonCount; ++i) {
    const bool shown = std::find(Buttons.begin(), Buttons.end(), static_cast<TNavigateBtn>(i)) != Buttons.end();
    FActions[i]->setVisible(shown);
    FButtons[i]->setVisible(shown);
  }
}

void TDataNavigator::Click(TNavigateBtn Button) {
  FGuard->Run([&] { Run(Button); });
  // Runs after the guard, so the buttons show the dataset's state even when the call raised.
  UpdateButtons();
}

void TDataNavigator::Run(TNavigateBtn Button) {
  qxl::TDataSet* dataSet = FLink->DataSet();
  // A disabled action does nothing here, so the rules of UpdateButtons also hold for a click that
  // arrives after the state changed.
  if (!dataSet || !Action(Button)->isEnabled()) return;
  switch (Button) {
    case TNavigateBtn::nbFirst: dataSet->First(); break;
    case TNavigateBtn::nbPrior: dataSet->Prior(); break;
    case TNavigateBtn::nbNext: dataSet->Next(); break;
    case TNavigateBtn::nbLast: dataSet->Last(); break;
    // The insert button appends a record rather than inserting at the current one.
    case TNavigateBtn::nbInsert: dataSet->Append(); break;
    case TNavigateBtn::nbEdit: dataSet->Edit(); break;
    case TNavigateBtn::nbPost: dataSet->Post(); break;
    case TNavigateBtn::nbCancel: dataSet->Cancel(); break;
    case TNavigateBtn::nbRefresh: dataSet->Refresh(); break;
  }
}

void TDataNavigator::UpdateButtons() {
  const qxl::TDataSet* dataSet = FLink->DataSet();
  // Without a dataset every flag below is false, and the && in each enable call stops before
  // dataSet is used, so a null dataset is never touched.
  const bool active = FLink->Active() && dataSet;
  const bool browse = active && dataSet->State() == qxl::dsBrowse;
  const bool editing = active && (dataSet->State() == qxl::dsEdit || dataSet->State() == qxl::dsInsert);
  const bool canModify = active && dataSet->CanModify();
  const auto set = [this](TNavigateBtn Button, bool Enabled) { Action(Button)->setEnabled(Enabled); };
  set(TNavigateBtn::nbFirst, browse && !dataSet->Bof());
  set(TNavigateBtn::nbPrior, browse && !dataSet->Bof());
  set(TNavigateBtn::nbNext, browse && !dataSet->Eof());
  set(TNavigateBtn::nbLast, browse && !dataSet->Eof());
  set(TNavigateBtn::nbInsert, browse && canModify);
  set(TNavigateBtn::nbEdit, browse && canModify && !dataSet->IsEmpty());
  set(TNavigateBtn::nbPost, editing);
  set(TNavigateBtn::nbCancel, editing);
  set(TNavigateBtn::nbRefresh, browse);
}

}  // namespace gui
