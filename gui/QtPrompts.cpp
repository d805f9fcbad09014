#include "gui/QtPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "Common/MsgBox.h"

namespace gui {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The boxes carry the program's name as their caption, as the platform's
// message boxes did.
QString Title() { return QApplication::applicationName(); }

}  // namespace

bool TQtPrompts::Confirm(const std::string& Text) {
  return QMessageBox::question(FParent, Title(), Q(Text), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

// The boxes with one button are the message library's box seam, which the
// programs fill with a Qt box; where no person can see one (no screen), the
// seam's own writes the text to stderr and the program goes on.
void TQtPrompts::Information(const std::string& Text) {
  kemu::CurrentMsgBox().Show(kemu::TMsgBoxType::Information, Text);
}

void TQtPrompts::Warning(const std::string& Text) { kemu::CurrentMsgBox().Show(kemu::TMsgBoxType::Warning, Text); }

void TQtPrompts::Error(const std::string& Text) { kemu::CurrentMsgBox().Show(kemu::TMsgBoxType::Error, Text); }

std::optional<std::string> TQtPrompts::Input(const std::string& Caption, const std::string& Prompt,
                                             const std::string& Default) {
  bool ok = false;
  QString text = QInputDialog::getText(FParent, Q(Caption), Q(Prompt), QLineEdit::Normal, Q(Default), &ok);
  if (!ok) return std::nullopt;
  return text.toStdString();
}

std::optional<std::string> TQtPrompts::OpenFileName(const std::string& Caption, const std::string& Filter) {
  QString file = QFileDialog::getOpenFileName(FParent, Q(Caption), QString(), Q(Filter));
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::optional<QColor> TQtPrompts::ChooseColor(const QColor& Initial) {
  QColor colour = QColorDialog::getColor(Initial, FParent);
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

}  // namespace gui
