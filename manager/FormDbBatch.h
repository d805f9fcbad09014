#pragma once
// TfrmDbBatch, the progress window of the client import: a tool window
// centred on its owner, which is disabled while the window shows. It also
// carries a timeout timer and a cancel handler that the program leaves
// unarmed and unbound.
// Thread rule: the GUI thread; the timer's callback runs through the guard.
#include <QTimer>
#include <QWidget>

#include <functional>

#include "manager/AboutLogic.h"

class QLabel;
class QPushButton;

namespace gui {
class TExceptionGuard;
class TPrompts;
}  // namespace gui

namespace manager {

class TfrmDbBatch : public QWidget, public TBatchView {
  Q_OBJECT

public:
  TfrmDbBatch(QWidget& Owner, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard);

  void SetCaption(const std::string& Text) override;
  // Disables the owner; arms the timer unless TimeoutMs is 0.
  void Display(const std::string& Text, int TimeoutMs) override;
  void Progress(const std::string& Text) override;
  // Timer off, the owner enabled again, the window hidden.
  void Clear() override;
  void ClearTimeoutTimer() { FTimeoutTimer.stop(); }
  void btCancelClick();

  // Run at a timeout or a cancel instead of Clear, when set.
  std::function<void()> OnReset;

  QLabel* Label1() const { return FLabel1; }
  QTimer& TimeoutTimer() { return FTimeoutTimer; }

private:
  void TimeoutTimerTimer();
  void CentreOnOwner();

  QWidget& FOwner;
  gui::TPrompts& FPrompts;
  QLabel* FLabel1;
  QTimer FTimeoutTimer;
};

}  // namespace manager
