#pragma once
// The login box "Login": the user picked from the users who may log on
// (preselected at the registry's last choice) and the password. OK keeps
// the box open for an unknown user or a wrong password ("Invalid
// password!", the password emptied, tried again without limit). A users
// list that cannot be read fails the box's making with the engine's error.
// A list with no one in it is said in the box, and again at its Ok.
// Thread rule: the GUI thread; its handlers run through the program's guard.
#include <QDialog>

#include <cstdint>
#include <string>

#include "gui/ExceptionGuard.h"
#include "gui/Prompts.h"
#include "user/texts/ProductTexts.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kemu {

class TRegIo;
class TfmComboBox;

class TfrmLogin : public QDialog {
  Q_OBJECT

public:
  TfrmLogin(TRegIo& RegIo, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, const TProductTexts& Texts = {},
            QWidget* Parent = nullptr);
  ~TfrmLogin() override;

  std::int32_t UserId() const { return FiUserId; }
  const std::string& UserName() const { return FUserName; }
  std::int32_t SettingId() const { return FiSettingId; }

  TfmComboBox* fmCboResponsible() const { return FUsers; }
  QLineEdit* tbPwd() const { return FPwd; }
  QPushButton* btOk() const { return FOk; }
  // Shown only where no user may log on.
  QLabel* lblNoUser() const { return FNoUser; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void btOkClick();

  TRegIo& FRegIo;
  gui::TPrompts& FPrompts;
  gui::TExceptionGuard& FGuard;
  TfmComboBox* FUsers;
  QLineEdit* FPwd;
  QPushButton* FOk = nullptr;
  QLabel* FNoUser = nullptr;
  std::int32_t FiUserId = -1;
  std::string FUserName;
  std::int32_t FiSettingId = -1;
};

}  // namespace kemu
