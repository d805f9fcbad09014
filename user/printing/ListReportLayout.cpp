/*
 * Lays the list report out page by page as text operations. The constructor fixes the column scale
 * and opens the first page. Each AddRow checks the height left, and either continues or closes the
 * page with a footer and begins another. Finish writes the last footer and hands the layout over.
 * FPositionY is the shared cursor: it starts at -MarginTop on each page and moves down by
 * LineSpace per line.
 */
#include "user/printing/ListReportLayout.h"

#include "platform/Exception.h"
#include "platform/Format.h"

namespace kemu {

TListReportBuilder::TListReportBuilder(std::int32_t PageWidth, std::int32_t PageHeight,
                                       std::vector<TReportColumn> Columns, std::string ReportName, std::string Today)
    : FColumns(std::move(Columns)), FReportName(std::move(ReportName)), FToday(std::move(Today)) {
  std::int64_t total = 0;
  for (const TReportColumn& column : FColumns) total += column.Width;
  // A zero or negative total would leave the width factor without meaning, so building stops here.
  if (total <= 0) throw platform::Exception("The list has no column with a width to print");
  FLayout.PageWidth = PageWidth;
  FLayout.PageHeight = PageHeight;
  // Screen pixel widths are scaled to the printable width. For example, page 2770 minus margins of
  // 100 and 100 leaves 2570; columns of 100 and 157 pixels (total 257) give factor 10, so cells
  // 1000 and 1570 wide.
  FWidthFactor = static_cast<float>(PageWidth - MarginLeft - MarginRight) / static_cast<float>(total);
  BeginPage();
}

void TListReportBuilder::BeginPage() {
  FLayout.Pages.emplace_back();
  FPositionY = -MarginTop;
  PrintHeader();
  PrintRow(true, {}, TitleGrey);
}

namespace {

TReportText FreeText(std::int32_t X, std::int32_t Y, std::string Text, TReportAlign Align, std::int32_t Height,
                     bool Bold) {
  TReportText text;
  text.X = X;
  text.Y = Y;
  text.Text = std::move(Text);
  text.Align = Align;
  text.FontHeight = Height;
  text.Bold = Bold;
  return text;
}

}  // namespace

void TListReportBuilder::PrintHeader() {
  Add(FreeText(MarginLeft, FPositionY, "KEMU Report: " + FReportName, TReportAlign::Left, FontHeight + 3, true));
  Add(FreeText(FLayout.PageWidth - MarginRight, FPositionY, FToday, TReportAlign::Right, FontHeight + 3, false));
  // The title line takes two line spaces (80), leaving a gap before the column titles.
  FPositionY -= 2 * LineSpace;
}

void TListReportBuilder::AddRow(std::int64_t RecNo, const std::vector<std::string>& Texts) {
  // Fewer than two lines left above the bottom margin: this row starts a new page.
  if (FPositionY < MarginBottom + 2 * LineSpace - FLayout.PageHeight) {
    PrintFooter();
    BeginPage();
  }
  PrintRow(false, Texts, RecNo % 2 != 0 ? White : EvenGrey);
}

void TListReportBuilder::PrintRow(bool Titles, const std::vector<std::string>& Texts, std::uint32_t Brush) {
  std::int32_t x = MarginLeft;
  const std::int32_t top = FPositionY;
  const std::int32_t bottom = FPositionY - LineSpace + 4;
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    const std::int32_t left = x;
    x += static_cast<std::int32_t>(static_cast<float>(FColumns[i].Width) * FWidthFactor);
    TReportText cell;
    cell.X = left + 5;
    cell.Y = top - 4;
    cell.Text = Titles ? FColumns[i].Title : (i < Texts.size() ? Texts[i] : std::string());
    cell.FontHeight = FontHeight;
    cell.Bold = Titles;
    cell.Brush = Brush;
    cell.IsCell = true;
    // Trimming 4 units off the right and bottom leaves a thin gap between neighbouring cells. The
    // next column still starts at the untrimmed x.
    cell.Cell = {left, top, x - 4, bottom};
    Add(std::move(cell));
  }
  FPositionY -= LineSpace;
}

void TListReportBuilder::PrintFooter() {
  Add(FreeText(FLayout.PageWidth - MarginRight, MarginBottom - FLayout.PageHeight,
               platform::Format("- %d -", static_cast<std::int32_t>(FLayout.Pages.size())), TReportAlign::Right,
               FontHeight, false));
}

TReportLayout TListReportBuilder::Finish() {
  PrintFooter();
  return std::move(FLayout);
}

}  // namespace kemu
