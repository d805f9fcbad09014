#pragma once
// What the user program takes from its command line: the database file (the
// first argument when that file exists, else the program's own name with
// ".qxl" beside it), the log level (0 when missing or not a number) and the
// log file ("LogOn" exactly).
// Thread rule: pure function, any thread.
#include <functional>
#include <string>
#include <vector>

namespace kemu {

struct TStartArguments {
  // Empty when no file was found; the program then ends after its box.
  std::string DatabaseFile;
  int LogLevel = 0;
  bool LogFile = false;
};

inline constexpr const char* DatabaseNotFoundText = "KEMU database file not found!";

// Arguments[0] is the program's path.
TStartArguments ParseStartArguments(const std::vector<std::string>& Arguments,
                                    const std::function<bool(const std::string&)>& FileExists);

}  // namespace kemu
