#include "gui/richtext/RtfReader.h"

#include <QColor>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <map>
#include <set>

#include "gui/richtext/RtfListTable.h"
#include "gui/richtext/RtfTokenizer.h"
#include "gui/richtext/RtfUnits.h"
#include "platform/CodePage.h"

namespace gui {
namespace {

enum class TDestination { Text, FontTable, ColorTable, ListNumbering, ListTable, ListOverrideTable, Skip };

// Character attributes: they belong to the group and come back at its end.
struct TCharProps {
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  int Color = 0;  // colour-table index; 0 is the default colour
  int Font = 0;
  int HalfPoints = 24;  // RTF's default size
  auto operator<=>(const TCharProps&) const = default;
};

struct TGroupState {
  TDestination Destination = TDestination::Text;
  TCharProps Chars;
  int UnicodeSkip = 1;  // \ucN
};

// Paragraph attributes last until \pard, across \par and groups.
struct TParaProps {
  bool Bullet = false;                                           // a list item, bulleted or numbered
  QTextListFormat::Style ListStyle = QTextListFormat::ListDisc;  // as \pn says
  int ListOverride = 0, ListLevel = 0;                           // \ls and \ilvl: the list table says the style
  Qt::Alignment Alignment = Qt::AlignLeft;
  int LeftIndent = 0, FirstIndent = 0;  // twips
  std::vector<int> Tabs;                // twips
};

// Destinations that hold no text of the body; skipped with everything in them.
const std::set<std::string_view, std::less<>> Skipped = {
    "stylesheet",   "info",      "header",   "headerl",    "headerr",
    "headerf",      "footer",    "footerl",  "footerr",    "footerf",
    "footnote",     "fldinst",   "pntext",   "listtext",   "pnseclvl",
    "rsidtbl",      "generator", "xmlnstbl", "filetbl",    "revtbl",
    "author",       "operator",  "title",    "themedata",  "colorschememapping",
    "latentstyles", "datastore", "mmathPr",  "annotation", "atnid",
    "atnauthor",    "template",  "pntxta",   "pntxtb",     "upr"};
// See TParser::JoinList.
constexpr int BulletRun = 64, NumberedRun = 250;
// Destinations whose content the text cannot show.
const std::set<std::string_view, std::less<>> Pictures = {"pict", "object", "shp", "shppict", "nonshppict", "objdata"};

class TParser {
public:
  TParser(std::string_view Data, QTextDocument& Document) : FTokens(Data), FDocument(Document), FCursor(&Document) {
    FDefaultHalfPoints = rtf::HalfPoints(Document.defaultFont());
    FDefaultFamily = Document.defaultFont().family();
  }

  TRtfReadResult Run() {
    // One edit block: the document is laid out once at its end, not after
    // every insert; and no undo step per insert, which slows a long read.
    const bool Undo = FDocument.isUndoRedoEnabled();
    FDocument.setUndoRedoEnabled(false);
    FCursor.beginEditBlock();
    FStack.emplace_back();  // the state outside every group
    for (TRtfToken T = FTokens.Next(); T.Kind != TRtfTokenKind::End; T = FTokens.Next()) {
      if (!Dispatch(T)) break;
    }
    // The control ends its last paragraph with \par too; that mark makes no
    // paragraph of its own, so the paragraph it opened is made only if text
    // follows.
    if (!FBlockOwed) EndParagraph(false);
    FCursor.endEditBlock();
    FDocument.setUndoRedoEnabled(Undo);
    return std::move(FResult);
  }

private:
  TGroupState& State() { return FStack.back(); }
  bool Skipping() { return State().Destination == TDestination::Skip; }

  // False once the outermost group has closed: what follows is not the text.
  bool Dispatch(const TRtfToken& T) {
    switch (T.Kind) {
      case TRtfTokenKind::GroupOpen:
        FPendingSkip = 0;
        FStack.push_back(State());
        FStarred = false;
        return true;
      case TRtfTokenKind::GroupClose:
        FPendingSkip = 0;
        FStarred = false;
        if (State().Destination == TDestination::ColorTable) FinishColorTable();
        if (FStack.size() > 1) FStack.pop_back();
        return FStack.size() > 1;
      case TRtfTokenKind::ControlWord: ControlWord(T); return true;
      case TRtfTokenKind::ControlSymbol: ControlSymbol(T.Symbol); return true;
      case TRtfTokenKind::HexByte:
        if (ConsumeSkip()) return true;
        AddChar(platform::AnsiCharToWide(static_cast<char>(T.Byte)));
        return true;
      case TRtfTokenKind::Text: AddText(T.Word); return true;
      case TRtfTokenKind::End: return false;
    }
    return true;
  }

  // One character of the \uN fallback is still to be dropped.
  bool ConsumeSkip() {
    if (FPendingSkip <= 0) return false;
    --FPendingSkip;
    return true;
  }

  void ControlWord(const TRtfToken& T) {
    const std::string_view W = T.Word;
    // \bin's bytes are raw data in any destination and must never be read as RTF.
    if (W == "bin") {
      FTokens.SkipBinary(T.HasParam ? T.Param : 0);
      return;
    }
    const bool Starred = FStarred;
    FStarred = false;
    if (Skipping()) return;
    if (ConsumeSkip()) return;
    if (W == "pn") {  // lists in the older form: the group says which kind
      FPara.Bullet = true;
      FPara.ListStyle = QTextListFormat::ListDisc;
      State().Destination = TDestination::ListNumbering;
      return;
    }
    if (Pictures.count(W)) {
      FResult.SkippedContent = true;
      State().Destination = TDestination::Skip;
      return;
    }
    if (ListTableStart(W)) return;
    if (Starred || Skipped.count(W)) {
      State().Destination = TDestination::Skip;
      return;
    }
    if (ListTableWord(T)) return;
    if (State().Destination == TDestination::ListNumbering) {
      ListNumberingWord(W);
      return;
    }
    if (W == "fonttbl") {
      State().Destination = TDestination::FontTable;
      return;
    }
    if (W == "colortbl") {
      State().Destination = TDestination::ColorTable;
      FColor = {};
      return;
    }
    if (State().Destination == TDestination::FontTable) {
      if (W == "f") FFontIndex = T.Param;
      return;
    }
    if (State().Destination == TDestination::ColorTable) {
      ColorComponent(W, T.Param);
      return;
    }
    (void)(DocumentWord(T) || ParagraphWord(T) || CharacterWord(T) || SpecialCharacter(W));
  }

  // Inside \pn: the numbering's kind (its texts before and after are skipped).
  void ListNumberingWord(std::string_view W) {
    static const std::map<std::string_view, QTextListFormat::Style, std::less<>> Styles = {
        {"pnlvlblt", QTextListFormat::ListDisc},      {"pndec", QTextListFormat::ListDecimal},
        {"pnlcltr", QTextListFormat::ListLowerAlpha}, {"pnucltr", QTextListFormat::ListUpperAlpha},
        {"pnlcrm", QTextListFormat::ListLowerRoman},  {"pnucrm", QTextListFormat::ListUpperRoman}};
    if (const auto It = Styles.find(W); It != Styles.end()) FPara.ListStyle = It->second;
  }

  // The list tables come as ignorable destinations ({\*\listtable ...}).
  bool ListTableStart(std::string_view W) {
    if (W == "listtable")
      State().Destination = TDestination::ListTable;
    else if (W == "listoverridetable")
      State().Destination = TDestination::ListOverrideTable;
    else
      return false;
    return true;
  }

  // Every word inside the list tables.
  bool ListTableWord(const TRtfToken& T) {
    const TDestination D = State().Destination;
    if (D == TDestination::ListTable)
      FLists.ListWord(T.Word, T.Param);
    else if (D == TDestination::ListOverrideTable)
      FLists.OverrideWord(T.Word, T.Param);
    else
      return false;
    return true;
  }

  bool DocumentWord(const TRtfToken& T) {
    const std::string_view W = T.Word;
    if (W == "deff") {
      FDefaultFont = T.Param;
      State().Chars.Font = T.Param;
    } else if (W == "ansicpg") {
      if (T.Param != 1252 && !FCodePageWarned) {
        FCodePageWarned = true;
        FResult.Warnings.push_back("RTF code page " + std::to_string(T.Param) + " is read as Windows-1252");
      }
    } else if (W == "uc") {
      State().UnicodeSkip = T.Param < 0 ? 0 : T.Param;
    } else if (W == "u") {
      UnicodeChar(T);
    } else {
      return false;
    }
    return true;
  }

  void UnicodeChar(const TRtfToken& T) {
    std::int64_t Value = T.Param;
    if (Value < 0) Value += 65536;
    AddChar(Value < 0 || Value > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(Value));
    FPendingSkip = State().UnicodeSkip;
  }

  bool ParagraphWord(const TRtfToken& T) {
    const std::string_view W = T.Word;
    if (AlignmentWord(W)) return true;
    if (W == "par" || W == "row") {
      EndParagraph(true);
    } else if (W == "pard") {
      FPara = {};
    } else if (W == "ls") {
      FPara.Bullet = T.Param > 0;
      FPara.ListOverride = T.Param;
    } else if (W == "ilvl") {
      FPara.ListLevel = T.Param;
    } else if (W == "li") {
      FPara.LeftIndent = T.Param;
    } else if (W == "fi") {
      FPara.FirstIndent = T.Param;
    } else if (W == "tx") {
      if (FPara.Tabs.size() < 32 && T.Param > 0) FPara.Tabs.push_back(T.Param);
    } else if (W == "cell") {
      // The tab that ends the cell before; the one pending is this cell's.
      if (FCellPending) AppendChar(u'\t');
      FCellPending = true;
    } else {
      return false;
    }
    return true;
  }

  bool AlignmentWord(std::string_view W) {
    static const std::map<std::string_view, Qt::Alignment, std::less<>> Alignments = {
        {"ql", Qt::AlignLeft}, {"qc", Qt::AlignHCenter}, {"qr", Qt::AlignRight}, {"qj", Qt::AlignJustify}};
    const auto It = Alignments.find(W);
    if (It == Alignments.end()) return false;
    FPara.Alignment = It->second;
    return true;
  }

  bool CharacterWord(const TRtfToken& T) {
    const std::string_view W = T.Word;
    TCharProps& C = State().Chars;
    const bool On = !T.HasParam || T.Param != 0;
    if (W == "plain") {
      C = TCharProps{};
      C.Font = FDefaultFont;
    } else if (W == "b") {
      C.Bold = On;
    } else if (W == "i") {
      C.Italic = On;
    } else if (W == "ul") {
      C.Underline = On;
    } else if (W == "ulnone") {
      C.Underline = false;
    } else if (W == "strike") {
      C.Strike = On;
    } else if (W == "cf") {
      C.Color = T.Param;
    } else if (W == "fs") {
      if (T.Param > 0 && T.Param <= 3276) C.HalfPoints = T.Param;
    } else if (W == "f") {
      C.Font = T.Param;
    } else {
      return false;
    }
    return true;
  }

  bool SpecialCharacter(std::string_view W) {
    static const std::map<std::string_view, char16_t, std::less<>> Named = {
        {"tab", u'\t'},           {"line", u'\u2028'},   {"bullet", u'\u2022'},
        {"lquote", u'\u2018'},    {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'},
        {"rdblquote", u'\u201D'}, {"endash", u'\u2013'}, {"emdash", u'\u2014'}};
    const auto It = Named.find(W);
    if (It == Named.end()) return false;
    AddChar(It->second);
    return true;
  }

  void ControlSymbol(char Symbol) {
    if (Symbol == '*') {
      FStarred = true;
      return;
    }
    if (Skipping() || ConsumeSkip()) return;
    switch (Symbol) {
      case '~': AddChar(u'\u00A0'); break;
      case '-': AddChar(u'\u00AD'); break;
      case '_': AddChar(u'\u2011'); break;
      case '{':
      case '}':
      case '\\': AddChar(static_cast<char16_t>(Symbol)); break;
      default: break;  // index marks and other symbols carry no text
    }
  }

  void ColorComponent(std::string_view W, int Value) {
    const int V = Value < 0 ? 0 : (Value > 255 ? 255 : Value);
    if (W == "red")
      FColor.R = V;
    else if (W == "green")
      FColor.G = V;
    else if (W == "blue")
      FColor.B = V;
    else
      return;
    FColor.Set = true;
  }

  void FinishColorTable() {
    if (FColor.Set) AddColor();
  }

  void AddColor() {
    FColors.push_back(FColor.Set ? QColor(FColor.R, FColor.G, FColor.B) : QColor());
    FColor = {};
    FFormats.clear();
  }

  void AddText(std::string_view Bytes) {
    for (char c : Bytes) {
      if (Skipping() || ConsumeSkip()) continue;
      AddChar(platform::AnsiCharToWide(c));
    }
  }

  void AddChar(char16_t c) {
    switch (State().Destination) {
      case TDestination::Skip:
      case TDestination::ListNumbering:
      case TDestination::ListTable:
      case TDestination::ListOverrideTable: return;
      case TDestination::FontTable: FontNameChar(c); return;
      case TDestination::ColorTable:
        if (c == u';') AddColor();
        return;
      case TDestination::Text: break;
    }
    if (FCellPending) {
      FCellPending = false;
      AppendChar(u'\t');
    }
    AppendChar(c);
  }

  void FontNameChar(char16_t c) {
    if (c != u';') {
      FFontName.append(QChar(c));
      return;
    }
    FFonts[FFontIndex] = FFontName.trimmed();
    FFontName.clear();
    FFormats.clear();
  }

  void AppendChar(char16_t c) {
    if (!(State().Chars == FBufferProps)) {
      Flush();
      FBufferProps = State().Chars;
    }
    FBuffer.append(QChar(c));
  }

  void Flush() {
    if (FBuffer.isEmpty()) return;
    MakeOwedBlock();
    FCursor.insertText(FBuffer, Format(FBufferProps));
    FBuffer.clear();
  }

  // The paragraph the last \par opened, now that text or another \par comes.
  void MakeOwedBlock() {
    if (!FBlockOwed) return;
    FBlockOwed = false;
    FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }

  // Made once per attribute set: a run's format is looked up, not built.
  const QTextCharFormat& Format(const TCharProps& C) {
    const auto [It, Made] = FFormats.try_emplace(C);
    if (Made) It->second = MakeFormat(C);
    return It->second;
  }

  QTextCharFormat MakeFormat(const TCharProps& C) const {
    QTextCharFormat F;
    if (C.Bold) F.setFontWeight(QFont::Bold);
    if (C.Italic) F.setFontItalic(true);
    if (C.Underline) F.setFontUnderline(true);
    if (C.Strike) F.setFontStrikeOut(true);
    if (C.Color > 0 && C.Color < static_cast<int>(FColors.size()) && FColors[C.Color].isValid())
      F.setForeground(FColors[C.Color]);
    if (C.HalfPoints != FDefaultHalfPoints) F.setFontPointSize(C.HalfPoints / 2.0);
    const auto It = FFonts.find(C.Font);
    // The family as a string, which Qt reads as the one-family list: Qt
    // hashes a list-valued property by its type alone, so with a list every
    // font's format would share one hash and each insert would compare
    // itself with all of them.
    if (It != FFonts.end() && !It->second.isEmpty() && It->second != FDefaultFamily)
      F.setProperty(QTextFormat::FontFamilies, It->second);
    return F;
  }

  // Gives the paragraph at the cursor its attributes; a \par also opens the next.
  void EndParagraph(bool OpenNext) {
    Flush();
    MakeOwedBlock();
    FCellPending = false;
    QTextBlockFormat B;
    if (FPara.Alignment != Qt::AlignLeft) B.setAlignment(FPara.Alignment);
    if (!FPara.Bullet) {
      B.setLeftMargin(rtf::TwipsToUnits(FPara.LeftIndent));
      B.setTextIndent(rtf::TwipsToUnits(FPara.FirstIndent));
    }
    QList<QTextOption::Tab> Tabs;
    for (int Twips : FPara.Tabs) Tabs.append(QTextOption::Tab(rtf::TwipsToUnits(Twips), QTextOption::LeftTab));
    B.setTabPositions(Tabs);
    FCursor.setBlockFormat(B);
    if (FPara.Bullet)
      JoinList();
    else
      FList = nullptr;
    FBlockOwed = OpenNext;
  }

  // Items of one kind in a row make one list; another kind starts a new one.
  // Qt marks every item of a list for layout again when one joins it, so a
  // run of items costs the square of its list's length: a bulleted run is
  // cut into lists of BulletRun items, which show the same, and a numbered
  // one into lists of NumberedRun, whose numbers start again (Qt 6.4's
  // lists cannot start at another number).
  void JoinList() {
    const QTextListFormat::Style Style = ListStyle();
    const int Longest = Style == QTextListFormat::ListDisc ? BulletRun : NumberedRun;
    if (FList && FList->format().style() == Style && FList->count() < Longest) {
      FList->add(FCursor.block());
      return;
    }
    QTextListFormat L;
    L.setStyle(Style);
    FList = FCursor.createList(L);
  }

  // A paragraph of \ls numbering takes the list table's format for its
  // level; the \pn form, or a bullet, when the table does not say.
  QTextListFormat::Style ListStyle() const {
    if (FPara.ListOverride <= 0) return FPara.ListStyle;
    return FLists.Style(FPara.ListOverride, FPara.ListLevel).value_or(FPara.ListStyle);
  }

  struct TColorEntry {
    int R = 0, G = 0, B = 0;
    bool Set = false;
  };

  TRtfTokenizer FTokens;
  QTextDocument& FDocument;
  QTextCursor FCursor;
  TRtfReadResult FResult;
  std::vector<TGroupState> FStack;
  TParaProps FPara;
  std::map<int, QString> FFonts;
  std::map<TCharProps, QTextCharFormat> FFormats;
  TRtfListTable FLists;
  std::vector<QColor> FColors;
  TColorEntry FColor;
  int FFontIndex = 0;
  QString FFontName;
  int FDefaultFont = 0;
  int FDefaultHalfPoints = 24;
  QString FDefaultFamily;
  QString FBuffer;
  TCharProps FBufferProps;
  QPointer<QTextList> FList;
  int FPendingSkip = 0;
  bool FStarred = false;
  bool FCellPending = false;
  bool FCodePageWarned = false;
  bool FBlockOwed = false;
};

// Not RTF: Windows-1252 text whose lines end in CR LF, LF or CR.
void ReadPlain(std::string_view Data, QTextDocument& Document) {
  QString Text = QString::fromStdU16String(platform::AnsiToWide(Data));
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(QChar(u'\r'), QChar(u'\n'));
  Document.setPlainText(Text);
}

}  // namespace

TRtfReadResult TRtfReader::Read(std::string_view Data, QTextDocument& Document) {
  Document.clear();
  if (Data.substr(0, 5) != "{\\rtf") {
    ReadPlain(Data, Document);
    return {};
  }
  return TParser(Data, Document).Run();
}

}  // namespace gui
