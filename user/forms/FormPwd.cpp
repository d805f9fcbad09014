/*
 * Builds the password dialog: two masked line edits in a form layout above the dialog buttons,
 * with OK wired through the guard to btOkClick. btOkClick asks TPwdLogic whether the pair is
 * refused, then either reports and clears or stores and closes.
 */
#include "user/forms/FormPwd.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "user/forms/DialogButtons.h"
#include "user/logic/PwdLogic.h"

namespace kemu {

TfrmPwd::TfrmPwd(gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, QWidget* Parent)
    : QDialog(Parent), FPrompts(Prompts), FGuard(Guard), FNew(new QLineEdit(this)), FConfirmation(new QLineEdit(this)) {
  setWindowTitle("Change Password");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  FNew->setEchoMode(QLineEdit::Password);
  FConfirmation->setEchoMode(QLineEdit::Password);
  form->addRow("New:", FNew);
  form->addRow("Confirm:", FConfirmation);
  layout->addLayout(form);
  FOk = AddDialogButtons(*this, *layout, true).Ok;
  // An exception thrown by btOkClick (from Store, say) goes to the guard rather than out of Qt's
  // event loop.
  connect(FOk, &QPushButton::clicked, this, FGuard.Slot([this] { btOkClick(); }));
  // At least 280 pixels wide: expandedTo keeps the larger of each dimension, so the height stays
  // the layout's hint.
  setFixedSize(sizeHint().expandedTo(QSize(280, 0)));
}

void TfrmPwd::btOkClick() {
  const std::string typed = FNew->text().toStdString();
  // A non-empty text is the refusal to show; an empty one lets the password through.
  if (const std::string Refusal = TPwdLogic::Refusal(typed, FConfirmation->text().toStdString()); !Refusal.empty()) {
    FPrompts.Error(Refusal);
    FNew->clear();
    FConfirmation->clear();
    return;
  }
  // Stored for the id given through SetUserId; accept is reached only when Store returns, so a
  // throw leaves the dialog open.
  TPwdLogic::Store(FiUserId, typed);
  accept();
}

}  // namespace kemu
