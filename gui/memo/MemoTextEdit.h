#pragma once
// The memo editor's text control: a QTextEdit that takes only plain text
// from the clipboard and from drops, so that no foreign formatting gets in.
// Thread rule: the GUI thread.
#include <QTextEdit>

namespace gui {

class TMemoTextEdit : public QTextEdit {
  Q_OBJECT
public:
  using QTextEdit::QTextEdit;

protected:
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;
};

}  // namespace gui
