#pragma once
// A line of a repair's log, and the log. A line is made only from an entry
// of the repair's list of lines (QXLRepairLines.h) and the values it names,
// and the log takes nothing but such lines: a text written anywhere else
// does not compile into the log, so that the manager's box, which reads the
// log by the same list, knows every line it can meet. Where a line is also
// the message of an exception, the message is taken from the line's text.
// Thread rule: values; a log is used by one thread at a time.
#include <string>
#include <vector>

#include "engine/core/QXLRepairLines.h"
#include "platform/Format.h"

namespace qxl {

class TQXLRepairText {
public:
  template <typename... A>
  explicit TQXLRepairText(TQXLRepairLineId Line, const A&... Args) : FText(platform::Format(Line.Text(), Args...)) {}

  const std::string& Text() const { return FText; }

private:
  std::string FText;
};

using TQXLRepairTexts = std::vector<TQXLRepairText>;

// The lines in the order written, each ended by CR LF, as the caller reads them.
class TQXLRepairLog {
public:
  void Add(const TQXLRepairText& Line) { FText += Line.Text() + "\r\n"; }
  void Add(const TQXLRepairTexts& Lines) {
    for (const TQXLRepairText& Line : Lines) Add(Line);
  }
  // An empty line, which parts the lines before it from those after.
  void AddBlankLine() { FText += "\r\n"; }
  // Whether a line of the entry Line, which names no value, was written.
  bool Holds(TQXLRepairLineId Line) const { return FText.find(Line.Text()) != std::string::npos; }
  bool Empty() const { return FText.empty(); }
  void Clear() { FText.clear(); }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
};

}  // namespace qxl
