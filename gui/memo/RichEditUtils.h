#pragma once
// Measuring and layout helpers of the printed task sheet: cutting a text to
// a column's width, millimetres to the measuring device's pixels, the
// printer's unprintable strip, the print margins of a document, and the tab
// stops of the paragraph at a cursor.
// Thread rule: GUI thread (fonts and printers).
#include <QString>

#include <vector>

class QFontMetrics;
class QPageLayout;
class QPrinter;
class QTextCursor;

namespace gui {

// Text as it fits in Width pixels of Metrics' font: unchanged when narrower,
// else shortened before a closing "..." (never below "..." itself); "?..."
// for a width of 9 pixels or less.
QString CutText(const QFontMetrics& Metrics, int Width, const QString& Text);

// Millimetres as pixels at LogicalDpi, truncated towards zero.
int MmToPixels(double LogicalDpi, int Mm);

// The printer's unprintable strip at the left edge (its least left margin)
// in whole millimetres, counted for both edges.
int PrinterOffsetMm(const QPrinter& Printer);

// Sets Layout's margins from the edges of the paper, each taken to the
// nearest pixel (ties to even) at the printer's ResolutionDpi.
void SetPageRectInch(QPageLayout& Layout, int ResolutionDpi, double Left, double Right, double Top, double Bottom);
void SetPageRectMm(QPageLayout& Layout, int ResolutionDpi, double Left, double Right, double Top, double Bottom);

// The tab stops of the paragraph at Cursor: each position times Factor,
// truncated, in the document's units; at most 32. A null cursor raises
// "SetTabstops: RichEdit cannot be nil".
void SetTabstops(QTextCursor* Cursor, const std::vector<float>& Positions, float Factor);
void SetTabstopsMm(QTextCursor* Cursor, const std::vector<float>& Positions);

}  // namespace gui
