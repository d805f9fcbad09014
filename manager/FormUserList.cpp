/*
 * Builds the users page from a grid panel bound to a query on the task database, plus a button
 * that hands password clearing to TUserListLogic. Scrolls and posts refresh the grid's record
 * hint. Before a post, the panel's text refusal runs first and the logic's check second. FormShow
 * calls the logic's Show before applying the Users page's column rules, since ApplyPage reads the
 * model's columns.
 */
#include "manager/FormUserList.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common/PasswordKeys.h"
#include "gui/ExceptionGuard.h"
#include "manager/GridPanel.h"
#include "manager/ManagerPages.h"
#include "manager/ManagerTexts.h"
#include "manager/UserListLogic.h"

namespace manager {

TfrmUserList::TfrmUserList(gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent),
      FGuard(Guard),
      FPanel(new TGridPanel(Guard, this)),
      FspClearPwd(new QPushButton("Clear Password", this)) {
  FQuery.SetDatabaseName(kemu::TaskDatabaseName);
  FPanel->SetNavigatorSet(TNavigatorSet::A);
  FPanel->Bind(&FQuery);
  const QString Hint = "Clear password and settings of the selected user";
  FspClearPwd->setToolTip(Hint);
  FspClearPwd->setStatusTip(Hint);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FspClearPwd);
  Buttons->addStretch(1);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FPanel, 1);
  Layout->addLayout(Buttons);

  FLogic = std::make_unique<TUserListLogic>(FQuery, Prompts, kemu::SetUserPassword);
  FQuery.AfterScroll = [this](qxl::TDataSet& DataSet) { FPanel->ShowRecordHint(DataSet); };
  FQuery.AfterPost = FQuery.AfterScroll;
  // A refused name is told before a settings row is made for the user.
  FQuery.BeforePost = [this](qxl::TDataSet&) {
    FPanel->BeforePost();
    FLogic->BeforePost();
  };
  connect(FspClearPwd, &QPushButton::clicked, this, Guard.Slot([this] { FLogic->ClearPassword(); }));
}

TfrmUserList::~TfrmUserList() {
  // The handlers capture this, so they are cleared first; no dataset event during teardown can
  // then reach the logic or the panel after they are reset or unbound.
  FQuery.AfterScroll = FQuery.AfterPost = FQuery.BeforePost = nullptr;
  FLogic.reset();
  FPanel->Bind(nullptr);
  // A close that fails is told, not left to end the program from a destructor.
  FGuard.Run([this] { FQuery.Close(); });
}

void TfrmUserList::FormShow() {
  FLogic->Show();
  FPanel->ApplyPage(PageDef(piUsers));
}

}  // namespace manager
