/*
 * Once constructed, filters every wheel event in the application and finds whether the widget
 * under the cursor lies in the work list or in a task grid. Over the list it calls the step
 * callback; over a grid, a copy of the wheel is sent to the grid's viewport.
 */
#include "user/forms/WheelRedirect.h"

#include <QApplication>
#include <QListWidget>
#include <QWheelEvent>

#include "user/forms/TessikDbGrid.h"

namespace kemu {

TWheelRedirect::TWheelRedirect(gui::TExceptionGuard& Guard, QObject* Parent) : QObject(Parent), FGuard(Guard) {
  qApp->installEventFilter(this);
}

void TWheelRedirect::SetList(QListWidget* List, std::function<void(int Delta)> Step) {
  FList = List;
  FStep = std::move(Step);
}

bool TWheelRedirect::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::Wheel || !Watched->isWidgetType()) return false;
  auto* Wheel = static_cast<QWheelEvent*>(Event);
  if (Wheel->modifiers() & Qt::ControlModifier) return false;
  // What is under the cursor: the work list, a task grid or something else.
  TTessikDbGrid* Grid = nullptr;
  bool OverList = false;
  // Walks from the watched widget up to its window and stops at the first list or grid found, so
  // the nearer of the two decides.
  for (QWidget* W = static_cast<QWidget*>(Watched); W && !Grid && !OverList; W = W->parentWidget()) {
    OverList = FList && W == FList;
    Grid = qobject_cast<TTessikDbGrid*>(W);
    if (W->isWindow()) break;
  }
  QWidget* Focus = QApplication::focusWidget();
  if (Focus && !Grid && qobject_cast<TTessikDbGrid*>(Focus)) Focus->clearFocus();
  if (OverList) {
    const int Delta = Wheel->angleDelta().y();
    if (Delta != 0 && FStep) FGuard.Run([&] { FStep(Delta); });
    return true;
  }
  // A wheel on a header or scroll bar is copied to the viewport, and the original is consumed so
  // the scroll bar does not scroll as well.
  if (!Grid || Watched == Grid->viewport()) return false;  // the grid steps its record itself
  QWheelEvent Step(Wheel->position(), Wheel->globalPosition(), Wheel->pixelDelta(), Wheel->angleDelta(),
                   Wheel->buttons(), Wheel->modifiers(), Wheel->phase(), Wheel->inverted());
  QCoreApplication::sendEvent(Grid->viewport(), &Step);
  return true;
}

}  // namespace kemu
