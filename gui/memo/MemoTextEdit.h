#pragma once
// The memo editor's text control: a QTextEdit that takes only plain text
// from the clipboard and from drops, so that no foreign formatting gets in,
// and that shows a text built apart in one step.
// Thread rule: the GUI thread.
#include <QTextEdit>

#include <memory>

namespace gui {

class TMemoTextEdit : public QTextEdit {
  Q_OBJECT
public:
  using QTextEdit::QTextEdit;

  // An empty document in the shown one's default font, with no layout yet.
  std::unique_ptr<QTextDocument> NewDocument() const;
  // Shows Document in place of the shown one, which is deleted. A document
  // filled before it is shown is laid out by the control as it is shown:
  // the part in view at once, the rest in steps between events. Filled
  // while shown, each change of the text lays it all out at once.
  void ShowDocument(std::unique_ptr<QTextDocument> Document);

protected:
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;
};

}  // namespace gui
