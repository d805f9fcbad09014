// The composed sheet: its lines, tab stops and character formats.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include "gui/TaskSheet.h"
#include "gui/memo/RichEditUtils.h"
#include "tests/gui/TaskSheetTestData.h"
#include "tests/gui/richtext/RtfTestUtil.h"

using namespace gui;
using namespace gui::test;

namespace {

// Collects the position of each tab stop in the block's format, in the order the format lists
// them, so a line's stops compare against one vector.
std::vector<double> TabsOf(const QTextBlock& B) {
  std::vector<double> Out;
  for (const QTextOption::Tab& T : B.blockFormat().tabPositions()) Out.push_back(T.position);
  return Out;
}

// The sample task has ClientIndex 3, so the title line shows the client "Acme Ltd", and the date
// given to Compose ends that line after a tab. Each field line holds label and value pairs
// separated by tabs. The description's two blocks follow after two blank lines.
TEST(TaskSheet, ComposedLinesTabStopsAndFormats) {
  QTextDocument Description;
  SampleDescription(Description);
  const TComposedSheet S = TTaskSheet::Compose(SampleTask(&Description), 4, "09.12.2026");
  const std::vector<QString> Expected = {"KEMU: Acme Ltd\t09.12.2026",
                                         "",
                                         "Subject:\tPrinter jams\tNo.:\t42",
                                         "Client:\tAcme Ltd\tAuthor:\tDave",
                                         "Category:\tHardware\tRegistered:\t Mon 02.03.2026",
                                         "Responsible:\tCarol\tTarget:\t-",
                                         "Priority:\tHigh",
                                         "State:\tOpen\tFinished:\t-",
                                         "",
                                         "",
                                         "Paper tray two jams after ten sheets.",
                                         "Replace the roller."};
  EXPECT_EQ(Blocks(*S.Document), Expected);
  // The job title is the fixed text followed by the task's Id value "42".
  EXPECT_EQ(S.JobTitle, "KEMU Print Out 42");

  // Worked: 140 mm is 140 / 25.4 * 96 = 529.1, kept as 529; 25 mm gives 94.5 and 115 mm gives
  // 434.6, kept as 94 and 434. The blank line after the title keeps the title's single stop, while
  // the blank line before the description has none.
  const QTextDocument& D = *S.Document;
  // 140 mm, then 25, 115 and 140 mm, at 96 units per inch, truncated.
  EXPECT_EQ(TabsOf(D.findBlockByNumber(0)), (std::vector<double>{529}));
  EXPECT_EQ(TabsOf(D.findBlockByNumber(1)), (std::vector<double>{529}));
  for (int Line = 2; Line <= 7; ++Line)
    EXPECT_EQ(TabsOf(D.findBlockByNumber(Line)), (std::vector<double>{94, 434, 529}));
  EXPECT_TRUE(TabsOf(D.findBlockByNumber(8)).empty());

  // Only the title text is bold at 11 points; the date on the same line and the field values are
  // plain at 10 points.
  const TShown Title = ShownOf(D, "KEMU: Acme");
  EXPECT_TRUE(Title.Bold);
  EXPECT_DOUBLE_EQ(Title.Points, 11);
  const TShown Date = ShownOf(D, "09.12.2026");
  EXPECT_FALSE(Date.Bold);
  EXPECT_DOUBLE_EQ(Date.Points, 10);
  const TShown Cell = ShownOf(D, "Printer jams");
  EXPECT_FALSE(Cell.Bold);
  EXPECT_DOUBLE_EQ(Cell.Points, 10);
  EXPECT_TRUE(ShownOf(D, "Paper tray").Bold);  // the description keeps its own formatting
  EXPECT_FALSE(ShownOf(D, "Replace").Bold);
}

// Taken together, the cases require the following. Index 0 without the overlay shows the subject,
// or the fixed text when the subject is empty. Index 1, or the overlay, shows the client. Index -1
// with an empty subject also gives the fixed text.
TEST(TaskSheet, TitleFollowsWhatTheEditorShows) {
  struct TCase {
    int Index;
    bool Overlay;
    const char* Subject;
    const char* Title;
  };
  for (const TCase& C :
       {TCase{0, false, "", "KEMU Print Out"}, TCase{-1, false, "", "KEMU Print Out"},
        TCase{0, false, "Printer jams", "KEMU: Printer jams"}, TCase{1, false, "Printer jams", "KEMU: Acme Ltd"},
        // An inactive client of an old task shows as the overlay while
        // the frame's index stands on its first item.
        TCase{0, true, "Printer jams", "KEMU: Acme Ltd"}}) {
    TTaskSheetData D = SampleTask(nullptr);
    D.ClientIndex = C.Index;
    D.ClientOverlay = C.Overlay;
    D.Subject.Text = C.Subject;
    // Streams the case's index, overlay flag and subject, so a failing case can be told apart from
    // the others.
    EXPECT_EQ(TTaskSheet::Title(D), C.Title) << C.Index << C.Overlay << C.Subject;
  }
}

// With the overlay set, Compose takes the Client text itself for both the title and the client
// field in block 3, although the index stands on 0.
TEST(TaskSheet, OverlaidClientIsPrintedInTitleAndLineTwo) {
  TTaskSheetData D = SampleTask(nullptr);
  D.ClientIndex = 0;
  D.ClientOverlay = true;
  D.Client.Text = "Retired Client";
  const TComposedSheet S = TTaskSheet::Compose(D, 0, "09.12.2026");
  EXPECT_EQ(S.Document->findBlockByNumber(0).text(), "KEMU: Retired Client\t09.12.2026");
  EXPECT_EQ(S.Document->findBlockByNumber(3).text(), "Client:\tRetired Client\tAuthor:\tDave");
}

TEST(TaskSheet, ColumnWidthsAndCutCells) {
  // The fourth column is 33 mm with 0 and 29 mm with 4, so in these cases the second argument
  // comes straight off the last column.
  EXPECT_EQ(TTaskSheet::ColumnWidthsMm(TSheetLayout{}, 4), (std::array<int, 4>{23, 88, 23, 29}));
  EXPECT_EQ(TTaskSheet::ColumnWidthsMm(TSheetLayout{}, 0)[3], 33);

  TTaskSheetData D = SampleTask(nullptr);
  D.ClientIndex = 0;
  D.Subject.Text = QString("A very long subject that cannot fit ").repeated(10);
  // Narrowing the second label and text columns leaves the first value column without room, yet
  // the subject line still splits into four tab-separated parts.
  D.Layout.Col2Label = 20;  // value 1 gets a negative width
  D.Layout.Col2Text = 60;
  const TComposedSheet S = TTaskSheet::Compose(D, 0, "09.12.2026");
  const QStringList Line1 = S.Document->findBlockByNumber(2).text().split('\t');
  ASSERT_EQ(Line1.size(), 4);
  EXPECT_EQ(Line1[1], "?...");
  // The title is cut to 60 mm.
  const QString Title = S.Document->findBlockByNumber(0).text().split('\t')[0];
  EXPECT_TRUE(Title.endsWith("...")) << Title.toStdString();
  // Measures the title in the document's default family at 11 point bold, the format the first
  // test expects for it, and requires it to be narrower than 60 mm in screen pixels.
  QFont F(S.Document->defaultFont().family());
  F.setPointSize(11);
  F.setBold(true);
  EXPECT_LT(QFontMetrics(F).horizontalAdvance(Title),
            MmToPixels(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 60));
}

}  // namespace
