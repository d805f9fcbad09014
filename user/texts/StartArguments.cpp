/*
 * Turns the command-line arguments into database file, log level and log flag, checking files only
 * through the caller's FileExists callback.
 */
#include "user/texts/StartArguments.h"

#include <charconv>

namespace kemu {

namespace {

std::string WithQxlExtension(const std::string& ProgramPath) {
  const std::size_t Slash = ProgramPath.find_last_of('/');
  const std::size_t Dot = ProgramPath.find_last_of('.');
  // A dot counts as an extension only after the last slash, so /opt/a.b/run gives /opt/a.b/run.qxl
  // and /opt/run.exe gives /opt/run.qxl.
  const bool HasExtension = Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash);
  return (HasExtension ? ProgramPath.substr(0, Dot) : ProgramPath) + ".qxl";
}

int LevelOf(const std::string& Text) {
  int Level = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Level);
  // Trailing non-digit text or overflow yields 0, so "3x" gives 0.
  return Error == std::errc() && Ptr == End && !Text.empty() ? Level : 0;
}

}  // namespace

TStartArguments ParseStartArguments(const std::vector<std::string>& Arguments,
                                    const std::function<bool(const std::string&)>& FileExists) {
  TStartArguments Result;
  if (Arguments.size() > 2) Result.LogLevel = LevelOf(Arguments[2]);
  Result.LogFile = Arguments.size() > 3 && Arguments[3] == "LogOn";
  if (Arguments.size() > 1 && !Arguments[1].empty() && FileExists(Arguments[1])) {
    Result.DatabaseFile = Arguments[1];
  } else if (!Arguments.empty()) {
    const std::string Own = WithQxlExtension(Arguments[0]);
    if (FileExists(Own)) Result.DatabaseFile = Own;
  }
  return Result;
}

}  // namespace kemu
