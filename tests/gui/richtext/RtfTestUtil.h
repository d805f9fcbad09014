#pragma once
// What the codec tests share: the fixtures in the rich-edit control's style,
// a token listing of RTF output, and the effective attributes of a
// document's characters.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/richtext/RtfTokenizer.h"

// Readable failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace gui::test {

// The control's output for a description using every attribute the reader
// knows, with a picture between two paragraphs, nested unknown
// destinations and a table row.
inline const std::string ControlFixture =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}"
    "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red237\\green28\\blue36;\\red0\\green162\\blue232;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\f0\\fs20 Plain \\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone  \\strike gone\\strike0\\par\r\n"
    "\\cf1 red\\cf0  \\cf2\\fs28 blue big\\cf0\\fs20\\par\r\n"
    "K\\'e4se kostet 5 \\u8364?.\\par\r\n"
    "{\\pict{\\*\\picprop}\\wmetafile8\\picw100\\pich100 0100090000ffff}\\par\r\n"
    "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360 first\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}second\\par\r\n"
    "\\pard{\\listtext\\f1\\'B7\\tab}\\ls1\\li720 listed\\par\r\n"
    "\\pard\\tx1418\\tx2835 a\\tab b\\par\r\n"
    "{\\*\\unknown{\\*\\deeper hidden}{more hidden}}visible\\par\r\n"
    "\\trowd\\trgaph108\\cellx1000\\cellx2000\\cellx3000 \\pard\\intbl one\\cell two\\cell three\\cell\\row\r\n"
    "\\pard\\lquote q\\rquote  \\ldblquote d\\rdblquote  \\endash  \\emdash  \\bullet\\par\r\n"
    "}\r\n";

// The list table's form: \lsN names an override, the override a list, the
// list's level its number format.
inline std::string ListTableDocument(int LevelFormat, int Level) {
  const std::string Nfc = std::to_string(LevelFormat);
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
         "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid"
         "{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}"
         "\\fi-360\\li720}"
         "{\\listlevel\\levelnfc" +
         Nfc + "\\levelnfcn" + Nfc +
         "\\leveljc0\\levelstartat1"
         "{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}{\\*\\levelmarker \\{decimal\\}.}\\fi-360\\li1080}"
         "{\\listname Numbering 1;}\\listid99}"
         "{\\list\\listtemplateid2{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid5}}"
         "{\\*\\listoverridetable{\\listoverride\\listid99\\listoverridecount0\\ls1}"
         "{\\listoverride\\listid5\\listoverridecount0\\ls2}}\r\n"
         "\\pard\\plain{\\listtext\\pard\\plain 1.\\tab}\\ilvl" +
         std::to_string(Level) +
         "\\ls1\\fi-360\\li1080 one\\par"
         "\\pard\\plain{\\listtext\\pard\\plain 2.\\tab}\\ilvl" +
         std::to_string(Level) +
         "\\ls1\\fi-360\\li1080 two\\par"
         "\\pard\\plain after\\par}";
}

// One token per entry: "{", "}", "\\word", "\\word-12", "\\'e4", "\\~" or the text.
inline std::vector<std::string> Tokens(std::string_view Rtf) {
  std::vector<std::string> Out;
  TRtfTokenizer T(Rtf);
  char Hex[8];
  for (TRtfToken K = T.Next(); K.Kind != TRtfTokenKind::End; K = T.Next()) {
    switch (K.Kind) {
      case TRtfTokenKind::GroupOpen: Out.push_back("{"); break;
      case TRtfTokenKind::GroupClose: Out.push_back("}"); break;
      case TRtfTokenKind::ControlWord:
        Out.push_back("\\" + std::string(K.Word) + (K.HasParam ? std::to_string(K.Param) : ""));
        break;
      case TRtfTokenKind::ControlSymbol: Out.push_back(std::string("\\") + K.Symbol); break;
      case TRtfTokenKind::HexByte:
        std::snprintf(Hex, sizeof Hex, "\\'%02x", K.Byte);
        Out.push_back(Hex);
        break;
      case TRtfTokenKind::Text: Out.push_back(std::string(K.Word)); break;
      case TRtfTokenKind::End: break;
    }
  }
  return Out;
}

// The attributes the editor makes, as a character shows them.
struct TShown {
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  QColor Color;
  double Points = 0;
  QString Family;
  bool operator==(const TShown&) const = default;
};

inline TShown ShownAt(const QTextDocument& Doc, int Position) {
  QTextCursor C(const_cast<QTextDocument*>(&Doc));
  C.setPosition(Position + 1);
  const QTextCharFormat F = C.charFormat();
  TShown S;
  S.Bold = F.fontWeight() > QFont::Normal;
  S.Italic = F.fontItalic();
  S.Underline = F.fontUnderline();
  S.Strike = F.fontStrikeOut();
  if (F.hasProperty(QTextFormat::ForegroundBrush)) S.Color = F.foreground().color();
  const QFont D = Doc.defaultFont();
  S.Points = F.hasProperty(QTextFormat::FontPointSize) ? F.fontPointSize()
                                                       : (D.pointSizeF() > 0 ? D.pointSizeF() : D.pixelSize() * 0.75);
  S.Family = F.hasProperty(QTextFormat::FontFamilies) ? F.fontFamilies().toStringList().value(0) : D.family();
  return S;
}

// The shown attributes at the first occurrence of Text.
inline TShown ShownOf(const QTextDocument& Doc, const QString& Text) {
  const int At = Doc.toPlainText().indexOf(Text);
  EXPECT_GE(At, 0) << Text.toStdString();
  return ShownAt(Doc, At < 0 ? 0 : At);
}

inline std::vector<QString> Blocks(const QTextDocument& Doc) {
  std::vector<QString> Out;
  for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next()) Out.push_back(B.text());
  return Out;
}

// The document the editor starts with: the sans font at 13 pixels.
inline void EditorDefaults(QTextDocument& Doc) {
  QFont F("DejaVu Sans");
  F.setPixelSize(13);
  Doc.setDefaultFont(F);
}

}  // namespace gui::test
