// The writer's output token by token, its escapes, and round trips through the reader.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <functional>
#include <random>

#include "gui/richtext/RtfReader.h"
#include "gui/richtext/RtfWriter.h"
#include "tests/gui/richtext/RtfSamples.h"
#include "tests/gui/richtext/RtfTestUtil.h"

using namespace gui;
using namespace gui::test;

namespace {

// Builds a character format that sets only what is asked for: false flags, an invalid colour and a
// size of zero or less leave that attribute unset, so the run inherits the document's defaults.
QTextCharFormat Fmt(bool Bold, bool Italic, QColor Color = {}, double Points = 0) {
  QTextCharFormat F;
  if (Bold) F.setFontWeight(QFont::Bold);
  if (Italic) F.setFontItalic(true);
  if (Color.isValid()) F.setForeground(Color);
  if (Points > 0) F.setFontPointSize(Points);
  return F;
}

// Appends a new empty block and puts it in a list. If the block before it is already in a list,
// the new block joins that list, so consecutive calls make one list rather than one list per item.
// Otherwise a new disc-style list is started.
void AddBullet(QTextCursor& C, const QString& Text) {
  // Both formats are empty, so the new block carries no alignment, tabs or character attributes
  // over from the previous block.
  C.insertBlock(QTextBlockFormat(), QTextCharFormat());
  QTextListFormat L;
  L.setStyle(QTextListFormat::ListDisc);
  if (QTextList* Prev = C.block().previous().textList())
    Prev->add(C.block());
  else
    C.createList(L);
  C.insertText(Text, QTextCharFormat());
}

// The first block holds a plain run, a bold coloured run and an italic 14-point run that starts
// with a tab. The second block is a bullet item with plain text, so the writer must switch italic
// and size back off before "D".
TEST(RtfWriter, OutputTokenByToken) {
  QTextDocument Doc;
  EditorDefaults(Doc);
  QTextCursor C(&Doc);
  C.insertText("A", QTextCharFormat());
  C.insertText("B", Fmt(true, false, QColor(237, 28, 36)));
  C.insertText("\tC", Fmt(false, true, {}, 14));
  AddBullet(C, "D");
  const std::vector<std::string> Expected = {"{",
                                             "\\rtf1",
                                             "\\ansi",
                                             "\\ansicpg1252",
                                             "\\deff0",
                                             "\\nouicompat",
                                             "\\deflang1033",
                                             "{",
                                             "\\fonttbl",
                                             "{",
                                             "\\f0",
                                             "\\fnil",
                                             "\\fcharset0",
                                             "DejaVu Sans;",
                                             "}",
                                             "}",
                                             "{",
                                             "\\colortbl",
                                             ";",
                                             "\\red237",
                                             "\\green28",
                                             "\\blue36",
                                             ";",
                                             "}",
                                             "\\viewkind4",
                                             "\\uc1",
                                             "\\f0",
                                             "\\fs20",
                                             "\\pard",
                                             "A",
                                             "\\b",
                                             "\\cf1",
                                             "B",
                                             "\\b0",
                                             "\\i",
                                             "\\cf0",
                                             "\\fs28",
                                             "\\tab",
                                             "C",
                                             "\\par",
                                             "\\pard",
                                             "{",
                                             "\\pntext",
                                             "\\f0",
                                             "\\'95",
                                             "\\tab",
                                             "}",
                                             "{",
                                             "\\*",
                                             "\\pn",
                                             "\\pnlvlblt",
                                             "\\pnf0",
                                             "\\pnindent0",
                                             "{",
                                             "\\pntxtb",
                                             "\\'95",
                                             "}",
                                             "}",
                                             "\\fi-360",
                                             "\\li360",
                                             "\\i0",
                                             "\\fs20",
                                             "D",
                                             "\\par",
                                             "}"};
  // The colour table holds only the one colour used, so \cf1 names it and \cf0 returns to the
  // default. Sizes are in half points: 14 points gives \fs28. The bullet paragraph carries both
  // the visible \pntext label and the \pn group, plus the hanging indent \fi-360 \li360.
  EXPECT_EQ(Tokens(TRtfWriter::Write(Doc)), Expected);
}

TEST(RtfWriter, EscapesAndCharactersOutsideTheCodePage) {
  QTextDocument Doc;
  EditorDefaults(Doc);
  QTextCursor C(&Doc);
  // Mixes the three RTF special characters, characters inside and outside the ANSI code page, a
  // character beyond sixteen bits and a line separator. The line separator must come out as \line
  // and not end the paragraph.
  C.insertText(QString::fromUtf8("x{y}\\z\xe2\x82\xac\xc3\xa4\xce\xa9\xf0\x9f\x98\x8a") + QChar(0x2028) + "n");
  QTextBlockFormat B;
  // Tab stops are in Qt units and are written as twips at 15 per unit, rounded: 100 gives 1500 and
  // 200.5 gives 3007.5, so 3008.
  B.setTabPositions({QTextOption::Tab(100, QTextOption::LeftTab), QTextOption::Tab(200.5, QTextOption::LeftTab)});
  C.setBlockFormat(B);
  const std::string Out = TRtfWriter::Write(Doc);
  EXPECT_NE(Out.find("\\tx1500\\tx3008"), std::string::npos) << Out;
  EXPECT_NE(Out.find(" x\\{y\\}\\\\z\\'80\\'e4\\u937?\\u-10179?\\u-8694?\\line n\\par"), std::string::npos) << Out;
  // Every byte must be 7-bit, whatever the text held.
  for (unsigned char c : Out) EXPECT_LT(c, 0x80);
}

// The first write may differ from the source, since the reader drops what the editor cannot hold.
// From then on, write, read and write must give the same bytes.
TEST(RtfWriter, WriteOfReadIsStableAfterOneRound) {
  QTextDocument Doc;
  EditorDefaults(Doc);
  // The sources cover line-ending plain text, an empty input, empty paragraphs, each alignment,
  // lists with an empty item, a table, a run made only of a control character, and larger
  // generated documents.
  for (const std::string& Source :
       {ControlFixture, std::string("plain\r\ntext"), std::string(), std::string("{\\rtf1 a\\par\\par}"),
        std::string("{\\rtf1\\ansi\\pard\\qc centred\\par\\pard\\qr right\\par\\pard\\qj justified\\par}"),
        std::string("{\\rtf1\\ansi\\pard{\\*\\pn\\pnlvlblt}a\\par\\pard{\\*\\pn\\pnlvlblt}\\par}"),
        std::string("{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell\\cell\\row}"),
        std::string("{\\rtf1\\ansi a{\\b\\'01}\\par}"), ListTableDocument(4, 1), SampleDescription(20000)}) {
    // One document takes every source in turn.
    TRtfReader::Read(Source, Doc);
    const std::string Once = TRtfWriter::Write(Doc);
    TRtfReader::Read(Once, Doc);
    EXPECT_EQ(TRtfWriter::Write(Doc), Once) << Source;
  }
}

// Everything the editor can make survives a write and a read.
TEST(RtfWriter, ReadOfWriteKeepsTextAndAttributes) {
  QTextDocument Doc;
  EditorDefaults(Doc);
  QTextCursor C(&Doc);
  const QColor Swatches[] = {QColor(0, 0, 0),     QColor(127, 127, 127), QColor(237, 28, 36), QColor(255, 127, 39),
                             QColor(34, 177, 76), QColor(0, 162, 232),   QColor(63, 72, 204), QColor(1, 2, 3)};
  for (const QColor& S : Swatches) C.insertText(S.name() + " ", Fmt(false, false, S));
  QTextCharFormat U;
  U.setFontUnderline(true);
  U.setFontStrikeOut(true);
  U.setFontFamilies(QStringList{"DejaVu Serif"});
  C.insertText("under strike serif", U);
  C.insertText(" bold italic 18", Fmt(true, true, {}, 18));
  C.insertText(QString::fromUtf8("\t\xe2\x82\xac \xce\xa9 \xf0\x9f\x98\x8a {\\}"), Fmt(false, false, {}, 7.5));
  QTextBlockFormat Tabs;
  Tabs.setTabPositions({QTextOption::Tab(93, QTextOption::LeftTab), QTextOption::Tab(249, QTextOption::LeftTab)});
  C.setBlockFormat(Tabs);
  AddBullet(C, "one");
  AddBullet(C, "two");
  C.insertBlock(QTextBlockFormat(), QTextCharFormat());
  C.insertText("after", Fmt(true, false));
  C.insertBlock(QTextBlockFormat(), QTextCharFormat());

  QTextDocument Back;
  EditorDefaults(Back);
  TRtfReader::Read(TRtfWriter::Write(Doc), Back);
  ASSERT_EQ(Back.toPlainText(), Doc.toPlainText());
  ASSERT_EQ(Back.blockCount(), Doc.blockCount());
  // characterCount() includes the final paragraph separator every QTextDocument ends with, so
  // stopping one short keeps i on real characters. Separators inside the text are skipped, since
  // they show nothing.
  for (int i = 0; i < Doc.characterCount() - 1; ++i) {
    if (Doc.characterAt(i) == QChar::ParagraphSeparator) continue;
    EXPECT_EQ(ShownAt(Back, i), ShownAt(Doc, i)) << "at " << i;
  }
  for (QTextBlock A = Doc.begin(), B = Back.begin(); A.isValid(); A = A.next(), B = B.next()) {
    EXPECT_EQ(A.textList() != nullptr, B.textList() != nullptr) << A.text().toStdString();
    const auto Ta = A.blockFormat().tabPositions(), Tb = B.blockFormat().tabPositions();
    ASSERT_EQ(Ta.size(), Tb.size());
    // The tolerance covers the rounding to whole twips on the way through RTF.
    for (int t = 0; t < Ta.size(); ++t) EXPECT_NEAR(Ta[t].position, Tb[t].position, 0.1);
  }
  // Blocks 1 and 2 are the bullets "one" and "two". They must come back as items of one shared
  // list, not as two separate lists.
  EXPECT_EQ(Back.findBlockByNumber(1).textList(), Back.findBlockByNumber(2).textList());
}

// A run made only of characters the writer leaves out (controls, object
// marks) gets no attribute words either: they would apply to nothing and
// be gone after the next read.
TEST(RtfWriter, ARunWithoutWrittenTextWritesNoAttributes) {
  // Each source ends with a group whose only content is a character the writer drops. That group's
  // bold, italic, size, font or colour must leave no trace in the output.
  for (const char* Source :
       {"{\\rtf1\\ansi\\fs20 a{\\b\\'01}\\par}", "{\\rtf1\\ansi\\fs20 a{\\i\\fs28\\u-4?}\\par}",
        // Nor does its font or colour make an entry of the tables.
        "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 Courier;}}{\\colortbl ;\\red1\\green2\\blue3;}"
        "\\fs20 a{\\f1\\cf1\\'02}\\par}"}) {
    QTextDocument Doc;
    EditorDefaults(Doc);
    TRtfReader::Read(Source, Doc);
    const std::string Once = TRtfWriter::Write(Doc);
    const std::vector<std::string> T = Tokens(Once);
    EXPECT_EQ(std::count(T.begin(), T.end(), "\\colortbl"), 0) << Once;
    EXPECT_EQ(std::count(T.begin(), T.end(), "\\f1"), 0) << Once;
    // Everything from the first \pard on must be just the paragraph "a"; no attribute word may
    // precede or follow the dropped run.
    const auto Body = std::find(T.begin(), T.end(), "\\pard");
    EXPECT_EQ(std::vector<std::string>(Body, T.end()), (std::vector<std::string>{"\\pard", "a", "\\par", "}"})) << Once;
    // Reading the output back and writing again must reproduce it, which would fail if the dropped
    // run's attributes had resurfaced.
    TRtfReader::Read(Once, Doc);
    EXPECT_EQ(TRtfWriter::Write(Doc), Once) << Source;
  }
}

// What the editor makes is written, read and written again to the same
// bytes: a list ending in the empty item Enter leaves, and aligned paragraphs.
TEST(RtfWriter, EditorDocumentsWriteTheSameAfterARead) {
  // Each maker builds a document on a fresh cursor through editor-style calls.
  const std::function<void(QTextCursor&)> Makers[] = {
      [](QTextCursor& C) {
        C.insertText("before");
        AddBullet(C, "a");
        AddBullet(C, "");
      },
      [](QTextCursor& C) {
        C.insertText("one");
        QTextListFormat L;
        L.setStyle(QTextListFormat::ListLowerAlpha);
        // The list starts on the block holding "one". The two insertBlock calls add empty blocks
        // after it, copying the current block format.
        C.createList(L);
        C.insertBlock();
        C.insertBlock();
      },
      [](QTextCursor& C) {
        for (const Qt::Alignment A : {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify, Qt::AlignLeft}) {
          // The first alignment is set on the document's existing first block, and each later one
          // opens a new block. This gives four paragraphs followed by the bullet item.
          if (A != Qt::AlignHCenter) C.insertBlock();
          QTextBlockFormat B;
          B.setAlignment(A);
          C.setBlockFormat(B);
          C.insertText("aligned");
        }
        AddBullet(C, "centred item");
        // Starting from the block's own format keeps what it already has, such as its list
        // membership, and changes only the alignment.
        QTextBlockFormat B = C.blockFormat();
        B.setAlignment(Qt::AlignHCenter);
        C.setBlockFormat(B);
      }};
  for (std::size_t i = 0; i < std::size(Makers); ++i) {
    QTextDocument Doc;
    EditorDefaults(Doc);
    QTextCursor C(&Doc);
    Makers[i](C);
    const std::string Once = TRtfWriter::Write(Doc);
    QTextDocument Back;
    EditorDefaults(Back);
    TRtfReader::Read(Once, Back);
    // The comparison is against the first write, so the document read back must write exactly as
    // the editor-made one did.
    EXPECT_EQ(TRtfWriter::Write(Back), Once) << i;
    ASSERT_EQ(Back.blockCount(), Doc.blockCount()) << i;
    for (QTextBlock A = Doc.begin(), B = Back.begin(); A.isValid(); A = A.next(), B = B.next()) {
      EXPECT_EQ(A.textList() != nullptr, B.textList() != nullptr) << i << " " << A.blockNumber();
      EXPECT_EQ(A.blockFormat().alignment(), B.blockFormat().alignment()) << i << " " << A.blockNumber();
    }
  }
}

// A numbered list (read from a description, the editor makes only bullets)
// is written as numbered paragraphs with the numbers Qt shows, and read
// back with its kind of numbering.
TEST(RtfWriter, NumberedListsStayNumbered) {
  for (const QTextListFormat::Style Style :
       {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperRoman}) {
    QTextDocument Doc;
    EditorDefaults(Doc);
    QTextCursor C(&Doc);
    C.insertText("one");
    QTextListFormat L;
    L.setStyle(Style);
    // The list is created on "one"; the block inserted next stays in it, as the assertion below
    // checks.
    QTextList* List = C.createList(L);
    C.insertBlock();
    C.insertText("two");
    ASSERT_EQ(C.block().textList(), List);
    const std::string Rtf = TRtfWriter::Write(Doc);
    const std::vector<std::string> T = Tokens(Rtf);
    // The label Qt shows for the second item, such as "2." for a decimal list, is what the writer
    // must put after \pntext \f0.
    const std::string Second = List->itemText(C.block()).toStdString();
    bool NumberWritten = false;
    // The bound i + 2 < size keeps the three-token window inside the vector.
    for (std::size_t i = 0; i + 2 < T.size(); ++i)
      NumberWritten |= T[i] == "\\pntext" && T[i + 1] == "\\f0" && T[i + 2] == Second;
    EXPECT_TRUE(NumberWritten) << Rtf;
    QTextDocument Back;
    EditorDefaults(Back);
    TRtfReader::Read(Rtf, Back);
    ASSERT_EQ(Back.blockCount(), 2);
    QTextList* Read = Back.begin().textList();
    ASSERT_NE(Read, nullptr) << Rtf;
    // Only the kind of numbering is checked, not the label text, which the reader rebuilds from
    // the style.
    EXPECT_EQ(Read->format().style(), Style);
    EXPECT_EQ(Back.findBlockByNumber(1).textList(), Read);
    EXPECT_EQ(Back.toPlainText(), "one\ntwo");
    // Stable after one round.
    EXPECT_EQ(TRtfWriter::Write(Back), Rtf);
  }
}

// Random byte changes of the fixtures never crash, hang or make output
// that is not 7-bit RTF.
TEST(RtfWriter, MutatedInputNeverBreaksReaderOrWriter) {
  // A fixed seed makes every run apply the same mutations, so a failing round number can be
  // reproduced.
  std::mt19937 Random(38);
  const std::string Sources[] = {ControlFixture, "{\\rtf1{\\colortbl;\\red1;}{\\*\\pn{\\pntxtb x}}\\u-1?\\bin4 abcd}"};
  // sizeof counts the terminating NUL, so the - 1 in its uses keeps it out of the choices.
  const char Specials[] = "{}\\'*;0123456789-? ";
  // One document takes every round's read, so whatever a broken input leaves in it is written out
  // and checked too.
  QTextDocument Doc;
  EditorDefaults(Doc);
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Data = Sources[Round % 2];
    // Each round applies between 1 and 8 changes.
    const int Changes = 1 + static_cast<int>(Random() % 8);
    for (int k = 0; k < Changes; ++k) {
      const std::size_t At = Random() % Data.size();
      switch (Random() % 4) {
        // Any byte value is allowed, including 8-bit and NUL, unlike the other cases.
        case 0: Data[At] = static_cast<char>(Random() % 256); break;
        case 1: Data[At] = Specials[Random() % (sizeof Specials - 1)]; break;
        // std::string::erase clamps the count at the end, so erasing near the tail removes only
        // what is left.
        case 2: Data.erase(At, 1 + Random() % 16); break;
        default: Data.insert(At, 1, Specials[Random() % (sizeof Specials - 1)]); break;
      }
      // Keeps Data non-empty, because the next change takes Random() % Data.size() and would
      // otherwise divide by zero.
      if (Data.empty()) Data = "{";
    }
    TRtfReader::Read(Data, Doc);
    const std::string Out = TRtfWriter::Write(Doc);
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the RTF header, whatever the input was.
    ASSERT_EQ(Out.rfind("{\\rtf1\\ansi", 0), 0u) << Round;
    for (unsigned char c : Out) ASSERT_LT(c, 0x80) << Round;
  }
}

}  // namespace
