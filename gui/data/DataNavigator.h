#pragma once
// The navigator: a row of buttons that moves and edits a data source's
// dataset (first, prior, next, last, insert, edit, post, cancel, refresh),
// each enabled by the dataset's state. Insert appends a new record. The
// host chooses which buttons show. Thread rule: the GUI thread; a dataset
// error of a button goes to the error handler.
#include <QAction>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "gui/ExceptionGuard.h"

namespace qxl {
class TDataSource;
}

namespace gui {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbEdit, nbPost, nbCancel, nbRefresh };

class TDataNavigator : public QWidget {
  Q_OBJECT

public:
  static constexpr std::size_t ButtonCount = 9;

  explicit TDataNavigator(QWidget* Parent = nullptr);
  ~TDataNavigator() override;

  qxl::TDataSource* DataSource() const;
  void SetDataSource(qxl::TDataSource* Source);
  // The program's guard, through which every entry from Qt runs; until one
  // is set, a guard of the widget's own reports on the error stream.
  void SetGuard(TExceptionGuard& Guard) { FGuard = &Guard; }
  TExceptionGuard& Guard() const { return *FGuard; }

  // The buttons shown, in the fixed order; the others are hidden.
  void SetVisibleButtons(const std::vector<TNavigateBtn>& Buttons);
  QAction* Action(TNavigateBtn Button) const { return FActions[static_cast<std::size_t>(Button)]; }
  // The button on screen that shows the action.
  QToolButton* Button(TNavigateBtn Button) const { return FButtons[static_cast<std::size_t>(Button)]; }
  // Runs what the button does, through the error handler.
  void Click(TNavigateBtn Button);
  // Enables the buttons by the dataset's present state.
  void UpdateButtons();

private:
  class TLink;
  void Run(TNavigateBtn Button);

  std::unique_ptr<TLink> FLink;
  std::array<QAction*, ButtonCount> FActions{};
  std::array<QToolButton*, ButtonCount> FButtons{};
  TExceptionGuard FOwnGuard{nullptr};
  TExceptionGuard* FGuard = &FOwnGuard;
};

}  // namespace gui
