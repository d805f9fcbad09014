#include "gui/memo/MemoTextEdit.h"

#include <QMimeData>

namespace gui {

bool TMemoTextEdit::canInsertFromMimeData(const QMimeData* Source) const { return Source && Source->hasText(); }

void TMemoTextEdit::insertFromMimeData(const QMimeData* Source) {
  if (Source && Source->hasText()) insertPlainText(Source->text());
}

}  // namespace gui
