// A stored window placement and left panel width fitted to a screen's
// available area: any stored numbers give a window wholly on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "gui/settings/WindowPlacement.h"

using namespace gui;

namespace {

using Place = std::vector<std::int32_t>;
// Flattens a placement to its four numbers so a whole result compares against one vector; the
// state is checked separately.
Place Numbers(const TWindowPlacement& P) { return {P.Left, P.Top, P.Width, P.Height}; }

// Worked: on the 1920 by 1040 screen, left 5000 with width 800 becomes 1920 - 800 = 1120, and top
// 3000 with height 600 becomes 440. A size of zero or below takes the fallback, which is fitted as
// well: on the offset area the 1100-wide fallback shrinks to 1000 and moves from 30, 40 to 100,
// 50.
TEST(WindowPlacementFit, AStoredPlaceIsMovedAndShrunkIntoTheScreen) {
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
  const TScreenArea Screen{0, 0, 1920, 1040}, Offset{100, 50, 1000, 700}, None{0, 0, 0, 0};
  const TWindowPlacement Fallback{30, 40, 1100, 700, TWindowState::Normal};
  struct Case {
    const char* Name;
    Place Stored;
    TScreenArea Area;
    Place Expected;
  } Cases[] = {
      {"fits", {10, 20, 800, 600}, Screen, {10, 20, 800, 600}},
      {"largest numbers", {0, 0, Max, Max}, Screen, {0, 0, 1920, 1040}},
      {"all at the top", {Max, Max, Max, Max}, Screen, {0, 0, 1920, 1040}},
      {"right of and below the screen", {5000, 3000, 800, 600}, Screen, {1120, 440, 800, 600}},
      {"left of and above the screen", {-5000, -100, 800, 600}, Screen, {0, 0, 800, 600}},
      {"smallest place", {Min, Min, 800, 600}, Screen, {0, 0, 800, 600}},
      {"past an area's edge", {Max, 0, 300, 200}, Offset, {800, 50, 300, 200}},
      {"taller than the area", {100, 60, 300, 900}, Offset, {100, 50, 300, 700}},
      {"no size", {10, 10, 0, 0}, Screen, {30, 40, 1100, 700}},
      {"negative size", {10, 10, -800, 600}, Offset, {100, 50, 1000, 700}},
      {"no screen", {10, 20, 800, 600}, None, {30, 40, 1100, 700}},
  };
  for (const Case& C : Cases) {
    // Every stored place is maximized, so a kept state shows in the result; with a zero-width area
    // the numbers are the fallback's and the state goes unchecked.
    const TWindowPlacement Stored{C.Stored[0], C.Stored[1], C.Stored[2], C.Stored[3], TWindowState::Maximized};
    const TWindowPlacement Fitted = FitPlacement(Stored, C.Area, Fallback);
    EXPECT_EQ(Numbers(Fitted), C.Expected) << C.Name;
    if (C.Area.Width > 0) {
      EXPECT_EQ(Fitted.State, TWindowState::Maximized) << C.Name;
    }
  }
}

// By the cases, 300 is the least width and wins when the window is too narrow, and 340 stands in
// for a stored value of zero or below. The greatest width is the window width less 200: Max in an
// 1100 window gives 900, while 500 in a 400 window gives 300.
TEST(WindowPlacementFit, TheLeftPanelStaysInsideTheWindow) {
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t Stored, WindowWidth, Expected;
  } Cases[] = {{500, 1100, 500}, {Max, 1100, 900}, {0, 1100, 340}, {-7, 1100, 340}, {100, 1100, 300}, {500, 400, 300}};
  for (const Case& C : Cases)
    EXPECT_EQ(FitPanelWidth(C.Stored, C.WindowWidth, 300, 200, 340), C.Expected) << C.Stored << " " << C.WindowWidth;
}

}  // namespace
