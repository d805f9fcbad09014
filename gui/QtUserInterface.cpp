/*
 * Passes the engine's confirmations and notices to a TQtPrompts, asks for a database password in a
 * masked input box, and hands out progress views that make their Qt dialog only on the first
 * ShowWindow. Each view keeps one dialog across ShowWindow calls and updates its label and value.
 * Before that first call, SetPercent and HideWindow do nothing and AbortPressed answers false.
 */
#include "gui/QtUserInterface.h"

#include <QApplication>
#include <QInputDialog>
#include <QProgressDialog>

namespace gui {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// A progress dialog with an Abort button; it is made when first shown, so a
// short operation that never shows it costs no window.
class TQtProgressView : public qxl::TQXLProgressView {
public:
  explicit TQtProgressView(QWidget* Parent) : FParent(Parent) {}

  void ShowWindow(const std::string& Text, std::int32_t Percent) override {
    if (!FDialog) {
      FDialog = std::make_unique<QProgressDialog>(Q(Text), QObject::tr("Abort"), 0, 100, FParent);
      FDialog->setWindowTitle(QApplication::applicationName());
      FDialog->setWindowModality(Qt::ApplicationModal);
      // Zero minimum duration shows the dialog at once; with auto-close and auto-reset off,
      // reaching 100 neither hides nor resets it, so only HideWindow hides it.
      FDialog->setMinimumDuration(0);
      FDialog->setAutoClose(false);
      FDialog->setAutoReset(false);
    }
    FDialog->setLabelText(Q(Text));
    FDialog->setValue(Percent);
    FDialog->show();
  }
  void SetPercent(std::int32_t Percent) override {
    if (FDialog) FDialog->setValue(Percent);
  }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  bool AbortPressed() override { return FDialog && FDialog->wasCanceled(); }
  void HideWindow() override {
    if (FDialog) FDialog->hide();
  }

private:
  QPointer<QWidget> FParent;
  std::unique_ptr<QProgressDialog> FDialog;
};

}  // namespace

bool TQtUserInterface::Confirm(const std::string& Text) { return FPrompts.Confirm(Text); }

void TQtUserInterface::Inform(const std::string& Text) { FPrompts.Information(Text); }

void TQtUserInterface::Warn(const std::string& Text) { FPrompts.Warning(Text); }

bool TQtUserInterface::AskPassword(const std::string& Text, std::string& Password) {
  bool ok = false;
  // An empty Text gives the bare prompt; otherwise the text is quoted, so "db" gives Password for
  // "db":.
  const QString prompt = Text.empty() ? QString("Password:") : QString("Password for \"%1\":").arg(Q(Text));
  QString typed =
      QInputDialog::getText(FParent, "Database authentication", prompt, QLineEdit::Password, QString(), &ok);
  if (!ok) return false;
  Password = typed.toStdString();
  return true;
}

std::unique_ptr<qxl::TQXLProgressView> TQtUserInterface::CreateProgressView() {
  return std::make_unique<TQtProgressView>(FParent);
}

}  // namespace gui
