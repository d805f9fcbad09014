#pragma once
// The text a task shows in the personal work list.
// Thread rule: pure function, any thread.
#include <optional>
#include <string>

namespace kemu {

// Client, subject and category joined by ", ", each left out when NULL,
// empty or "-"; "-, -" when nothing is left.
std::string WorkListText(const std::optional<std::string>& Client, const std::optional<std::string>& Subject,
                         const std::optional<std::string>& Category);

}  // namespace kemu
