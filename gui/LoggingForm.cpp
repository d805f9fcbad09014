#include "gui/LoggingForm.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace gui {

TfrmLogging::TfrmLogging(QWidget* aParent, kemu::TLocalClock& aClock)
    : QWidget(aParent, Qt::Window),
      Memo1(new QPlainTextEdit(this)),
      FSink(std::make_unique<kemu::TLogSink>(this, aClock)) {
  setWindowTitle("Debug Output");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
}

TfrmLogging::~TfrmLogging() {
  // While the window is still whole: the closing line may come to the memo.
  FSink->Close();
}

void TfrmLogging::Init(std::int32_t aLogLevel, const std::string& aLogExtension) {
  FSink->Init(aLogLevel, aLogExtension);
  if (aLogLevel > 999) {
    move(0, 0);
    show();
  }
}

void TfrmLogging::Clear() { Memo1->clear(); }

void TfrmLogging::showEvent(QShowEvent* aEvent) {
  QWidget::showEvent(aEvent);
  FSink->ShowPendingReport();
}

bool TfrmLogging::WantsLines() const { return isVisible() || FbLogHidden; }

void TfrmLogging::AddLine(const std::string& aLine) {
  // Trimmed before the addition, so the memo holds one line more than the
  // limit at most, as it always has.
  QTextDocument* doc = Memo1->document();
  while (doc->blockCount() > kemu::LogViewMaxLines) {
    QTextCursor cursor(doc->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  Memo1->appendPlainText(QString::fromStdString(aLine));
}

}  // namespace gui
