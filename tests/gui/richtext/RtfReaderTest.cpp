// The reader against the rich-edit control's output and against malformed data.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "gui/richtext/RtfReader.h"
#include "tests/gui/richtext/RtfTestUtil.h"

using namespace gui;
using namespace gui::test;

namespace {

// Sets the editor defaults before each read and copies the result out only when a target is given.
// PlainAndEmptyData reuses one document, so each read must replace what the document held.
QTextDocument* Read(QTextDocument& Doc, std::string_view Data, TRtfReadResult* Result = nullptr) {
  EditorDefaults(Doc);
  TRtfReadResult R = TRtfReader::Read(Data, Doc);
  if (Result) *Result = R;
  return &Doc;
}

// The picture's group is dropped, but its \par still ends a paragraph, which gives the empty
// block. Dropping content sets SkippedContent. The nested unknown destinations leave only
// "visible", and the table row's three cells are joined by tabs.
TEST(RtfReader, ControlFixtureGivesTheParagraphsAndSkipsWhatCannotBeShown) {
  QTextDocument Doc;
  TRtfReadResult R;
  Read(Doc, ControlFixture, &R);
  const std::vector<QString> Expected = {"Plain bold italic under gone",
                                         "red blue big",
                                         QString::fromUtf8("K\xc3\xa4se kostet 5 \xe2\x82\xac."),
                                         "",  // the picture's paragraph
                                         "first",
                                         "second",
                                         "listed",
                                         "a\tb",
                                         "visible",
                                         "one\ttwo\tthree",
                                         QString::fromUtf8("\xe2\x80\x98q\xe2\x80\x99 \xe2\x80\x9c"
                                                           "d\xe2\x80\x9d \xe2\x80\x93 \xe2\x80\x94 \xe2\x80\xa2")};
  EXPECT_EQ(Blocks(Doc), Expected);
  EXPECT_TRUE(R.SkippedContent);
  // The fixture declares code page 1252, and the reader warns about nothing in it.
  EXPECT_TRUE(R.Warnings.empty());
}

TEST(RtfReader, ControlFixtureCharacterAttributes) {
  QTextDocument Doc;
  Read(Doc, ControlFixture);
  const TShown Plain = ShownOf(Doc, "Plain");
  EXPECT_FALSE(Plain.Bold || Plain.Italic || Plain.Underline || Plain.Strike);
  EXPECT_EQ(Plain.Family, "Tahoma");
  QTextCursor AtPlain(&Doc);
  // charFormat gives the format of the character before the cursor, so position 1 reads the first
  // character, just as ShownAt uses Position + 1.
  AtPlain.setPosition(1);
  EXPECT_EQ(AtPlain.charFormat().font().families(), QStringList{"Tahoma"});  // the font Qt lays out with
  // Worked: the 13-pixel default is 13 * 0.75 = 9.75 points at 96 pixels per inch, which ShownAt
  // falls back to because the characters carry no size.
  EXPECT_DOUBLE_EQ(Plain.Points, 13 * 0.75);  // \fs20 is the editor's default size, kept as the default
  EXPECT_FALSE(Plain.Color.isValid());
  EXPECT_TRUE(ShownOf(Doc, "bold").Bold);
  // " italic" first occurs at the blank after "bold". The space right after \b0 only delimits the
  // word, so the next space is text, written after bold has ended.
  EXPECT_FALSE(ShownOf(Doc, " italic").Bold);  // the blank after \b0
  EXPECT_TRUE(ShownOf(Doc, "italic").Italic);
  EXPECT_TRUE(ShownOf(Doc, "under").Underline);
  EXPECT_TRUE(ShownOf(Doc, "gone").Strike);
  EXPECT_EQ(ShownOf(Doc, "red").Color, QColor(237, 28, 36));
  const TShown Big = ShownOf(Doc, "blue big");
  EXPECT_EQ(Big.Color, QColor(0, 162, 232));
  // \fs28 counts half-points, giving 14 points, and unlike \fs20 it is set on the characters.
  EXPECT_DOUBLE_EQ(Big.Points, 14.0);
  EXPECT_FALSE(ShownOf(Doc, QString::fromUtf8("K\xc3\xa4se")).Color.isValid());  // \cf0 is the default colour
}

TEST(RtfReader, ControlFixtureParagraphAttributes) {
  QTextDocument Doc;
  Read(Doc, ControlFixture);
  // Finds a block by its whole text. When none matches, it records a failure and returns the first
  // block, so the checks after it still run.
  auto Block = [&](const QString& Text) {
    for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next())
      if (B.text() == Text) return B;
    ADD_FAILURE() << Text.toStdString();
    return Doc.begin();
  };
  // Both bullet forms: the \pn paragraphs and the \ls paragraph form one disc list.
  QTextList* List = Block("first").textList();
  ASSERT_NE(List, nullptr);
  EXPECT_EQ(List->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(Block("second").textList(), List);
  EXPECT_EQ(Block("listed").textList(), List);
  EXPECT_EQ(Block("a\tb").textList(), nullptr);  // \pard ends the list
  const QList<QTextOption::Tab> Tabs = Block("a\tb").blockFormat().tabPositions();
  ASSERT_EQ(Tabs.size(), 2);
  // Tab stops come in twips and are divided by 15, the twips per pixel at 96 pixels per inch:
  // \tx1418 gives 94.53.
  EXPECT_NEAR(Tabs[0].position, 1418 / 15.0, 1e-6);
  EXPECT_NEAR(Tabs[1].position, 2835 / 15.0, 1e-6);
  // Tab stops last until \pard.
  EXPECT_EQ(Block("visible").blockFormat().tabPositions().size(), 2);
  EXPECT_TRUE(Block("one\ttwo\tthree").blockFormat().tabPositions().isEmpty());
}

// Numbered paragraphs in the older form: each kind of numbering reads as
// such, not as bullets; a change of kind starts another list.
TEST(RtfReader, NumberedListsKeepTheirKindOfNumbering) {
  struct Case {
    const char* Word;
    QTextListFormat::Style Style;
    QString SecondItem;
  } Cases[] = {{"pndec", QTextListFormat::ListDecimal, "2."},      {"pnlcltr", QTextListFormat::ListLowerAlpha, "b."},
               {"pnucltr", QTextListFormat::ListUpperAlpha, "B."}, {"pnlcrm", QTextListFormat::ListLowerRoman, "ii."},
               {"pnucrm", QTextListFormat::ListUpperRoman, "II."}, {"pnlvlblt", QTextListFormat::ListDisc, ""}};
  for (const Case& C : Cases) {
    // Each case puts its numbering word into an otherwise fixed \pn destination for the first
    // paragraph. The second paragraph has only \pntext and continues the list. The third paragraph
    // gets a bullet \pn after \pard.
    const std::string Pn = std::string("{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\") + C.Word + "{\\pntxta.}}";
    const std::string Data =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}}\\viewkind4\\uc1 \r\n"
        "\\pard{\\pntext\\f0 1.\\tab}" +
        Pn +
        "\\fi-360\\li360 one\\par\r\n"
        "{\\pntext\\f0 2.\\tab}two\\par\r\n"
        "\\pard{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}dot\\par\r\n"
        "\\pard plain\\par\r\n}";
    QTextDocument Doc;
    Read(Doc, Data);
    ASSERT_EQ(Doc.blockCount(), 4) << C.Word;
    const QTextBlock One = Doc.findBlockByNumber(0), Two = Doc.findBlockByNumber(1), Dot = Doc.findBlockByNumber(2);
    EXPECT_EQ(One.text(), "one") << C.Word;  // the number is Qt's, not text
    ASSERT_NE(One.textList(), nullptr) << C.Word;
    EXPECT_EQ(One.textList()->format().style(), C.Style) << C.Word;
    EXPECT_EQ(Two.textList(), One.textList()) << C.Word;
    // The bullet case has no item text, so only the numbered styles check the second item's label
    // that Qt computes.
    if (!C.SecondItem.isEmpty()) {
      EXPECT_EQ(One.textList()->itemText(Two), C.SecondItem) << C.Word;
    }
    ASSERT_NE(Dot.textList(), nullptr);
    EXPECT_EQ(Dot.textList()->format().style(), QTextListFormat::ListDisc);
    // The dot paragraph joins the first list only in the bullet case, where the kind does not
    // change; after any numbered kind it starts another disc list.
    EXPECT_EQ(Dot.textList() == One.textList(), C.Style == QTextListFormat::ListDisc) << C.Word;
    EXPECT_EQ(Doc.findBlockByNumber(3).textList(), nullptr);
  }
}

TEST(RtfReader, PlainAndEmptyData) {
  QTextDocument Doc;
  // CRLF, LF and CR each end a line, and the single non-ASCII byte is converted as a one-byte code
  // page character rather than taken as UTF-8.
  Read(Doc, "Zeile 1\r\nK\xe4se\nx\ry");
  EXPECT_EQ(Blocks(Doc), (std::vector<QString>{"Zeile 1", QString::fromUtf8("K\xc3\xa4se"), "x", "y"}));
  Read(Doc, "");
  EXPECT_TRUE(Doc.isEmpty());
  // A header with no text gives an empty document, the same as empty input.
  Read(Doc, "{\\rtf1\\ansi}");
  EXPECT_TRUE(Doc.isEmpty());
  // Not starting with the RTF mark: the braces are text.
  Read(Doc, " {\\rtf1 x}");
  EXPECT_EQ(Doc.toPlainText(), " {\\rtf1 x}");
}

struct TBadCase {
  const char* Name;
  std::string Data;
  QString Text;
};

TEST(RtfReader, MalformedDataGivesABestEffortText) {
  const std::vector<TBadCase> Cases = {
      {"unbalanced", "{\\rtf1 abc{\\b def}}} ghi{{{", "abcdef"},
      {"truncated", "{\\rtf1\\ansi{\\fonttbl{\\f0 Ta", ""},
      {"truncated escape", "{\\rtf1 ab\\'e", "abe"},
      {"binary past the end", "{\\rtf1 a\\bin999999 xyz}", "a"},
      {"negative binary", "{\\rtf1 a\\bin-5 xyz}", "axyz"},
      {"binary inside a skipped group", "{\\rtf1 a{\\*\\x\\bin3 }}}}b}", "ab"},
      {"unicode too large", "{\\rtf1 \\u99999?x}", QString::fromUtf8("\xef\xbf\xbdx")},
      {"unicode negative", "{\\rtf1 \\u-4?x}", QString(QChar(0xFFFC)) + "x"},
      {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8694?}", QString::fromUtf8("\xf0\x9f\x98\x8a")},
      {"unicode skip two", "{\\rtf1\\uc2 \\u8364\\'80\\'80x}", QString::fromUtf8("\xe2\x82\xac") + "x"},
      {"unicode skip zero", "{\\rtf1\\uc0 \\u8364 x}", QString::fromUtf8("\xe2\x82\xac") + "x"},
      {"huge parameter", "{\\rtf1\\fs99999999999999 x\\cf-7 y}", "xy"},
      {"colour index past the table", "{\\rtf1{\\colortbl ;\\red1\\green2\\blue3;}\\cf9 x}", "x"},
      {"control symbols", "{\\rtf1 a\\~b\\-c\\_d\\{\\}\\\\}",
       QString("a") + QChar(0xA0) + "b" + QChar(0xAD) + "c" + QChar(0x2011) + "d{}\\"},
      {"backslash at the end", "{\\rtf1 a\\", "a"},
  };
  for (const TBadCase& C : Cases) {
    QTextDocument Doc;
    Read(Doc, C.Data);
    // toRawText keeps characters such as the non-breaking space, which toPlainText would turn into
    // a plain space.
    EXPECT_EQ(Doc.toRawText().toStdU16String(), C.Text.toStdU16String()) << C.Name;
  }
}

TEST(RtfReader, DeepNestingAndLongRunsOfBrokenEscapesStayFlat) {
  constexpr int Depth = 100000;
  // Wraps the bold x in 100000 groups; once they all close, bold is gone for y.
  std::string Data = "{\\rtf1 " + std::string(Depth, '{') + "\\b x" + std::string(Depth, '}') + "y}";
  QTextDocument Doc;
  Read(Doc, Data);
  EXPECT_EQ(Doc.toPlainText(), "xy");
  EXPECT_TRUE(ShownOf(Doc, "x").Bold);
  EXPECT_FALSE(ShownOf(Doc, "y").Bold);

  std::string Broken = "{\\rtf1 a";
  for (int i = 0; i < Depth; ++i) Broken += "\\'zz";
  Read(Doc, Broken + "b}");
  // A broken escape stands for nothing; the letters after it are text.
  const QString Text = Doc.toPlainText();
  // Worked: 'a', 'b' and two letters per broken escape give 2 + 2 * 100000 = 200002 characters.
  EXPECT_EQ(Text.size(), 2 + 2 * Depth);
  EXPECT_TRUE(Text.startsWith("azz") && Text.endsWith("zzb"));
}

TEST(RtfReader, AnotherCodePageIsReadAs1252WithOneWarning) {
  QTextDocument Doc;
  TRtfReadResult R;
  // Both \ansicpg1251 and the nested \ansicpg1250 name another code page, yet one warning is
  // expected, and it names 1251; \'e4 is read as 1252.
  Read(Doc, "{\\rtf1\\ansi\\ansicpg1251 \\'e4{\\ansicpg1250 x}}", &R);
  EXPECT_EQ(Doc.toPlainText(), QString::fromUtf8("\xc3\xa4x"));
  ASSERT_EQ(R.Warnings.size(), 1u);
  EXPECT_NE(R.Warnings[0].find("1251"), std::string::npos);
  // A code page read as 1252 instead is not counted as skipped content.
  EXPECT_FALSE(R.SkippedContent);
}

TEST(RtfReader, TenMegabytesOfText) {
  std::string Data = "{\\rtf1\\ansi ";
  const std::string Line(999, 'a');
  // Each line is 999 letters and a \par, about 10 MB in all.
  for (int i = 0; i < 10000; ++i) Data += Line + "\\par\r\n";
  Data += "}";
  QTextDocument Doc;
  Read(Doc, Data);
  // The last \par adds no empty block, so there are 10000 blocks. characterCount also counts each
  // block's separator: 10000 * (999 + 1) = 10000000.
  EXPECT_EQ(Doc.blockCount(), 10000);
  EXPECT_EQ(Doc.characterCount(), 10000 * 1000);
}

}  // namespace
