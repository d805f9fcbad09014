/*
 * A log-on dialog. It fills a user lookup frame from TLoginLogic's user list and preselects the
 * index stored through TRegIo. On Ok it saves the chosen index, reads the user and checks the
 * typed password. Only an accepted check closes the dialog, with FiUserId, FUserName and
 * FiSettingId filled in; on other outcomes it stays open. The destructor releases the frame's
 * query.
 */
#include "user/forms/FormLogin.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Common/TaskSchema.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/DialogButtons.h"
#include "user/forms/ProductLabels.h"
#include "user/logic/LoginLogic.h"
#include "user/settings/RegIo.h"

namespace kemu {

TfrmLogin::TfrmLogin(TRegIo& RegIo, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, const TProductTexts& Texts,
                     QWidget* Parent)
    : QDialog(Parent),
      FRegIo(RegIo),
      FPrompts(Prompts),
      FGuard(Guard),
      FUsers(new TfmComboBox(this)),
      FPwd(new QLineEdit(this)) {
  setWindowTitle("Login");
  auto* layout = new QVBoxLayout(this);
  AddProductLabels(*this, *layout, Texts);
  auto* form = new QFormLayout;
  form->addRow("User:", FUsers);
  FPwd->setEchoMode(QLineEdit::Password);
  FPwd->setObjectName("tbPwd");
  form->addRow("Password:", FPwd);
  layout->addLayout(form);
  // The label is visible only when the user list comes back empty (set below).
  FNoUser = new QLabel(QString::fromUtf8(NoUserCanLogOnText), this);
  FNoUser->setObjectName("lblNoUser");
  FNoUser->setWordWrap(true);
  layout->addWidget(FNoUser);
  const TDialogButtons buttons = AddDialogButtons(*this, *layout, true);
  FOk = buttons.Ok;
  connect(FOk, &QPushButton::clicked, this, FGuard.Slot([this] { btOkClick(); }));

  FUsers->SetGuard(FGuard);
  // The frame's column names, and its one-row query, where %d takes the user's id.
  FUsers->DbFieldId = "Id";
  FUsers->DbFieldText = "Name";
  FUsers->DbFieldExtension = "Extension";
  FUsers->DbItemQuery = "SELECT * FROM Users WHERE Id = %d";
  FUsers->Init(TaskDatabaseName);
  // A list another program keeps from being read ends the box here: the
  // log-on asks whether to try again instead of offering no one.
  for (const TLoginListItem& user : TLoginLogic::ReadUserList()) FUsers->AddItem(user.Id, user.Name, user.Extension);
  // Example: a stored index of 3 with two users listed selects nothing (-1).
  const std::int32_t index = FRegIo.LoginNameIdx();
  // An index beyond the list selects nothing.
  FUsers->ComboBox()->setCurrentIndex(index >= 0 && index < FUsers->Count() ? index : -1);
  FNoUser->setVisible(FUsers->Count() == 0);
  setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

// Clears the list and frees the frame's query before the frame itself goes with the dialog.
TfrmLogin::~TfrmLogin() { FUsers->Release(); }

void TfrmLogin::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The focus goes to the password after the base show, so a preselected user needs only the
  // password typed.
  FGuard.Run([this] { FPwd->setFocus(); });
}

void TfrmLogin::btOkClick() {
  // The index is saved before the check, even if the check then fails.
  FRegIo.SetLoginNameIdx(FUsers->ItemIndex());
  FiUserId = FUsers->ItemId();
  FUserName = FUsers->ItemText();
  const std::optional<TLoginUser> user = TLoginLogic::ReadUser(FiUserId);
  // SettingId is taken only when the user's row was read; otherwise it keeps its earlier value.
  if (user) FiSettingId = user->SettingId;
  switch (TLoginLogic::Check(user, FPwd->text().toStdString())) {
    case TLoginCheck::NoUser:
      // A user not chosen is chosen next; an empty list has no one to choose.
      if (FUsers->Count() == 0) FPrompts.Error(NoUserCanLogOnText);
      return;
    case TLoginCheck::InvalidPassword:
      FPrompts.Error("Invalid password!");
      // Clears the wrong password so it can be typed again.
      FPwd->clear();
      return;
    case TLoginCheck::Accepted: accept(); return;
  }
}

}  // namespace kemu
