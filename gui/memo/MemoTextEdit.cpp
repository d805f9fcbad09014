#include "gui/memo/MemoTextEdit.h"

#include <QMimeData>
#include <QPointer>
#include <QTextDocument>

namespace gui {

std::unique_ptr<QTextDocument> TMemoTextEdit::NewDocument() const {
  auto Document = std::make_unique<QTextDocument>();
  Document->setDefaultFont(document()->defaultFont());
  return Document;
}

void TMemoTextEdit::ShowDocument(std::unique_ptr<QTextDocument> Document) {
  // The control deletes the document it made itself when another is set;
  // the ones shown here are the edit's children, deleted here.
  const QPointer<QTextDocument> Shown = document();
  Document->setParent(this);
  setDocument(Document.release());
  if (Shown && Shown->parent() == this) delete Shown.data();
}

bool TMemoTextEdit::canInsertFromMimeData(const QMimeData* Source) const { return Source && Source->hasText(); }

void TMemoTextEdit::insertFromMimeData(const QMimeData* Source) {
  if (Source && Source->hasText()) insertPlainText(Source->text());
}

}  // namespace gui
