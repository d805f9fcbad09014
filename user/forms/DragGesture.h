#pragma once
// The start of a drag out of an item view: a press of the left button that
// the host accepts, then a move past the platform's drag distance. From the
// press until the drag starts or the button is let go, moves are kept from
// the view, so that a held button does not select row after row (and move
// the dataset) on its way out. A double click starts nothing.
// Thread rule: the GUI thread; the host's functions run through the guard.
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

#include "gui/ExceptionGuard.h"

class QWidget;

namespace kemu {

class TDragGesture : public QObject {
  Q_OBJECT

public:
  // CanStart is asked at the press, Start called with the press position
  // (both in Viewport's coordinates).
  TDragGesture(QWidget& Viewport, gui::TExceptionGuard& Guard, std::function<bool(QPoint At)> CanStart,
               std::function<void(QPoint At)> Start);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  gui::TExceptionGuard& FGuard;
  std::function<bool(QPoint)> FCanStart;
  std::function<void(QPoint)> FStart;
  std::optional<QPoint> FPressAt;
};

}  // namespace kemu
