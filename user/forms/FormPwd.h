#pragma once
// The password change box "Change Password": the new password typed twice;
// OK stores it for UserId when both agree (an empty one removes it), else
// says so and empties both boxes. A database error reaches the program's
// handler through the guard. Thread rule: the GUI thread.
#include <QDialog>

#include <cstdint>

#include "gui/ExceptionGuard.h"
#include "gui/Prompts.h"

class QLineEdit;
class QPushButton;

namespace kemu {

class TfrmPwd : public QDialog {
  Q_OBJECT

public:
  TfrmPwd(gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);

  std::int32_t UserId() const { return FiUserId; }
  void SetUserId(std::int32_t Value) { FiUserId = Value; }

  QLineEdit* tbPwdNew() const { return FNew; }
  QLineEdit* tbPwdConfirmation() const { return FConfirmation; }
  QPushButton* btOk() const { return FOk; }

private:
  void btOkClick();

  gui::TPrompts& FPrompts;
  gui::TExceptionGuard& FGuard;
  QLineEdit* FNew;
  QLineEdit* FConfirmation;
  QPushButton* FOk = nullptr;
  std::int32_t FiUserId = -1;
};

}  // namespace kemu
