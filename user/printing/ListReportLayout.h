#pragma once
// The printed list report as data: pages of text operations in tenths of a
// millimetre with y growing upwards from the printable area's top edge
// (0 at the top, negative downwards), as the report is measured. A builder
// lays out the title line, the grey column-title row, the rows shaded by
// record number and the page number footer; a renderer draws the result.
// Thread rule: none (plain values).
#include <cstdint>
#include <string>
#include <vector>

namespace kemu {

enum class TReportAlign { Left, Right };

// Text at (X, Y): its top-left corner (Left) or top-right corner (Right).
// A cell's text is clipped to Cell and the cell is filled with Brush first.
struct TReportText {
  struct TCell {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TCell&) const = default;
  };
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::string Text;
  TReportAlign Align = TReportAlign::Left;
  std::int32_t FontHeight = 0;
  bool Bold = false;
  std::uint32_t Brush = 0xFFFFFF;  // RGB
  bool IsCell = false;
  TCell Cell;
};

struct TReportPage {
  std::vector<TReportText> Texts;
};

struct TReportLayout {
  std::int32_t PageWidth = 0;
  std::int32_t PageHeight = 0;
  std::vector<TReportPage> Pages;
};

struct TReportColumn {
  std::string Title;
  std::int32_t Width = 0;  // screen pixels
};

// Lays out the report page by page. A row that would pass the bottom limit
// goes to a new page; no page is begun after the last row.
class TListReportBuilder {
public:
  static constexpr std::int32_t MarginLeft = 100, MarginTop = 150, MarginRight = 100, MarginBottom = 100;
  static constexpr std::int32_t FontHeight = 30;
  static constexpr std::int32_t LineSpace = 40;
  static constexpr std::uint32_t TitleGrey = 0xC0C0C0, EvenGrey = 0xF0F0F0, White = 0xFFFFFF;

  // Raises when the columns' widths add up to 0 (nothing to share the width by).
  TListReportBuilder(std::int32_t PageWidth, std::int32_t PageHeight, std::vector<TReportColumn> Columns,
                     std::string ReportName, std::string Today);

  float WidthFactor() const { return FWidthFactor; }
  void AddRow(std::int64_t RecNo, const std::vector<std::string>& Texts);
  // The footer of the last page; the layout is done.
  TReportLayout Finish();

private:
  void BeginPage();
  void PrintHeader();
  // Titles: the columns' titles in bold on grey; else Texts on Brush.
  void PrintRow(bool Titles, const std::vector<std::string>& Texts, std::uint32_t Brush);
  void PrintFooter();
  void Add(TReportText Text) { FLayout.Pages.back().Texts.push_back(std::move(Text)); }

  std::vector<TReportColumn> FColumns;
  std::string FReportName;
  std::string FToday;
  TReportLayout FLayout;
  std::int32_t FPositionY = 0;
  float FWidthFactor = 0;
};

}  // namespace kemu
