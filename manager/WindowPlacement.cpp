/*
 * Captures a widget's normal-state position, size and maximised or minimised state as a
 * TWindowPlacement and puts one back by moving, resizing and then setting the state.
 */
#include "manager/WindowPlacement.h"

#include <QWidget>

namespace manager {

TWindowPlacement PlacementOf(const QWidget& Window)
{
  // A maximised or minimised window still knows where it was in the normal state.
  const bool Normal = !Window.isMaximized() && !Window.isMinimized();
  const QRect Geometry = Normal ? Window.geometry() : Window.normalGeometry();
  const QPoint Frame = Normal ? Window.pos() : Geometry.topLeft();
  TWindowPlacement P{Frame.x(), Frame.y(), Geometry.width(), Geometry.height(), TWindowState::Normal};
  if (Window.isMaximized()) P.State = TWindowState::Maximized;
  if (Window.isMinimized()) P.State = TWindowState::Minimized;
  return P;
}

void ApplyPlacement(QWidget& Window, const TWindowPlacement& Placement)
{
  Window.move(Placement.Left, Placement.Top);
  Window.resize(Placement.Width, Placement.Height);
  // Only Maximized is applied here; a Minimized placement comes back as the normal state.
  Window.setWindowState(Placement.State == TWindowState::Maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

}  // namespace manager
