#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QScreen>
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

// A repair's log of many tables is taller than the screen: the box would
// put its button below it. Such a box keeps its first line and its closing
// paragraph and holds every line under its details, and fits the screen.
TEST(QtMessageBoxSeamTest, ATextTallerThanTheScreenKeepsTheBoxOnIt) {
  test::GuiTestApp();
  std::string Log = "Database reparation failed!\r\n";
  for (int i = 1; i <= 60; ++i)
    Log += "Table 'T" + std::to_string(i) +
           "': no most-updated file left over is certainly its own; its counters "
           "were made anew from its rows.\r\n";
  Log += "\r\nEvery table KEMU needs came back.";
  auto box = gui::TQtMessageBoxSeam::MakeBox(TMsgBoxType::Error, Log);
  box->show();
  QApplication::processEvents();
  const QRect Screen = QApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(box->frameGeometry().height(), Screen.height());
  EXPECT_TRUE(box->text().startsWith("Database reparation failed!\n\nEvery table KEMU needs came back."))
      << box->text().toStdString();
  EXPECT_TRUE(box->detailedText().contains("Table 'T60'"));
  box->hide();
  auto shortBox = gui::TQtMessageBoxSeam::MakeBox(TMsgBoxType::Error, "Database reparation failed!\r\nOne line.");
  EXPECT_EQ(shortBox->detailedText(), QString());
  EXPECT_EQ(shortBox->text(), QString("Database reparation failed!\r\nOne line."));
}

// A closing paragraph that is itself taller than the room left keeps the
// lines that fit, from its first, rather than none of them, and its last
// line (where the damaged file was kept); the lines between that it leaves
// out are counted.
TEST(QtMessageBoxSeamTest, AClosingParagraphTooTallForTheScreenKeepsItsFirstLines) {
  test::GuiTestApp();
  std::string Text = "Database reparation failed!\r\n";
  for (int i = 1; i <= 60; ++i) Text += "Record #" + std::to_string(i) + " corrupted and skipped.\r\n";
  Text += "\r\nWhat the repair lost:";
  for (int i = 1; i <= 200; ++i) Text += "\r\nT" + std::to_string(i) + ": 1 row left out.";
  auto box = gui::TQtMessageBoxSeam::MakeBox(TMsgBoxType::Error, Text);
  box->show();
  QApplication::processEvents();
  EXPECT_LE(box->frameGeometry().height(), QApplication::primaryScreen()->availableGeometry().height());
  const QString Shown = box->text();
  EXPECT_TRUE(Shown.startsWith("Database reparation failed!\n\nWhat the repair lost:\nT1: 1 row left out.\nT2: "))
      << Shown.toStdString();
  EXPECT_FALSE(Shown.contains("T199:")) << Shown.toStdString();
  qsizetype Listed = 0;
  for (int i = 1; i <= 199; ++i) Listed += Shown.contains(QString("\nT%1: 1 row left out.\n").arg(i)) ? 1 : 0;
  EXPECT_TRUE(Shown.contains(QString("\n%1 more tables lost rows or values; \"Show Details...\" lists them.\nT200: 1 "
                                     "row left out.\n")
                                 .arg(199 - Listed)))
      << Shown.toStdString();
  EXPECT_TRUE(Shown.endsWith("\n\nEvery line is under \"Show Details...\".")) << Shown.toStdString();
  EXPECT_TRUE(box->detailedText().contains("T200: 1 row left out."));
  box->hide();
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
