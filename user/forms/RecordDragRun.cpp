#include "user/forms/RecordDragRun.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <memory>

#include "engine/core/containers/QXLScopeExit.h"

namespace kemu {

namespace {

// The work-list text in a framed box, so that the person sees what is dragged.
QPixmap DragPicture(const QWidget& Source, const QString& Text) {
  const QFontMetrics Metrics(Source.font());
  const QString Shown = Metrics.elidedText(Text, Qt::ElideRight, 300);
  const QSize Size(Metrics.horizontalAdvance(Shown) + 12, Metrics.height() + 6);
  QPixmap Picture(Size);
  Picture.fill(Source.palette().color(QPalette::ToolTipBase));
  QPainter Painter(&Picture);
  Painter.setFont(Source.font());
  Painter.setPen(Source.palette().color(QPalette::ToolTipText));
  Painter.drawRect(QRect(QPoint(0, 0), Size - QSize(1, 1)));
  Painter.drawText(QRect(QPoint(0, 0), Size), Qt::AlignCenter, Shown);
  return Picture;
}

}  // namespace

TExecDrag DefaultExecDrag() {
  return [](QDrag& Drag) { return Drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction); };
}

Qt::DropAction RunRecordDrag(QWidget& Source, const TRecordDrag& Drag, const TExecDrag& Exec) {
  // Parented, and let go after the run: Qt may still refer to it until then.
  auto* QtDrag = new QDrag(&Source);
  QtDrag->setMimeData(RecordDragMime(Drag).release());
  QtDrag->setPixmap(DragPicture(Source, QString::fromStdString(Drag.Text)));
  QtDrag->setHotSpot(QPoint(-12, -4));
  const qxl::TQXLScopeExit LetGo([QtDrag]() noexcept { QtDrag->deleteLater(); });
  return Exec(*QtDrag);
}

}  // namespace kemu
