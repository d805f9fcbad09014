/*
 * Starts drags out of an item view by filtering its viewport's mouse events. A left press that
 * CanStart accepts is remembered. A later move past the drag distance calls Start with that press
 * point. While a press is remembered, the filter returns true for moves, so the view never sees
 * them.
 */
#include "user/forms/DragGesture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kemu {

TDragGesture::TDragGesture(QWidget& Viewport, gui::TExceptionGuard& Guard, std::function<bool(QPoint At)> CanStart,
                           std::function<void(QPoint At)> Start)
    : QObject(&Viewport), FGuard(Guard), FCanStart(std::move(CanStart)), FStart(std::move(Start)) {
  Viewport.installEventFilter(this);
}

bool TDragGesture::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* Mouse = static_cast<QMouseEvent*>(Event);
      // Any earlier press is dropped first, so only this press can start a drag.
      FPressAt.reset();
      const QPoint At = Mouse->position().toPoint();
      if (Mouse->button() == Qt::LeftButton && FGuard.Answer([&] { return FCanStart(At); }, false)) FPressAt = At;
      break;  // the view handles the press as ever
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: FPressAt.reset(); break;
    case QEvent::MouseMove: {
      if (!FPressAt) break;
      const auto* Mouse = static_cast<QMouseEvent*>(Event);
      // A move without the left button held means the press has ended, so the gesture is dropped
      // and this move reaches the view.
      if (!(Mouse->buttons() & Qt::LeftButton)) {
        FPressAt.reset();
        break;
      }
      // Manhattan distance: with a drag distance of 10, a press at (5,5) and a move to (9,12) give
      // 4+7=11, so the drag starts from (5,5).
      if ((Mouse->position().toPoint() - *FPressAt).manhattanLength() >= QApplication::startDragDistance()) {
        const QPoint At = *FPressAt;
        // Cleared before Start runs, so one press starts at most one drag and later moves pass to
        // the view again.
        FPressAt.reset();
        FGuard.Run([&] { FStart(At); });
      }
      return true;
    }
    default: break;
  }
  return QObject::eventFilter(Watched, Event);
}

}  // namespace kemu
