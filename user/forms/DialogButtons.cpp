/*
 * Builds the dialog's button row: a stretch pushes the buttons right, Ok is the default, and the
 * optional Cancel rejects the dialog.
 */
#include "user/forms/DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace kemu {

TDialogButtons AddDialogButtons(QDialog& Dialog, QBoxLayout& Layout, bool WithCancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  TDialogButtons buttons;
  buttons.Ok = new QPushButton("Ok", &Dialog);
  buttons.Ok->setDefault(true);
  buttons.Ok->setAutoDefault(true);
  row->addWidget(buttons.Ok);
  if (WithCancel) {
    buttons.Cancel = new QPushButton("Cancel", &Dialog);
    // Not auto-default, so Enter still presses Ok even while Cancel has the focus.
    buttons.Cancel->setAutoDefault(false);
    QObject::connect(buttons.Cancel, &QPushButton::clicked, &Dialog, &QDialog::reject);
    row->addWidget(buttons.Cancel);
  }
  Layout.addLayout(row);
  return buttons;
}

}  // namespace kemu
