#pragma once
// TfrmUserList, the "Users" page: the users in a grid over a live query
// with its navigator, and "Clear Password", over TUserListLogic.
// Thread rule: the GUI thread; every Qt entry runs through the guard.
#include <QWidget>

#include <memory>

#include "engine/sql/query/QXLQuery.h"

class QPushButton;

namespace gui {
class TExceptionGuard;
class TPrompts;
}  // namespace gui

namespace manager {

class TGridPanel;
class TUserListLogic;

class TfrmUserList : public QWidget {
  Q_OBJECT

public:
  TfrmUserList(gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);
  ~TfrmUserList() override;

  // Each time the tab is chosen.
  void FormShow();

  qxl::TQXLQuery& Query() { return FQuery; }
  TGridPanel* Panel() const { return FPanel; }
  QPushButton* spClearPwd() const { return FspClearPwd; }

private:
  gui::TExceptionGuard& FGuard;
  qxl::TQXLQuery FQuery;
  TGridPanel* FPanel;
  QPushButton* FspClearPwd;
  std::unique_ptr<TUserListLogic> FLogic;
};

}  // namespace manager
