/*
 * Maps a task row's state, priority and target date to font style, colour and due flag, using only
 * the last decimal digit of state and priority.
 */
#include "user/texts/RowStyle.h"

namespace kemu {

namespace {

constexpr std::uint32_t PriorityColours[10] = {0,        0x0000FF, 0xFF0000, 0x008000, 0x808000,
                                               0x808080, 0x000080, 0x800080, 0xFF00FF, 0x00FF00};

}  // namespace

TRowStyle RowStyle(std::optional<std::int64_t> StateExt, std::optional<std::int64_t> PriorityExt,
                   std::optional<platform::TDateTime> TargetDate, platform::TDateTime Today, bool Selected) {
  TRowStyle Style;
  // A NULL state counts as open.
  std::uint32_t N = 0;
  if (StateExt) {
    N = static_cast<std::uint32_t>(*StateExt);
    const std::uint32_t Digit = N % 10;
    Style.Bold = (Digit & 1) != 0;
    Style.Italic = (Digit & 2) != 0;
    Style.Underline = (Digit & 4) != 0;
  }
  if (Selected) return Style;
  if (PriorityExt) {
    const std::uint32_t Digit = static_cast<std::uint32_t>(*PriorityExt) % 10;
    // Digit 0 keeps the grid's colour, and priority 23 picks PriorityColours[3].
    if (Digit != 0) Style.FontColour = PriorityColours[Digit];
  }
  // A state of 100000 or more is never due, while a NULL state leaves N at 0 and can be.
  Style.Due = N < 100000 && TargetDate && Today >= *TargetDate;
  return Style;
}

}  // namespace kemu
