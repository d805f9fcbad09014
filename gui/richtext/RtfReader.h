#pragma once
// Reads the rich text a description or template holds into a QTextDocument:
// the RTF the rich-edit control streams (fonts, colours, bold, italic,
// underline, strike-out, sizes, bullets and numbering in the \pn and the
// list-table form, alignment, tab stops, indents, tables as tab-joined
// lines), Windows-1252 plain text when the data is not RTF, and an empty
// text for empty data. Pictures, objects and every destination it does
// not know are skipped whole. Malformed data gives a best-effort text; the
// parse is iterative, so no input nests the stack.
// Thread rule: one call per document; the document belongs to the caller's thread.
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace gui {

struct TRtfReadResult {
  // Pictures or embedded objects were skipped: the shown text lacks content
  // that the stored data holds.
  bool SkippedContent = false;
  // What the reader could not take as it stands (an unknown code page), for the host's log.
  std::vector<std::string> Warnings;
};

class TRtfReader {
public:
  // Replaces Document's content; its default font is kept and stands for
  // text in the default size and font. Loading is not an edit: the undo
  // history is empty afterwards, and reading does not fill it.
  static TRtfReadResult Read(std::string_view Data, QTextDocument& Document);
};

}  // namespace gui
