#pragma once
// How values go into the SQL text the program builds: texts as quoted
// literals (so that nothing a person types is ever read as SQL), dates as the
// fixed short date of the format settings, an unset date as the empty
// literal, which the engine stores as NULL.
// Thread rule: pure functions, any thread.
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace kemu {

// 'text' with every inner single quote doubled.
std::string QuotedStr(std::string_view Text);
// The short date ("09.12.2026"), or "" when not Set.
std::string DateSqlText(platform::TDateTime Value, bool Set);
// The short date of a finished date, "" for 0 or below (not finished).
std::string FinishedSqlText(platform::TDateTime Finished);

}  // namespace kemu
