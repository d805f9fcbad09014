#pragma once
// Generated RTF of a chosen size, in the rich-edit control's flavour, for the
// codec's growth checks and its benchmark: many format runs in one
// paragraph, long lists, many fonts or colours each used, and an ordinary
// description of paragraphs with some formatting and lists.
#include <string>

namespace gui::test {

inline const std::string SampleHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}"
    "{\\f1\\fnil\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl ;\\red237\\green28\\blue36;\\red0\\green162\\blue232;}\r\n\\viewkind4\\uc1 \r\n";

// Runs alternately bold and plain in one paragraph.
inline std::string SampleRuns(int Runs) {
  std::string Out = SampleHeader + "\\pard\\f0\\fs20 ";
  for (int i = 0; i < Runs; ++i) Out += "\\b a\\b0 b";
  return Out + "\\par\r\n}";
}

// One list of Items items: bullets, or numbers in the list table's form.
inline std::string SampleList(int Items, bool Numbered) {
  std::string Out = SampleHeader;
  if (Numbered) {
    Out +=
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\r\n";
  }
  const std::string Item = Numbered ? "\\pard{\\listtext 1.\\tab}\\ls1\\ilvl0\\fi-360\\li720 item\\par\r\n"
                                    : "\\pard{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0"
                                      "{\\pntxtb\\'B7}}\\fi-360\\li360 item\\par\r\n";
  for (int i = 0; i < Items; ++i) Out += Item;
  return Out + "}";
}

// Count fonts (or colours) in the table, each used by one run.
inline std::string SampleFontsOrColors(int Count, bool Colors) {
  std::string Out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}";
  if (!Colors)
    for (int i = 1; i <= Count; ++i) Out += "{\\f" + std::to_string(i) + "\\fnil Font" + std::to_string(i) + ";}";
  Out += "}";
  if (Colors) {
    Out += "{\\colortbl ;";
    for (int i = 1; i <= Count; ++i)
      Out += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256) + "\\blue7;";
    Out += "}";
  }
  Out += "\\pard ";
  for (int i = 1; i <= Count; ++i) Out += (Colors ? "\\cf" : "\\f") + std::to_string(i) + " x";
  return Out + "\\par}";
}

// About Bytes of an ordinary description: paragraphs of a few sentences
// with bold, italic, coloured and other-font words, a bulleted list of
// five items after every tenth paragraph and a numbered one after every
// twenty-fifth.
inline std::string SampleDescription(std::size_t Bytes) {
  std::string Out = SampleHeader + "\\pard\\f0\\fs20 ";
  const std::string Sentence = "The task waits for the parts that were ordered last week, ";
  for (int p = 0; Out.size() < Bytes; ++p) {
    Out += "\\pard ";
    for (int s = 0; s < 4; ++s) Out += Sentence;
    Out += "\\b urgent\\b0 , \\i see the note\\i0 , \\cf1 red\\cf0  and \\f1 code\\f0  \\'e4\\u8364?.\\par\r\n";
    if (p % 10 == 9)
      for (int i = 0; i < 5; ++i)
        Out +=
            "\\pard{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360 "
            "a point to \\b check\\b0\\par\r\n";
    if (p % 25 == 24)
      for (int i = 0; i < 5; ++i)
        Out += "\\pard{\\pntext\\f0 " + std::to_string(i + 1) +
               ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li360 step\\par\r\n";
  }
  return Out + "}";
}

}  // namespace gui::test
