#pragma once
// What the user program does with an exception that no form caught: one the
// person can act on (UserFailure.h) is shown in their words and work goes
// on; the engine's other exceptions and the program's own faults close the
// program after their box; every other one is shown and work goes on.
// Thread rule: pure functions, any thread.
#include <exception>
#include <string>

namespace kemu {

struct TExceptionVerdict {
  bool Fatal = false;
  // The text of the box.
  std::string BoxText;
  // The line for the debug window (at Fatal or Error level).
  std::string LogText;
};

TExceptionVerdict JudgeException(std::exception_ptr Error);

// Said with the engine's error when the database file needs repair.
inline constexpr const char* NeedsRepairAdvice =
    "KEMU cannot repair the database file: close KEMU everywhere, then \"Repair Database...\" on the About page of "
    "KEMUMa repairs it.";

}  // namespace kemu
