#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "Common/MsgUtils.h"
#include "gui/QtMessageBoxSeam.h"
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

}  // namespace
}  // namespace kemu
