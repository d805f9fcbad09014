/*
 * Converts between Qt widgets and TWindowPlacement, and fits a stored placement onto a screen's
 * available area. LoadPlacement finds the screen under the stored rectangle's centre, uses the
 * widget's current placement as the fallback, and passes FitPlacement's result to ApplyPlacement.
 * PlacementOf reads the normal geometry, so a maximised window is saved with its restored size.
 */
#include "gui/settings/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace gui {

namespace {

// One axis: the length no more than the room, the start within it.
void FitAxis(std::int32_t& Start, std::int32_t& Length, std::int32_t RoomStart, std::int32_t RoomLength) {
  Length = std::min(Length, RoomLength);
  // Computed in 64 bits so that RoomStart plus RoomLength cannot overflow; with a room of 0..1920,
  // Start 1800 and Length 400 give Last 1520 and a start of 1520, and Start -50 gives 0.
  const std::int64_t Last = std::int64_t{RoomStart} + RoomLength - Length;
  Start = static_cast<std::int32_t>(std::clamp<std::int64_t>(Start, RoomStart, Last));
}

}  // namespace

TWindowPlacement FitPlacement(const TWindowPlacement& Stored, const TScreenArea& Area,
                              const TWindowPlacement& Fallback) {
  // No usable screen area (an empty QRect has width 0) returns the fallback unchanged.
  if (Area.Width <= 0 || Area.Height <= 0) return Fallback;
  // A stored size that is not positive takes the fallback's geometry but keeps the stored state.
  TWindowPlacement P = Stored.Width > 0 && Stored.Height > 0 ? Stored : Fallback;
  P.State = Stored.State;
  // A fallback without a positive size is returned as it is, unfitted.
  if (P.Width <= 0 || P.Height <= 0) return Fallback;
  FitAxis(P.Left, P.Width, Area.Left, Area.Width);
  FitAxis(P.Top, P.Height, Area.Top, Area.Height);
  return P;
}

std::int32_t FitPanelWidth(std::int32_t Stored, std::int32_t WindowWidth, std::int32_t MinWidth,
                           std::int32_t RightWidth, std::int32_t Fallback) {
  const std::int32_t Wanted = Stored > 0 ? Stored : Fallback;
  // MinWidth wins over the room left: Stored 0, Fallback 250, window 800 and right part 600 give
  // min(250, 200) = 200, and a MinWidth of 220 raises that to 220.
  return std::max(MinWidth, std::min(Wanted, WindowWidth - RightWidth));
}

TWindowPlacement PlacementOf(const QWidget& Window) {
  TWindowPlacement P;
  // The normal geometry: a maximised window still knows where it was.
  const QRect Normal = Window.isMaximized() || Window.isMinimized() ? Window.normalGeometry() : Window.geometry();
  // For a normal window, pos() is the frame's corner, while the width and height come from
  // geometry() without the frame.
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
  // Move and resize come before the state, so the size restored later is the placement's;
  // Minimized is applied as no state.
  Window.setWindowState(Placement.State == TWindowState::Maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void LoadPlacement(QWidget& Window, const TWindowPlacement& Stored) {
  // Width and height are at least 1 so the rectangle is valid and has a centre.
  const QRect Wanted(Stored.Left, Stored.Top, std::max(Stored.Width, 1), std::max(Stored.Height, 1));
  QScreen* Screen = QGuiApplication::screenAt(Wanted.center());
  // A centre that lies on no screen falls back to the primary screen; with no screen at all, Room
  // stays empty and FitPlacement returns the fallback.
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  const QRect Room = Screen ? Screen->availableGeometry() : QRect();
  TWindowPlacement Fallback = PlacementOf(Window);
  // The fallback carries the stored state, so a rejected size still restores maximisation.
  Fallback.State = Stored.State;
  ApplyPlacement(Window, FitPlacement(Stored, {Room.x(), Room.y(), Room.width(), Room.height()}, Fallback));
}

}  // namespace gui
