#pragma once
// Writes a QTextDocument as RTF in the rich-edit control's flavour: 7-bit
// bytes, a font and a colour table, bold, italic, underline, strike-out,
// sizes, bullets and numbers in the \pn form, alignment, tab stops,
// indents, paragraphs and tabs; Windows-1252 characters above 127 as
// \'hh and every other one as \uN?.
// Thread rule: pure; the document is only read.
#include <string>

class QTextDocument;

namespace gui {

class TRtfWriter {
public:
  static std::string Write(const QTextDocument& Document);
};

}  // namespace gui
