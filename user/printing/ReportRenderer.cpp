/*
 * Paints a TReportLayout onto a paged Qt device. TReportPainter opens a QPainter on the device in
 * its constructor. Page starts a new device page for every page after the first and draws each
 * text. End closes the painter. Every coordinate is converted through the device's logical DPI.
 */
#include "user/printing/ReportRenderer.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>

#include "platform/Exception.h"

namespace kemu {

namespace {

class TReportPainter {
public:
  explicit TReportPainter(QPagedPaintDevice& Device)
      : FDevice(Device), FScaleX(Device.logicalDpiX() / 254.0), FScaleY(Device.logicalDpiY() / 254.0) {
    if (!FPainter.begin(&Device)) throw platform::Exception("The printer could not start the report");
  }

  void Page(const TReportPage& Page, bool First) {
    if (!First && !FDevice.newPage()) throw platform::Exception("The printer could not start a new page");
    for (const TReportText& text : Page.Texts) Draw(text);
  }
  void End() { FPainter.end(); }

private:
  double X(std::int32_t Value) const { return Value * FScaleX; }
  // The layout's y is negative below the top edge; negating it gives Qt's downward y, so -150
  // becomes 150 units down.
  double Y(std::int32_t Value) const { return -Value * FScaleY; }

  void Draw(const TReportText& Text) {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(font.defaultFamily());
    // A font height of 30 at 600 dpi gives 30 * 2.362 + 0.5, which is about 71 pixels. The max
    // keeps a very small scale from asking for a zero size.
    font.setPixelSize(std::max(1, static_cast<int>(Text.FontHeight * FScaleY + 0.5)));
    font.setBold(Text.Bold);
    FPainter.setFont(font);
    FPainter.setPen(Qt::black);
    // A very large box lets single-line text run freely from its anchor. For right alignment the
    // box is placed left of X, so the text ends at X.
    const double far = 100000;
    if (Text.IsCell) {
      const QRectF cell(QPointF(X(Text.Cell.Left), Y(Text.Cell.Top)), QPointF(X(Text.Cell.Right), Y(Text.Cell.Bottom)));
      FPainter.fillRect(cell, QColor::fromRgb(Text.Brush));
      FPainter.save();
      // The clip is saved and restored so it applies only to this cell's text and not to later
      // texts.
      FPainter.setClipRect(cell);
      FPainter.drawText(QRectF(X(Text.X), Y(Text.Y), far, far), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        QString::fromStdString(Text.Text));
      FPainter.restore();
    } else if (Text.Align == TReportAlign::Left) {
      FPainter.drawText(QRectF(X(Text.X), Y(Text.Y), far, far), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        QString::fromStdString(Text.Text));
    } else {
      FPainter.drawText(QRectF(X(Text.X) - far, Y(Text.Y), far, far),
                        Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(Text.Text));
    }
  }

  QPagedPaintDevice& FDevice;
  QPainter FPainter;
  double FScaleX;
  double FScaleY;
};

}  // namespace

void RenderReport(const TReportLayout& Layout, QPagedPaintDevice& Device) {
  TReportPainter painter(Device);
  for (std::size_t i = 0; i < Layout.Pages.size(); ++i) painter.Page(Layout.Pages[i], i == 0);
  painter.End();
}

}  // namespace kemu
