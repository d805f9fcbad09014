#pragma once
// A window's place on the screen as both programs' settings keep it, and its
// transfer to and from a Qt window.
// Thread rule: GUI thread (the widget functions).
#include <cstdint>

class QWidget;

namespace gui {

enum class TWindowState : std::int32_t { Normal = 0, Minimized = 1, Maximized = 2 };

struct TWindowPlacement {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  TWindowState State = TWindowState::Normal;
  bool operator==(const TWindowPlacement&) const = default;
};

// The frame's position, the size and the state of Window.
TWindowPlacement PlacementOf(const QWidget& Window);
// Moves and sizes Window, then puts it in the placement's state.
void ApplyPlacement(QWidget& Window, const TWindowPlacement& Placement);

}  // namespace gui
