#include "gui/settings/WindowPlacement.h"

#include <QWidget>

namespace gui {

TWindowPlacement PlacementOf(const QWidget& Window) {
  TWindowPlacement P;
  // The normal geometry: a maximised window still knows where it was.
  const QRect Normal = Window.isMaximized() || Window.isMinimized() ? Window.normalGeometry() : Window.geometry();
  const QPoint Frame = Window.isMaximized() || Window.isMinimized() ? Normal.topLeft() : Window.pos();
  P.Left = Frame.x();
  P.Top = Frame.y();
  P.Width = Normal.width();
  P.Height = Normal.height();
  P.State = Window.isMaximized()   ? TWindowState::Maximized
            : Window.isMinimized() ? TWindowState::Minimized
                                   : TWindowState::Normal;
  return P;
}

void ApplyPlacement(QWidget& Window, const TWindowPlacement& Placement) {
  Window.move(Placement.Left, Placement.Top);
  Window.resize(Placement.Width, Placement.Height);
  Window.setWindowState(Placement.State == TWindowState::Maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

}  // namespace gui
