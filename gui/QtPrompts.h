#pragma once
// The prompts as Qt's standard dialogs, modal to a parent window; the boxes
// with one OK button go through the message library's box seam.
// Thread rule: the GUI thread.
#include <QPointer>
#include <QWidget>

#include "gui/Prompts.h"

namespace gui {

class TQtPrompts : public TPrompts {
public:
  // Parent may be null or go away; the dialogs are then top-level.
  explicit TQtPrompts(QWidget* Parent = nullptr) : FParent(Parent) {}
  void SetParent(QWidget* Parent) { FParent = Parent; }

  bool Confirm(const std::string& Text) override;
  void Information(const std::string& Text) override;
  void Warning(const std::string& Text) override;
  void Error(const std::string& Text) override;
  std::optional<std::string> Input(const std::string& Caption, const std::string& Prompt,
                                   const std::string& Default) override;
  std::optional<std::string> OpenFileName(const std::string& Caption, const std::string& Filter) override;
  std::optional<QColor> ChooseColor(const QColor& Initial) override;

private:
  QPointer<QWidget> FParent;
};

}  // namespace gui
