#pragma once
// What the manager reports and raises: its exception with an identifier and
// a value, and the log it writes step titles and failures to (the debug
// window in the program, a recorder in the tests).
// Thread rule: the GUI thread.
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace manager {

class EManagerMsg : public platform::Exception {
public:
  EManagerMsg(const std::string& Text, std::uint32_t Id, std::int32_t Value);
  std::uint32_t Id;
  std::int32_t Value;
};

// The text, a line break and the identifier line ("ID: 010100:0").
std::string MsgBoxText(const EManagerMsg& Error);
[[noreturn]] void RaiseMsg(const std::string& Text, std::uint32_t Id, std::int32_t Value);

class TManagerLog {
public:
  virtual ~TManagerLog() = default;
  virtual void Trace(const std::string& Text) = 0;
  virtual void Info(const std::string& Text) = 0;
  virtual void Error(const std::string& Text) = 0;
  // The debug window's memo emptied, and the window shown.
  virtual void Clear() = 0;
  virtual void Show() = 0;
};

}  // namespace manager
