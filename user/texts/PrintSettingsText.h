#pragma once
// The task sheet's margins (AppInternals row 920: page width, left, right,
// top, bottom) and tab stops (row 930: the two columns' label and text
// positions), in millimetres, as semicolon-separated values. Fewer values
// change nothing; a value that is not an integer raises and changes nothing.
// Thread rule: pure functions, any thread.
#include <string>

#include "gui/TaskSheet.h"

namespace kemu {

void ApplyPrintMargins(gui::TSheetLayout& Layout, const std::string& Csv);
void ApplyTabStops(gui::TSheetLayout& Layout, const std::string& Csv);

}  // namespace kemu
