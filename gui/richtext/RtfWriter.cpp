/*
 * Writes a QTextDocument as RTF in two passes over its fragments. TWriter's constructor first
 * registers the default family as font 0 and collects every font and colour the written runs use,
 * because Header must state both tables before any text. Run then emits the header, states font 0
 * and the default size, and writes each block as a \pard paragraph. Character words are emitted
 * only where a run differs from FState, the attributes last stated. TEmitter accumulates the bytes
 * and remembers whether a control word still needs a delimiting blank.
 */
#include "gui/richtext/RtfWriter.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "gui/richtext/RtfUnits.h"
#include "platform/CodePage.h"

namespace gui {
namespace {

// The character attributes as the writer states them.
struct TCharState {
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  // Color 0 is the default colour and n names colour-table entry n; Font indexes FFonts, where 0
  // is the document's default family.
  int Color = 0, Font = 0, HalfPoints = 0;
};

class TEmitter {
public:
  // A control word; a blank follows it before text.
  void Word(const char* Name, int Param) { Word(Name + std::to_string(Param)); }
  void Word(const std::string& Name) {
    FOut += '\\';
    FOut += Name;
    FDelimit = true;
  }
  void Raw(const char* Bytes) {
    FOut += Bytes;
    FDelimit = false;
  }
  // Controls and object marks carry no text and are left out.
  static bool Writes(char16_t c) { return c == u'\t' || (c >= 0x20 && c != u'\uFFFC'); }
  static bool Writes(const QString& Text) {
    return std::any_of(Text.begin(), Text.end(), [](QChar c) { return Writes(c.unicode()); });
  }

  void Char(char16_t c) {
    // Tab and U+2028 become \tab and \line, which the reader turns back into the same characters.
    if (c == u'\t') return Word("tab");
    if (c == u'\u2028') return Word("line");
    if (!Writes(c)) return;
    // The blank ends a preceding control word, so a following letter or digit is not read as part
    // of its name or parameter.
    if (FDelimit) FOut += ' ';
    FDelimit = false;
    if (c == u'\\' || c == u'{' || c == u'}') {
      FOut += '\\';
      FOut += static_cast<char>(c);
    } else if (c < 0x80) {
      FOut += static_cast<char>(c);
    } else if (platform::IsAnsiChar(c)) {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "\\'%02x", static_cast<unsigned char>(platform::WideCharToAnsi(c)));
      FOut += Hex;
    } else {
      FOut += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
    }
  }
  void Text(const QString& Text) {
    for (QChar c : Text) Char(c.unicode());
  }
  std::string Take() { return std::move(FOut); }

private:
  std::string FOut;
  bool FDelimit = false;
};

class TWriter {
public:
  explicit TWriter(const QTextDocument& Document) : FDocument(Document) {
    FDefaultHalfPoints = rtf::HalfPoints(Document.defaultFont());
    // Registered first so the default family gets index 0, which \deff0 and the \f0 in Run name.
    FontIndex(Document.defaultFont().family());
    CollectTables();
  }

  std::string Run() {
    Header();
    // The state the first paragraph starts from is stated in full.
    FOut.Word("f", 0);
    FOut.Word("fs", FDefaultHalfPoints);
    FState.HalfPoints = FDefaultHalfPoints;
    for (QTextBlock B = FDocument.begin(); B.isValid(); B = B.next()) Paragraph(B);
    FOut.Raw("}");
    return FOut.Take();
  }

private:
  // The tables hold what the written runs use, in the order of first use.
  void CollectTables() {
    // Only fragments with writable text, the same test Paragraph applies, so the tables hold no
    // unused entries.
    for (QTextBlock B = FDocument.begin(); B.isValid(); B = B.next())
      for (auto It = B.begin(); !It.atEnd(); ++It)
        if (TEmitter::Writes(It.fragment().text())) StateOf(It.fragment());
  }

  // Each of the document's character formats is looked at once, found
  // again by Qt's index of it.
  const TCharState& StateOf(const QTextFragment& Fragment) {
    const auto Index = static_cast<std::size_t>(Fragment.charFormatIndex());
    // Slots stay empty until their format is first met; CollectTables fills them, so Paragraph
    // reuses the same states.
    if (Index >= FStates.size()) FStates.resize(Index + 1);
    if (!FStates[Index]) FStates[Index] = MakeState(Fragment.charFormat());
    return *FStates[Index];
  }

  TCharState MakeState(const QTextCharFormat& F) {
    TCharState S;
    // Any weight above Normal, e.g. DemiBold, is written as bold.
    S.Bold = F.fontWeight() > QFont::Normal;
    S.Italic = F.fontItalic();
    S.Underline = F.fontUnderline();
    S.Strike = F.fontStrikeOut();
    const QColor C = ColorOf(F);
    // Plus one because entry 0 of the written colour table is the empty default entry.
    S.Color = C.isValid() ? ColorIndex(C) + 1 : 0;
    const QString Family = FamilyOf(F);
    S.Font = Family.isEmpty() ? 0 : FontIndex(Family);
    // An explicit size is doubled and rounded: 10.5 points gives \fs21.
    S.HalfPoints = F.hasProperty(QTextFormat::FontPointSize) ? static_cast<int>(std::lround(F.fontPointSize() * 2))
                                                             : FDefaultHalfPoints;
    return S;
  }

  // A table's index of a value, added at the end when new.
  int FontIndex(const QString& Family) {
    if (const auto It = FFontIndex.constFind(Family); It != FFontIndex.cend()) return *It;
    FFonts.push_back(Family);
    return *FFontIndex.insert(Family, static_cast<int>(FFonts.size()) - 1);
  }
  // The colour table states red, green and blue only.
  int ColorIndex(const QColor& C) {
    // Keyed by rgb(), so colours that differ only in alpha share one entry.
    if (const auto It = FColorIndex.constFind(C.rgb()); It != FColorIndex.cend()) return *It;
    FColors.push_back(C);
    return *FColorIndex.insert(C.rgb(), static_cast<int>(FColors.size()) - 1);
  }

  static QString FamilyOf(const QTextCharFormat& F) {
    return F.hasProperty(QTextFormat::FontFamilies) ? F.fontFamilies().toStringList().value(0) : QString();
  }
  static QColor ColorOf(const QTextCharFormat& F) {
    // A format with no brush, or NoBrush, gives an invalid colour and so the default colour.
    return F.hasProperty(QTextFormat::ForegroundBrush) && F.foreground().style() != Qt::NoBrush ? F.foreground().color()
                                                                                                : QColor();
  }

  void Header() {
    FOut.Raw("{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl");
    for (std::size_t i = 0; i < FFonts.size(); ++i) {
      FOut.Raw("{");
      FOut.Word("f", static_cast<int>(i));
      FOut.Word("fnil");
      FOut.Word("fcharset0");
      FOut.Text(FFonts[i]);
      FOut.Raw(";}");
    }
    FOut.Raw("}\r\n");
    if (!FColors.empty()) {
      // The leading ";" is the empty entry 0 that S.Color 0 refers to.
      FOut.Raw("{\\colortbl ;");
      for (const QColor& C : FColors) {
        FOut.Word("red", C.red());
        FOut.Word("green", C.green());
        FOut.Word("blue", C.blue());
        FOut.Raw(";");
      }
      FOut.Raw("}\r\n");
    }
    FOut.Word("viewkind4");
    FOut.Word("uc1");
    FOut.Raw(" \r\n");
  }

  void Paragraph(const QTextBlock& B) {
    // \pard resets the paragraph attributes, so each paragraph states its own; character
    // attributes carry on in FState.
    FOut.Word("pard");
    const QTextBlockFormat F = B.blockFormat();
    if (B.textList()) {
      ListItem(*B.textList(), B);
      // List items get a fixed hanging indent of 360 twips; the block's own margins are not
      // written.
      FOut.Word("fi", -360);
      FOut.Word("li", 360);
    } else {
      if (const int Li = rtf::UnitsToTwips(F.leftMargin())) FOut.Word("li", Li);
      if (const int Fi = rtf::UnitsToTwips(F.textIndent())) FOut.Word("fi", Fi);
    }
    Alignment(F.alignment());
    for (const QTextOption::Tab& T : F.tabPositions()) FOut.Word("tx", rtf::UnitsToTwips(T.position));
    for (auto It = B.begin(); !It.atEnd(); ++It) {
      const QTextFragment Fragment = It.fragment();
      const QString Text = Fragment.text();
      if (!TEmitter::Writes(Text)) continue;  // its attributes would come back on nothing
      Attributes(StateOf(Fragment));
      FOut.Text(Text);
    }
    FOut.Word("par");
    FOut.Raw("\r\n");
  }

  // Left is RTF's default and goes unsaid.
  void Alignment(Qt::Alignment A) {
    // Only the horizontal bits count, without AlignAbsolute, so AlignRight|AlignAbsolute is still
    // written as \qr.
    switch (A & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) {
      case Qt::AlignHCenter: FOut.Word("qc"); break;
      case Qt::AlignRight: FOut.Word("qr"); break;
      case Qt::AlignJustify: FOut.Word("qj"); break;
      default: break;
    }
  }

  // A bullet, or a number with the text Qt shows for it ("3.", "c.", "iv.").
  void ListItem(const QTextList& List, const QTextBlock& B) {
    // Styles not mapped below, such as disc, circle and square, are written as bullets.
    const char* Kind = nullptr;
    switch (List.format().style()) {
      case QTextListFormat::ListDecimal: Kind = "pndec"; break;
      case QTextListFormat::ListLowerAlpha: Kind = "pnlcltr"; break;
      case QTextListFormat::ListUpperAlpha: Kind = "pnucltr"; break;
      case QTextListFormat::ListLowerRoman: Kind = "pnlcrm"; break;
      case QTextListFormat::ListUpperRoman: Kind = "pnucrm"; break;
      default: break;
    }
    if (!Kind) {
      FOut.Raw("{\\pntext\\f0\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'95}}");
      return;
    }
    FOut.Raw("{\\pntext\\f0 ");
    // The number text is the one Qt shows for this block, e.g. "3.", placed in \pntext.
    FOut.Text(List.itemText(B));
    FOut.Raw("\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\");
    FOut.Raw(Kind);
    FOut.Raw("{\\pntxta.}}");
  }

  void Attributes(const TCharState& S) {
    Switch(S.Bold, FState.Bold, "b", "b0");
    Switch(S.Italic, FState.Italic, "i", "i0");
    Switch(S.Underline, FState.Underline, "ul", "ulnone");
    Switch(S.Strike, FState.Strike, "strike", "strike0");
    Number(S.Color, FState.Color, "cf");
    Number(S.Font, FState.Font, "f");
    Number(S.HalfPoints, FState.HalfPoints, "fs");
  }

  void Switch(bool Wanted, bool& Current, const char* On, const char* Off) {
    // Unchanged attributes are not restated, so a long run of equal fragments costs their text
    // alone.
    if (Wanted == Current) return;
    FOut.Word(Wanted ? On : Off);
    Current = Wanted;
  }
  void Number(int Wanted, int& Current, const char* Name) {
    if (Wanted == Current) return;
    FOut.Word(Name, Wanted);
    Current = Wanted;
  }

  const QTextDocument& FDocument;
  TEmitter FOut;
  TCharState FState;
  std::vector<QString> FFonts;
  std::vector<QColor> FColors;
  QHash<QString, int> FFontIndex;
  QHash<QRgb, int> FColorIndex;
  std::vector<std::optional<TCharState>> FStates;  // by Qt's index of the character format
  int FDefaultHalfPoints = 24;
};

}  // namespace

// A new TWriter per call, so tables and state never carry over from one document to the next.
std::string TRtfWriter::Write(const QTextDocument& Document) { return TWriter(Document).Run(); }

}  // namespace gui
