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

// A screen's area that windows may take, in the same coordinates.
struct TScreenArea {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// A stored placement made to fit Area: the size no larger than the area, the
// place moved so that the whole window lies in it. A placement without a
// size gives Fallback (fitted too); an empty area leaves Fallback as it is.
// The state is kept. Any stored numbers are safe (no overflow).
TWindowPlacement FitPlacement(const TWindowPlacement& Stored, const TScreenArea& Area,
                              const TWindowPlacement& Fallback);
// A stored left panel width within a window of WindowWidth: at least
// MinWidth, leaving RightWidth for the rest; Fallback when none is stored.
std::int32_t FitPanelWidth(std::int32_t Stored, std::int32_t WindowWidth, std::int32_t MinWidth,
                           std::int32_t RightWidth, std::int32_t Fallback);

// The frame's position, the size and the state of Window.
TWindowPlacement PlacementOf(const QWidget& Window);
// Moves and sizes Window, then puts it in the placement's state.
// LoadPlacement first fits the placement to the available area of the screen
// it would be on (the primary one when it is on none), with Window's present
// placement as the fallback.
void ApplyPlacement(QWidget& Window, const TWindowPlacement& Placement);
void LoadPlacement(QWidget& Window, const TWindowPlacement& Stored);

}  // namespace gui
