#pragma once
// Whether a failure met a database file that needs repair, as both programs
// judge it: a table list that cannot be read (30398), or a page whose check
// value fails (30446: a record, a description, an index of the record
// pages), however deep the code lies under the error of the step that met
// it (a statement's table open, a task's load, a record operation's error
// that keeps only the text).
// Thread rule: pure functions, any thread.
#include <exception>

namespace kemu {

bool NeedsRepair(std::exception_ptr Error);

}  // namespace kemu
