/*
 * Packs a dragged task into this program's MIME type behind a marker and this process's id, and
 * unpacks it only when both match.
 */
#include "user/logic/RecordDrag.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace kemu {

namespace {

constexpr quint32 DragMagic = 0x4B524431;  // "KRD1"

}  // namespace

std::unique_ptr<QMimeData> RecordDragMime(const TRecordDrag& Drag) {
  QByteArray Bytes;
  QDataStream Out(&Bytes, QIODevice::WriteOnly);
  // The fields are written in the order RecordDragFrom reads them; a change to one must follow in
  // the other.
  Out << DragMagic << static_cast<qint64>(QCoreApplication::applicationPid()) << static_cast<qint32>(Drag.Id)
      << static_cast<qint32>(Drag.ItemIndex) << QString::fromStdString(Drag.Text);
  auto Mime = std::make_unique<QMimeData>();
  Mime->setData(RecordDragMimeType, Bytes);
  return Mime;
}

std::optional<TRecordDrag> RecordDragFrom(const QMimeData* Mime) {
  if (!Mime || !Mime->hasFormat(RecordDragMimeType)) return std::nullopt;
  const QByteArray Bytes = Mime->data(RecordDragMimeType);
  QDataStream In(Bytes);
  quint32 Magic = 0;
  qint64 Pid = 0;
  qint32 Id = 0, Index = 0;
  QString Text;
  In >> Magic >> Pid >> Id >> Index >> Text;
  // Refused for a short or damaged stream, a wrong marker, another process's id, or an index below
  // -1, where -1 marks a drag out of the grid.
  if (In.status() != QDataStream::Ok || Magic != DragMagic || Pid != QCoreApplication::applicationPid() || Index < -1)
    return std::nullopt;
  // The id itself is taken as written.
  return TRecordDrag{Id, Index, Text.toStdString()};
}

}  // namespace kemu
