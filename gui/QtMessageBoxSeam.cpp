#include "gui/QtMessageBoxSeam.h"

#include <QApplication>

namespace kemu {
namespace {

QMessageBox::Icon IconOf(TMsgBoxType aType) {
  switch (aType) {
    case TMsgBoxType::Information: return QMessageBox::Information;
    case TMsgBoxType::Warning: return QMessageBox::Warning;
    case TMsgBoxType::Error: return QMessageBox::Critical;
    case TMsgBoxType::Custom: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> TQtMessageBoxSeam::MakeBox(TMsgBoxType aType, const std::string& aText) {
  return std::make_unique<QMessageBox>(IconOf(aType), QApplication::applicationName(), QString::fromStdString(aText),
                                       QMessageBox::Ok);
}

void TQtMessageBoxSeam::Show(TMsgBoxType aType, const std::string& aText) { MakeBox(aType, aText)->exec(); }

}  // namespace kemu
