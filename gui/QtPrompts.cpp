#include "gui/QtPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace gui {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The boxes carry the program's name as their caption, as the platform's
// message boxes did.
QString Title() { return QApplication::applicationName(); }

}  // namespace

bool TQtPrompts::Confirm(const std::string& Text)
{
  return QMessageBox::question(FParent, Title(), Q(Text), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

void TQtPrompts::Information(const std::string& Text)
{
  QMessageBox::information(FParent, Title(), Q(Text));
}

void TQtPrompts::Warning(const std::string& Text) { QMessageBox::warning(FParent, Title(), Q(Text)); }

void TQtPrompts::Error(const std::string& Text) { QMessageBox::critical(FParent, Title(), Q(Text)); }

std::optional<std::string> TQtPrompts::Input(const std::string& Caption, const std::string& Prompt,
                                             const std::string& Default)
{
  bool ok = false;
  QString text = QInputDialog::getText(FParent, Q(Caption), Q(Prompt), QLineEdit::Normal, Q(Default), &ok);
  if (!ok) return std::nullopt;
  return text.toStdString();
}

std::optional<std::string> TQtPrompts::OpenFileName(const std::string& Caption, const std::string& Filter)
{
  QString file = QFileDialog::getOpenFileName(FParent, Q(Caption), QString(), Q(Filter));
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::optional<QColor> TQtPrompts::ChooseColor(const QColor& Initial)
{
  QColor colour = QColorDialog::getColor(Initial, FParent);
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

}  // namespace gui
