#pragma once
// The buttons of the program's small boxes: "Ok" (the default) and, when
// asked for, "Cancel" (also Esc), in a row at the bottom right.
// Thread rule: the GUI thread.
class QBoxLayout;
class QDialog;
class QPushButton;

namespace kemu {

struct TDialogButtons {
  QPushButton* Ok = nullptr;
  QPushButton* Cancel = nullptr;
};

// Adds the row to Layout; Cancel rejects the dialog. Ok is the caller's to connect.
TDialogButtons AddDialogButtons(QDialog& Dialog, QBoxLayout& Layout, bool WithCancel);

}  // namespace kemu
