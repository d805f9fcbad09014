#pragma once
// Whether a failure met a damaged database file, which KEMU does not repair:
// the person is told which program does, however deep the damage lies under
// the error of the step that met it (a statement's table open, a task's
// load, a record operation's error that keeps only the text).
// Thread rule: pure functions, any thread.
#include <exception>

namespace kemu {

// Said with the failure when the database file needs repair.
inline constexpr const char* NeedsRepairAdvice =
    "KEMU cannot repair the database file: close KEMU everywhere, then \"Repair Database...\" on the About page of "
    "KEMUMa repairs it.";

bool NeedsRepair(std::exception_ptr Error);

}  // namespace kemu
