#pragma once
// How the lookup frames report a failing database read: at level Error,
// "Db query failed: " and the error's message, and the program goes on.
#include <exception>

namespace kemu {

void ReportDbQueryFailure(std::exception_ptr Error);

}  // namespace kemu
