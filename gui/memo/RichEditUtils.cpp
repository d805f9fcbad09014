#include "gui/memo/RichEditUtils.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPrinter>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "gui/richtext/RtfUnits.h"

namespace gui {
namespace {

const QString Ellipsis = QStringLiteral("...");

// Inches at a resolution as whole pixels, ties to even.
double ToPixels(double Inches, int Dpi) { return std::nearbyint(Inches * Dpi); }

}  // namespace

QString CutText(const QFontMetrics& Metrics, int Width, const QString& Text) {
  if (Width <= 9) return QStringLiteral("?...");
  if (Metrics.horizontalAdvance(Text) < Width) return Text;
  // The longest prefix that fits before "..." (widths grow with the prefix);
  // a search instead of one character at a time, for very long texts.
  qsizetype Low = 0, High = Text.size();
  while (Low < High) {
    const qsizetype Mid = (Low + High + 1) / 2;
    if (Metrics.horizontalAdvance(Text.left(Mid) + Ellipsis) < Width)
      Low = Mid;
    else
      High = Mid - 1;
  }
  return Text.left(Low) + Ellipsis;
}

int MmToPixels(double LogicalDpi, int Mm) { return static_cast<int>(LogicalDpi / 25.4 * Mm); }

int PrinterOffsetMm(const QPrinter& Printer) {
  // The page at the printer's least margins: its printable area against the paper.
  QPageLayout Layout = Printer.pageLayout();
  Layout.setMargins(Layout.minimumMargins());
  const int Resolution = Printer.resolution();
  if (Resolution <= 0) return 0;
  const double Strip = Layout.paintRectPixels(Resolution).left() - Layout.fullRectPixels(Resolution).left();
  return static_cast<int>(Strip / Resolution * 25.4) * 2;
}

void SetPageRectInch(QPageLayout& Layout, int ResolutionDpi, double Left, double Right, double Top, double Bottom) {
  if (ResolutionDpi <= 0) throw std::invalid_argument("SetPageRectInch: resolution must be positive");
  const double MmPerPixel = 25.4 / ResolutionDpi;
  Layout.setMode(QPageLayout::StandardMode);
  Layout.setUnits(QPageLayout::Millimeter);
  // A printer cannot print inside its unprintable strip: such a margin
  // becomes the strip.
  const QMarginsF Least = Layout.minimumMargins();
  auto Edge = [&](double Inches, qreal Minimum) {
    return std::max(ToPixels(Inches, ResolutionDpi) * MmPerPixel, Minimum);
  };
  Layout.setMargins(QMarginsF(Edge(Left, Least.left()), Edge(Top, Least.top()), Edge(Right, Least.right()),
                              Edge(Bottom, Least.bottom())));
}

void SetPageRectMm(QPageLayout& Layout, int ResolutionDpi, double Left, double Right, double Top, double Bottom) {
  SetPageRectInch(Layout, ResolutionDpi, Left / 25.4, Right / 25.4, Top / 25.4, Bottom / 25.4);
}

void SetTabstops(QTextCursor* Cursor, const std::vector<float>& Positions, float Factor) {
  if (!Cursor) throw std::invalid_argument("SetTabstops: RichEdit cannot be nil");
  QList<QTextOption::Tab> Tabs;
  for (std::size_t i = 0; i < Positions.size() && i < 32; ++i)
    Tabs.append(QTextOption::Tab(std::trunc(Positions[i] * Factor), QTextOption::LeftTab));
  QTextBlockFormat F = Cursor->blockFormat();
  F.setTabPositions(Tabs);
  Cursor->setBlockFormat(F);
}

void SetTabstopsMm(QTextCursor* Cursor, const std::vector<float>& Positions) {
  SetTabstops(Cursor, Positions, static_cast<float>(1440.0 / 25.4 / rtf::TwipsPerUnit));
}

}  // namespace gui
