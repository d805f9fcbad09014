#pragma once
// What the user program does with an exception that no form caught: one the
// person can act on (UserFailure.h) is shown in their words and work goes
// on; the engine's other exceptions and the program's own faults close the
// program after their box; every other one is shown and work goes on. A box
// for a damaged file names the program that repairs it.
// Thread rule: pure functions, any thread.
#include <exception>
#include <string>

#include "user/logic/FileDamage.h"

namespace kemu {

struct TExceptionVerdict {
  bool Fatal = false;
  // The text of the box.
  std::string BoxText;
  // The line for the debug window (at Fatal or Error level).
  std::string LogText;
};

TExceptionVerdict JudgeException(std::exception_ptr Error);

}  // namespace kemu
