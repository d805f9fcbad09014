#include "gui/QtMessageBoxSeam.h"

#include <QApplication>

namespace gui {
namespace {

QMessageBox::Icon IconOf(kemu::TMsgBoxType aType) {
  switch (aType) {
    case kemu::TMsgBoxType::Information: return QMessageBox::Information;
    case kemu::TMsgBoxType::Warning: return QMessageBox::Warning;
    case kemu::TMsgBoxType::Error: return QMessageBox::Critical;
    case kemu::TMsgBoxType::Custom: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> TQtMessageBoxSeam::MakeBox(kemu::TMsgBoxType aType, const std::string& aText) {
  return std::make_unique<QMessageBox>(IconOf(aType), QApplication::applicationName(), QString::fromStdString(aText),
                                       QMessageBox::Ok);
}

void TQtMessageBoxSeam::Show(kemu::TMsgBoxType aType, const std::string& aText) { MakeBox(aType, aText)->exec(); }

}  // namespace gui
