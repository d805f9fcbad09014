/*
 * Shows progress text for a batch operation in a tool window. Display disables the owner, sets the
 * text, resizes, centres and shows the window. Progress changes only the text. Clear stops the
 * timer, enables the owner again and hides the window. Display and Progress both pump events, so
 * the label repaints while the caller keeps the GUI thread busy.
 */
#include "manager/FormDbBatch.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "Common/MsgUtils.h"
#include "gui/ExceptionGuard.h"
#include "gui/Prompts.h"

namespace manager {

namespace {
// This is the default interval; every Display sets its own.
constexpr int TimeoutMs = 15000;
}

TfrmDbBatch::TfrmDbBatch(QWidget& Owner, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard)
    : QWidget(nullptr, Qt::Tool), FOwner(Owner), FPrompts(Prompts), FLabel1(new QLabel(this)) {
  // A window of its own rather than the owner's child, so that disabling
  // the owner does not disable the progress shown here.
  auto* Layout = new QVBoxLayout(this);
  FLabel1->setMinimumWidth(360);
  FLabel1->setWordWrap(true);
  Layout->addWidget(FLabel1);
  FTimeoutTimer.setInterval(TimeoutMs);
  // The timer repeats, so its handler stops it first.
  FTimeoutTimer.setSingleShot(false);
  connect(&FTimeoutTimer, &QTimer::timeout, this, Guard.Slot([this] { TimeoutTimerTimer(); }));
}

void TfrmDbBatch::SetCaption(const std::string& Text) { setWindowTitle(QString::fromStdString(Text)); }

void TfrmDbBatch::Display(const std::string& Text, int TimeoutMs) {
  FOwner.setEnabled(false);
  FTimeoutTimer.stop();
  FTimeoutTimer.setInterval(TimeoutMs);
  // The interval is stored even when it is 0, but the timer is started only for a non-zero value,
  // so 0 means no timeout.
  if (TimeoutMs != 0) FTimeoutTimer.start();
  FLabel1->setText(QString::fromStdString(Text));
  adjustSize();
  CentreOnOwner();
  show();
  QApplication::processEvents();
}

void TfrmDbBatch::Progress(const std::string& Text) {
  FLabel1->setText(QString::fromStdString(Text));
  QApplication::processEvents();
}

void TfrmDbBatch::Clear() {
  FTimeoutTimer.stop();
  FOwner.setEnabled(true);
  hide();
}

void TfrmDbBatch::btCancelClick() {
  kemu::TMsg::Trace("Process cancelled by user", 0);
  FTimeoutTimer.stop();
  if (OnReset) OnReset();
}

void TfrmDbBatch::TimeoutTimerTimer() {
  // The timer is stopped before the error box, so that the repeating timer cannot fire again while
  // the box is open.
  FTimeoutTimer.stop();
  kemu::TMsg::Error("Timeout!", 0);
  FPrompts.Error("Abbruch nach Zeitüberschreitung!");
  if (OnReset)
    OnReset();
  else
    Clear();
}

void TfrmDbBatch::CentreOnOwner() {
  const QRect Owner = FOwner.frameGeometry();
  // Places the window's centre on the owner's frame centre. For a 200×100 window, the top-left
  // corner lands about 100 pixels left of and 50 above the owner's centre.
  move(Owner.center() - rect().center());
}

}  // namespace manager
