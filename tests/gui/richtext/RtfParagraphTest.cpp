// Paragraph attributes as other programs write them: alignment, numbering
// through the list table, table cells and the empty last list item.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include "gui/richtext/RtfReader.h"
#include "gui/richtext/RtfWriter.h"
#include "tests/gui/richtext/RtfTestUtil.h"

using namespace gui;
using namespace gui::test;

namespace {

// Sets the editor's default font before every read, so attributes the reader leaves unset resolve
// against the same default as in the reader tests.
void ReadInto(QTextDocument& Doc, std::string_view Data) {
  EditorDefaults(Doc);
  TRtfReader::Read(Data, Doc);
}

// Keeps only the horizontal bits and drops AlignAbsolute, so a left alignment compares equal
// whether or not it is marked absolute.
Qt::Alignment AlignmentOf(const QTextBlock& B) {
  return B.blockFormat().alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
}

TEST(RtfParagraph, AlignmentIsReadAndWritten) {
  QTextDocument Doc;
  // In the fourth paragraph \ql follows \qc and wins; the fifth paragraph has no alignment word
  // and reads as left.
  ReadInto(Doc,
           "{\\rtf1\\ansi\\pard\\qc centred\\par\\pard\\qr right\\par\\pard\\qj justified\\par"
           "\\pard\\qc\\ql left\\par\\pard plain\\par}");
  const Qt::Alignment Expected[] = {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify, Qt::AlignLeft, Qt::AlignLeft};
  ASSERT_EQ(Doc.blockCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AlignmentOf(Doc.findBlockByNumber(i)), Expected[i]) << i;

  const std::vector<std::string> T = Tokens(TRtfWriter::Write(Doc));
  std::vector<std::string> Written;  // the alignment word of each paragraph, "" for none
  // Each \pard opens a new entry, and the last three-character \q word after it fills that entry.
  // The expected "" for both left paragraphs means the writer emits no \ql.
  for (std::size_t i = 0; i < T.size(); ++i) {
    if (T[i] == "\\pard")
      Written.emplace_back();
    else if (T[i].size() == 3 && T[i].rfind("\\q", 0) == 0 && !Written.empty())
      Written.back() = T[i];
  }
  EXPECT_EQ(Written, (std::vector<std::string>{"\\qc", "\\qr", "\\qj", "", ""}));
}

TEST(RtfParagraph, ListTableNumberingIsReadAndWrittenAsNumbers) {
  struct Case {
    int Format, Level;
    QTextListFormat::Style Style;
    const char* Written;  // the \pn word a save writes
  } Cases[] = {
      {0, 1, QTextListFormat::ListDecimal, "\\pndec"},      {1, 1, QTextListFormat::ListUpperRoman, "\\pnucrm"},
      {2, 1, QTextListFormat::ListLowerRoman, "\\pnlcrm"},  {3, 1, QTextListFormat::ListUpperAlpha, "\\pnucltr"},
      {4, 1, QTextListFormat::ListLowerAlpha, "\\pnlcltr"}, {22, 1, QTextListFormat::ListDecimal, "\\pndec"},
      {4, 0, QTextListFormat::ListDisc, "\\pnlvlblt"},      {0, 7, QTextListFormat::ListDisc, "\\pnlvlblt"}};
  // Level 1 of list 99 takes the case's levelnfc. Level 0 uses that list's first level, which
  // reads as a disc. Level 7 lies past the two defined levels and is a disc as well, whatever the
  // format.
  for (const Case& C : Cases) {
    const std::string Where = "levelnfc " + std::to_string(C.Format) + " at level " + std::to_string(C.Level);
    QTextDocument Doc;
    ReadInto(Doc, ListTableDocument(C.Format, C.Level));
    EXPECT_EQ(Blocks(Doc), (std::vector<QString>{"one", "two", "after"})) << Where;
    QTextList* List = Doc.begin().textList();
    ASSERT_NE(List, nullptr) << Where;
    EXPECT_EQ(List->format().style(), C.Style) << Where;
    // Both items share one list object, and the \pard\plain paragraph after them stands outside
    // it.
    EXPECT_EQ(Doc.findBlockByNumber(1).textList(), List) << Where;
    EXPECT_EQ(Doc.findBlockByNumber(2).textList(), nullptr) << Where;
    const std::vector<std::string> T = Tokens(TRtfWriter::Write(Doc));
    // A save writes the style's \pn word once per list item, so it appears twice, for "one" and
    // "two".
    EXPECT_EQ(std::count(T.begin(), T.end(), C.Written), 2) << Where;
  }
}

// The \ls number picks its own list; one the tables do not know is a bullet.
TEST(RtfParagraph, EachListOverrideNamesItsList) {
  std::string Data = ListTableDocument(1, 1);
  // Inserts two paragraphs before the last one. \ls2 names the override for list 5, whose only
  // level has levelnfc0 and reads as decimal. \ls9 has no override and falls back to a bullet.
  Data.insert(Data.rfind("\\pard\\plain after"), "\\pard\\ls2 other\\par\\pard\\ls9 unknown\\par");
  QTextDocument Doc;
  ReadInto(Doc, Data);
  ASSERT_EQ(Doc.blockCount(), 5);
  const QTextList* Other = Doc.findBlockByNumber(2).textList();
  const QTextList* Unknown = Doc.findBlockByNumber(3).textList();
  ASSERT_TRUE(Other && Unknown);
  EXPECT_EQ(Doc.begin().textList()->format().style(), QTextListFormat::ListUpperRoman);
  EXPECT_EQ(Other->format().style(), QTextListFormat::ListDecimal);
  EXPECT_EQ(Unknown->format().style(), QTextListFormat::ListDisc);
}

TEST(RtfParagraph, TableCellsGiveOneTabEach) {
  const std::pair<const char*, QString> Cases[] = {
      {"a\\cell\\cell c\\cell", "a\t\tc"},
      {"\\cell b\\cell c\\cell", "\tb\tc"},
      {"a\\cell b\\cell\\cell", "a\tb\t"},
      {"a\\cell\\cell\\cell d\\cell", "a\t\t\td"},
  };
  for (const auto& [Row, Text] : Cases) {
    QTextDocument Doc;
    // Four \cellx words set four cell edges. Each \cell ends a cell, and cells are joined by tabs
    // with none after the last one: "a\cell\cell c\cell" gives three cells and "a\t\tc".
    ReadInto(Doc, std::string("{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\cellx3000\\cellx4000\\pard\\intbl ") + Row +
                      "\\row}");
    EXPECT_EQ(Doc.toPlainText(), Text) << Row;
  }
}

// Enter at the end of a list leaves an empty item, which the control saves
// like any other.
TEST(RtfParagraph, AnEmptyLastListItemKeepsItsBullet) {
  QTextDocument Doc;
  // Both paragraphs carry the same bullet \pn destination, and the second has no text, so it stays
  // an item of the first paragraph's list.
  ReadInto(Doc, "{\\rtf1\\ansi\\pard{\\*\\pn\\pnlvlblt}a\\par\\pard{\\*\\pn\\pnlvlblt}\\par}");
  ASSERT_EQ(Blocks(Doc), (std::vector<QString>{"a", ""}));
  ASSERT_NE(Doc.begin().textList(), nullptr);
  EXPECT_EQ(Doc.findBlockByNumber(1).textList(), Doc.begin().textList());
}

}  // namespace
