#pragma once
// How a task's row is drawn in the list: the state's last digit picks the
// font style, the priority's last digit the font colour, and an open task
// whose target date has come gets the due background.
// Thread rule: pure functions, any thread.
#include <cstdint>
#include <optional>

#include "platform/DateTime.h"

namespace kemu {

// Colours as 0x00BBGGRR values.
inline constexpr std::uint32_t DueBackground = 0xC0FFFF;

struct TRowStyle {
  bool Bold = false, Italic = false, Underline = false;
  // None: the grid's colour.
  std::optional<std::uint32_t> FontColour;
  bool Due = false;
  bool operator==(const TRowStyle&) const = default;
};

// The row's StateExt, PriorityExt and TargetDate (none for NULL); a selected
// cell keeps the grid's colours.
TRowStyle RowStyle(std::optional<std::int64_t> StateExt, std::optional<std::int64_t> PriorityExt,
                   std::optional<platform::TDateTime> TargetDate, platform::TDateTime Today, bool Selected);

}  // namespace kemu
