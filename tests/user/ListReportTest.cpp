// The list report as data: what one row prints, shading by record number,
// columns wider than the page shared at scale, page breaks (a full last
// page is not followed by an empty one) and a grid without width.
#include <gtest/gtest.h>

#include <QPrinter>

#include <filesystem>

#include "tests/user/ReportFixture.h"
#include "user/printing/DbGridReportPrinter.h"

using namespace qxl;
using namespace kemu;

namespace {

// With margins of 100 on each side, this width leaves 2570 units to print in, which the scale
// factors in the tests below are based on.
constexpr std::int32_t PageWidth = 2770;
// Title line at -150, column titles at -230, rows from -270 down to the
// limit 100 + 80 - 1000 = -820: fourteen rows a page.
constexpr std::int32_t ShortPage = 1000;
constexpr std::int32_t RowsPerShortPage = 14;

// Picks the grid cells out of a page: the bold ones are column titles and the plain ones are row
// cells. The pointers point into Page.Texts, so they are valid only while the layout lives.
std::vector<const TReportText*> Cells(const TReportPage& Page, bool Titles) {
  std::vector<const TReportText*> cells;
  for (const TReportText& text : Page.Texts)
    if (text.IsCell && text.Bold == Titles) cells.push_back(&text);
  return cells;
}

TEST(ListReport, OneRowPrintsOnePageWithTitlesRowAndPageNumber) {
  test::TGridFixture f(1);
  // The date is passed in, not read from the clock, so the expected texts are fixed. The page
  // height of 1900 puts the footer at 100 - 1900.
  const TReportLayout layout = TDbGridReportPrinter(f.Grid).Layout("Own Tasks", PageWidth, 1900, "12.12.2026");
  ASSERT_EQ(layout.Pages.size(), 1u);
  const std::vector<TReportText>& texts = layout.Pages[0].Texts;
  ASSERT_EQ(texts.size(), 7u);  // title, date, two titles, two cells, footer
  EXPECT_EQ(texts[0].Text, "KEMU Report: Own Tasks");
  EXPECT_EQ(std::tie(texts[0].X, texts[0].Y, texts[0].FontHeight, texts[0].Bold), std::make_tuple(100, -150, 33, true));
  EXPECT_EQ(texts[1].Text, "12.12.2026");
  EXPECT_EQ(texts[1].Align, TReportAlign::Right);
  // The date is right-aligned at 2670, which is the page width 2770 less the right margin.
  EXPECT_EQ(std::tie(texts[1].X, texts[1].Y, texts[1].Bold), std::make_tuple(2670, -150, false));
  const auto titles = Cells(layout.Pages[0], true);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0]->Text, "Number");
  EXPECT_EQ(titles[1]->Text, "Name");
  // Factor (2770 - 200) / 240; the number column is 60 wide: 642 units.
  EXPECT_EQ(titles[0]->Cell, (TReportText::TCell{100, -230, 738, -266}));
  // The title text is set in 5 units from the box's left edge and 4 units below its top.
  EXPECT_EQ(std::tie(titles[0]->X, titles[0]->Y), std::make_tuple(105, -234));
  EXPECT_EQ(titles[0]->Brush, 0xC0C0C0u);
  EXPECT_EQ(titles[0]->FontHeight, 30);
  const auto row = Cells(layout.Pages[0], false);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[1]->Text, "P1");
  // 180 x 10.708333 truncates to 1927: the last cell ends short of the margin.
  EXPECT_EQ(row[1]->Cell, (TReportText::TCell{742, -270, 2665, -306}));
  EXPECT_EQ(row[1]->Brush, 0xFFFFFFu);
  EXPECT_EQ(texts[6].Text, "- 1 -");
  EXPECT_EQ(std::tie(texts[6].X, texts[6].Y, texts[6].Align), std::make_tuple(2670, 100 - 1900, TReportAlign::Right));
  // The dataset is back on its first row with its controls enabled.
  EXPECT_FALSE(f.Db.Query().ControlsDisabled());
  EXPECT_TRUE(f.Db.Query().Bof());
}

TEST(ListReport, RowsAreShadedByRecordNumber) {
  test::TGridFixture f(4);
  // The cursor is put on the last record first, to show that Layout reads from the first row
  // whatever the current one is.
  f.Db.Query().Last();
  const TReportLayout layout = TDbGridReportPrinter(f.Grid).Layout("x", PageWidth, 1900, "");
  std::vector<std::uint32_t> brushes;
  for (const TReportText* cell : Cells(layout.Pages[0], false)) brushes.push_back(cell->Brush);
  // There are two cells per row: records 1 and 3 are white and records 2 and 4 are light grey.
  EXPECT_EQ(brushes, (std::vector<std::uint32_t>{0xFFFFFF, 0xFFFFFF, 0xF0F0F0, 0xF0F0F0, 0xFFFFFF, 0xFFFFFF, 0xF0F0F0,
                                                 0xF0F0F0}));
  // After the layout, the dataset is on the record with Id 1, not on the last record where it was
  // put.
  EXPECT_EQ(f.Db.Query().FieldByName("Id").AsInteger(), 1);
}

TEST(ListReport, ColumnsTwiceThePrintableWidthPrintAtHalfScale) {
  // The widths add up to 5140, twice the printable 2570, so the factor is 0.5. That gives 500,
  // 1500 and 570: the boxes run 100 to 596, 600 to 2096, and 2100 to 2666.
  test::TGridFixture f(
      1, {{"Id", "A", 1000, true, false}, {"Name", "B", 3000, true, false}, {"Born", "C", 1140, true, false}});
  const TReportLayout layout = TDbGridReportPrinter(f.Grid).Layout("x", PageWidth, 1900, "");
  const auto titles = Cells(layout.Pages[0], true);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(std::make_pair(titles[0]->Cell.Left, titles[0]->Cell.Right), std::make_pair(100, 596));
  EXPECT_EQ(std::make_pair(titles[1]->Cell.Left, titles[1]->Cell.Right), std::make_pair(600, 2096));
  EXPECT_EQ(std::make_pair(titles[2]->Cell.Left, titles[2]->Cell.Right), std::make_pair(2100, 2666));
}

TEST(ListReport, PagesBreakBeforeARowThatPassesTheLimitNeverAfterTheLast) {
  struct TCase {
    std::int32_t Rows;
    std::vector<std::size_t> RowsPerPage;
  };
  // No rows still gives one page with titles and a page number. Exactly fourteen rows fill one
  // page with no empty page after it. Fifteen spill one row onto a second page, and twenty-eight
  // make two full pages.
  const std::vector<TCase> cases = {
      {0, {0}},
      {RowsPerShortPage, {RowsPerShortPage}},
      {RowsPerShortPage + 1, {RowsPerShortPage, 1}},
      {2 * RowsPerShortPage, {RowsPerShortPage, RowsPerShortPage}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rows);
    test::TGridFixture f(c.Rows);
    const TReportLayout layout = TDbGridReportPrinter(f.Grid).Layout("x", PageWidth, ShortPage, "");
    std::vector<std::size_t> rows;
    for (const TReportPage& page : layout.Pages) {
      // Each row has two cells, so the row count is the number of cells halved.
      rows.push_back(Cells(page, false).size() / 2);
      EXPECT_EQ(Cells(page, true).size(), 2u);
      EXPECT_EQ(page.Texts.back().Text, "- " + std::to_string(rows.size()) + " -");
      // No row may start below the limit 180 - 1000 = -820.
      for (const TReportText* cell : Cells(page, false)) EXPECT_GE(cell->Cell.Top, 180 - ShortPage);
    }
    EXPECT_EQ(rows, c.RowsPerPage);
  }
}

TEST(ListReport, AGridWithoutWidthRaisesBeforeThePrintJob) {
  // The first two columns are zero wide, and the third is 90 wide but has its fourth flag false.
  test::TGridFixture f(3,
                       {{"Id", "A", 0, true, false}, {"Name", "B", 0, true, false}, {"Born", "C", 90, false, false}});
  TScratchDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir.File("none.pdf")));
  EXPECT_THROW(TDbGridReportPrinter(f.Grid).Print("x", printer), std::exception);
  // No PDF file exists, so the throw came before the print job began. The dataset's controls are
  // enabled again afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.pdf")));
  EXPECT_FALSE(f.Db.Query().ControlsDisabled());
}

}  // namespace
