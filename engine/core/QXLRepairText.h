#pragma once
// A line of a repair's log, and the log. A line is made only from an entry
// of the repair's list of lines (QXLRepairLines.h) and the values it names,
// and the log takes nothing but such lines: a text written anywhere else
// does not compile into the log, so that the manager's box, which reads the
// log by the same list, knows every line it can meet. Where a line is also
// the message of an exception, the message is taken from the line's text.
// Thread rule: values; a log is used by one thread at a time.
#include <cstddef>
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
  // The same line said of the table To where it named the table From: a
  // table taken under one name and kept under another.
  void RenameTable(const std::string& From, const std::string& To) { RenameQuoted(FText, From, To); }

  // Each name From in Text, quoted as a line quotes a table's name, made To.
  static void RenameQuoted(std::string& Text, const std::string& From, const std::string& To) {
    for (const char Quote : {'\'', '"'}) {
      const std::string Quoted = Quote + From + Quote;
      for (std::size_t At = Text.find(Quoted); At != std::string::npos; At = Text.find(Quoted, At + To.size() + 2))
        Text.replace(At, Quoted.size(), Quote + To + Quote);
    }
  }

private:
  std::string FText;
};

using TQXLRepairTexts = std::vector<TQXLRepairText>;

// The lines in the order written, each ended by CR LF, as the caller reads them.
class TQXLRepairLog {
public:
  void Add(const TQXLRepairText& Line) {
    if (FOtherLines++ == 0) FFirstOtherLine = Line.Text();
    FText += Line.Text() + "\r\n";
  }
  void Add(const TQXLRepairTexts& Lines) {
    for (const TQXLRepairText& Line : Lines) Add(Line);
  }
  // A value lost with a page outside its record that could not be read (a
  // BLOB's): damage the copy met, which says nothing of how the record was
  // read. Counted apart from the other lines.
  void AddPageLoss(const TQXLRepairText& Line) {
    ++FPageLosses;
    FText += Line.Text() + "\r\n";
  }
  // A value whose record names, as its BLOB's page, one past the file's end
  // or a whole page of another kind: what a wrong layout of the record reads
  // where the table's BLOB pages read whole, else the damage of the table's
  // pages. Counted apart, for the reader to tell which.
  void AddMisreadReference(const TQXLRepairText& Line) {
    if (FMisreads++ == 0) FFirstMisread = Line.Text();
    FText += Line.Text() + "\r\n";
  }
  // The same lines said of the table To where they named the table From.
  void RenameTable(const std::string& From, const std::string& To) {
    TQXLRepairText::RenameQuoted(FText, From, To);
    TQXLRepairText::RenameQuoted(FFirstOtherLine, From, To);
    TQXLRepairText::RenameQuoted(FFirstMisread, From, To);
  }
  // Every line of Other after these, counted as Other counted them.
  void Append(const TQXLRepairLog& Other) {
    if (FOtherLines == 0) FFirstOtherLine = Other.FFirstOtherLine;
    if (FMisreads == 0) FFirstMisread = Other.FFirstMisread;
    FOtherLines += Other.FOtherLines;
    FPageLosses += Other.FPageLosses;
    FMisreads += Other.FMisreads;
    FText += Other.FText;
  }
  // An empty line, which parts the lines before it from those after.
  void AddBlankLine() { FText += "\r\n"; }
  // Whether a line of the entry Line, which names no value, was written.
  bool Holds(TQXLRepairLineId Line) const { return FText.find(Line.Text()) != std::string::npos; }
  bool Empty() const { return FText.empty(); }
  void Clear() {
    FText.clear();
    FFirstOtherLine.clear();
    FFirstMisread.clear();
    FOtherLines = FPageLosses = FMisreads = 0;
  }
  const std::string& Text() const { return FText; }
  // The lines written but those of values lost with their pages, and the first of them.
  std::size_t OtherLines() const { return FOtherLines; }
  const std::string& FirstOtherLine() const { return FFirstOtherLine; }
  std::size_t PageLosses() const { return FPageLosses; }
  std::size_t MisreadReferences() const { return FMisreads; }
  const std::string& FirstMisreadReference() const { return FFirstMisread; }

private:
  std::string FText;
  std::string FFirstOtherLine;
  std::size_t FOtherLines = 0;
  std::size_t FPageLosses = 0;
  std::string FFirstMisread;
  std::size_t FMisreads = 0;
};

}  // namespace qxl
