#pragma once
// The program's mouse wheel, watched for the whole application (modal boxes
// included; Qt already gives a wheel to the widget under the cursor).
// Without Ctrl: over the work list its selection steps; over a task grid,
// its headers and scroll bars included, the grid's record steps; a task
// grid that has the focus loses it when the wheel turns over anything else,
// so that coming back to it enters it again. Everything else passes on.
// Thread rule: the GUI thread; the steps run through the guard.
#include <QObject>
#include <QPointer>

#include <functional>

#include "gui/ExceptionGuard.h"

class QListWidget;

namespace kemu {

class TWheelRedirect : public QObject {
  Q_OBJECT

public:
  // Installed on the application until it is destroyed.
  TWheelRedirect(gui::TExceptionGuard& Guard, QObject* Parent);
  // The work list and its step (Delta > 0: away from the person).
  void SetList(QListWidget* List, std::function<void(int Delta)> Step);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  gui::TExceptionGuard& FGuard;
  QPointer<QListWidget> FList;
  std::function<void(int)> FStep;
};

}  // namespace kemu
