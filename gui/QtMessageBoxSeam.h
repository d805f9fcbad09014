#pragma once
// The message library's box seam in Qt: a QMessageBox with one OK button and
// the icon of the message's kind, shown modally. The programs install it at
// start, so that messages before the debug output window exists are seen.
// Thread rule: GUI thread only.
#include <QMessageBox>
#include <memory>
#include <string>

#include "Common/MsgBox.h"

namespace gui {

class TQtMessageBoxSeam : public kemu::TMsgBox {
public:
  // Shows the box and waits until it is closed.
  void Show(kemu::TMsgBoxType aType, const std::string& aText) override;

  // The box Show runs: the application's name as its title.
  static std::unique_ptr<QMessageBox> MakeBox(kemu::TMsgBoxType aType, const std::string& aText);
};

}  // namespace gui
