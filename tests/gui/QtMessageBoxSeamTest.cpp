#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include "Common/MsgUtils.h"
#include "gui/QtMessageBoxSeam.h"
#include "gui/QtUserInterface.h"
#include "tests/gui/GuiTestApp.h"

namespace kemu {
namespace {

TEST(QtMessageBoxSeamTest, IconTextAndOneOkButtonByKind) {
  test::GuiTestApp();
  const struct {
    TMsgBoxType Type;
    QMessageBox::Icon Icon;
  } cases[] = {{TMsgBoxType::Information, QMessageBox::Information},
               {TMsgBoxType::Warning, QMessageBox::Warning},
               {TMsgBoxType::Error, QMessageBox::Critical},
               {TMsgBoxType::Custom, QMessageBox::NoIcon}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Type));
    auto box = gui::TQtMessageBoxSeam::MakeBox(c.Type, "Caf\xC3\xA9 closed");
    EXPECT_EQ(box->icon(), c.Icon);
    EXPECT_EQ(box->text(), QString::fromUtf8("Caf\xC3\xA9 closed"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  }
}

TEST(QtMessageBoxSeamTest, AMessageWithoutSinkWaitsForItsBoxToBeClosed) {
  test::GuiTestApp();
  gui::TQtMessageBoxSeam seam;
  TScopedMsgBox installed(seam);
  QString seen;
  // Runs once the box's own event loop is up.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  TMsg::Warning("Database file not found!", 0);
  EXPECT_EQ(seen, "Database file not found!");
}

// The engine's password request names the file it is for, in words; the
// typed text is hidden and comes back on OK.
TEST(QtUserInterfaceTest, ThePasswordPromptSaysWhatItIsFor) {
  test::GuiTestApp();
  gui::TQtUserInterface dialogs;
  for (const std::string& text : {std::string("/data/tasks.qxl"), std::string()}) {
    SCOPED_TRACE(text);
    QString title, label;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        title = dialog->windowTitle();
        label = dialog->labelText();
        echo = dialog->textEchoMode();
        dialog->setTextValue("Rk#4w%");
        dialog->accept();
      }
    });
    std::string typed;
    EXPECT_TRUE(dialogs.AskPassword(text, typed));
    EXPECT_EQ(typed, "Rk#4w%");
    EXPECT_EQ(title, "Database authentication");
    EXPECT_EQ(label.toStdString(), text.empty() ? "Password:" : "Password for \"" + text + "\":");
    EXPECT_EQ(echo, QLineEdit::Password);
  }
}

}  // namespace
}  // namespace kemu
