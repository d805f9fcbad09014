/*
 * Tests the debug-output window: how the level given to Init decides whether it shows, which
 * messages sent through the global TMsg calls reach its memo and its log file, how the memo is
 * trimmed, and what happens once it is destroyed. Every form is built over a fixed clock, so each
 * logged line starts with the same Stamp text. SetUp makes sure the application object exists
 * before any widget is made. The log folder comes from an environment variable that each test sets
 * around the form. The last test shows that the form is the message singleton between Init and its
 * destruction, which is how TMsg calls reach it.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <memory>
#include <string>

#include "Common/MsgClasses.h"
#include "Common/MsgUtils.h"
#include "gui/LoggingForm.h"
#include "platform/DateTime.h"
#include "tests/Common/ScratchFolder.h"
#include "tests/gui/GuiTestApp.h"
#include "tests/support/RecordingMsgBox.h"

namespace kemu {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

// The fixture clock's time written day.month.year with milliseconds (25 ms gives ".025"), plus the
// blank that separates it from the level label.
const std::string Stamp = "09.12.2026 01:30:15.025 ";

class LoggingFormTest : public testing::Test {
protected:
  void SetUp() override { test::GuiTestApp(); }
  // One fixed instant, so every expected line can be built as Stamp plus text.
  TFixedLocalClock FClock{platform::EncodeDate(2026, 12, 9) + platform::EncodeTime(1, 30, 15, 25)};
};

// Each logged message is one text block, so the first and last blocks are the oldest and newest
// lines.
QString FirstLine(QPlainTextEdit* memo) { return memo->document()->firstBlock().text(); }
QString LastLine(QPlainTextEdit* memo) { return memo->document()->lastBlock().text(); }

// The title and the LogHidden default are checked before Init changes anything.
TEST_F(LoggingFormTest, LevelZeroStaysHiddenWithAnEmptyMemo) {
  gui::TfrmLogging form(nullptr, FClock);
  EXPECT_EQ(form.windowTitle(), "Debug Output");
  EXPECT_FALSE(form.LogHidden());
  form.Init(0, "");
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Sink().LogFile(), nullptr);
  // Fatal passes level 0, yet the memo stays empty: the window is hidden and LogHidden is off
  // (compare the LogHidden test).
  TMsg::Fatal("passes the filter", 0);
  TMsg::Error("does not", 0);
  EXPECT_TRUE(form.Memo()->toPlainText().isEmpty());
}

// A level above 999 makes Init show the window and place it at 0,0, whatever move came before.
TEST_F(LoggingFormTest, AboveLevel999ShownAtTheTopLeftWithEveryLevelInMemoAndFile) {
  ScratchFolder dir;
  ScopedEnv logDir("KEMU_LOG_DIR", dir.Path().c_str());
  {
    gui::TfrmLogging form(nullptr, FClock);
    form.move(40, 50);
    form.Init(1000, ".log");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    TMsg::Debug("d", 0);
    // The CR LF inside the text becomes "||" in memo and file, so one message stays one line.
    TMsg::Error("a\r\nb", 0x030314);
    EXPECT_EQ(form.Memo()->toPlainText().toStdString(), Stamp + "Debug: d\n" + Stamp + "Error: a||b");
  }
  // Read after the form's scope ends. Its destruction appends the closing Info line, and the file
  // uses CR LF endings. Labels are padded to six characters, so "Info:" gets two blanks where
  // "Error:" gets one.
  EXPECT_EQ(test::ReadFileBytes(dir.File("KEMU.log")),
            Stamp + "Debug: d\r\n" + Stamp + "Error: a||b\r\n" + Stamp + "Info:  Application Closed\r\n");
}

TEST_F(LoggingFormTest, LogHiddenFillsTheMemoOfAHiddenWindow) {
  gui::TfrmLogging form(nullptr, FClock);
  form.SetLogHidden(true);
  form.Init(5, "");
  EXPECT_FALSE(form.isVisible());
  TMsg::Trace("t", 0);
  TMsg::Event(nullptr, eNone, "e", nullptr, 0);  // level 0 does not pass at log level 5
  TMsg::Debug("b", 1, 2, 3);                     // the byte forms bypass the filter
  EXPECT_EQ(form.Memo()->toPlainText().toStdString(), Stamp + "Trace: t\n" + Stamp + "Debug: b");
  form.Clear();
  EXPECT_TRUE(form.Memo()->toPlainText().isEmpty());
}

TEST_F(LoggingFormTest, TrimmedTo800LinesBeforeEachAddition) {
  gui::TfrmLogging form(nullptr, FClock);
  form.SetLogHidden(true);
  form.Init(7, "");
  for (int i = 1; i <= 801; ++i) TMsg::Info("line %d", {i}, 0);
  EXPECT_EQ(form.Memo()->blockCount(), 801);
  EXPECT_EQ(FirstLine(form.Memo()).toStdString(), Stamp + "Info:  line 1");
  TMsg::Info("line 802", 0);
  EXPECT_EQ(form.Memo()->blockCount(), 801);
  EXPECT_EQ(FirstLine(form.Memo()).toStdString(), Stamp + "Info:  line 2");
  EXPECT_EQ(LastLine(form.Memo()).toStdString(), Stamp + "Info:  line 802");
  TMsg::Info("line 803", 0);
  EXPECT_EQ(form.Memo()->blockCount(), 801);
  EXPECT_EQ(FirstLine(form.Memo()).toStdString(), Stamp + "Info:  line 3");
}

// The log folder is a regular file, so the log file fails as the sink starts,
// before the window is shown (both levels' ways): the memo shows the failure
// once the window shows, then the lines that came while it is visible.
TEST_F(LoggingFormTest, ALogFileFailingAtStartIsShownWhenTheWindowIs) {
  // Level 5 leaves the window hidden until show(). Level 1000 shows it inside Init.
  for (const std::int32_t level : {5, 1000}) {
    SCOPED_TRACE(level);
    ScratchFolder dir;
    test::WriteFileBytes(dir.File("file"), "x");
    // The folder path runs through a regular file, so it cannot be created.
    ScopedEnv logDir("KEMU_LOG_DIR", dir.File("file/logs").c_str());
    gui::TfrmLogging form(nullptr, FClock);
    form.Init(level, ".log");
    // Above 999 Init has shown the window already.
    TMsg::Info("after Init", 0);
    form.show();
    TMsg::Info("while shown", 0);
    const QStringList lines = form.Memo()->toPlainText().split('\n');
    // At 1000 "after Init" arrives while visible, giving three lines: the failure, then both
    // infos. At 5 it arrives while hidden and is dropped, giving two.
    ASSERT_EQ(lines.size(), level > 999 ? 3 : 2) << form.Memo()->toPlainText().toStdString();
    EXPECT_TRUE(lines.front().startsWith(QString::fromStdString(Stamp + "Error: Log file write failed: ")))
        << lines.front().toStdString();
    EXPECT_EQ(lines.back().toStdString(), Stamp + "Info:  while shown");
  }
}

// The box recorder is made before the form, so it is in place when the form releases the
// singleton.
TEST_F(LoggingFormTest, DestructionReleasesTheSingletonAndBoxesReturn) {
  test::RecordingMsgBox box;
  auto form = std::make_unique<gui::TfrmLogging>(nullptr, FClock);
  form->Init(1000, "");
  ASSERT_NE(TMsgClass::Singleton(), nullptr);
  form.reset();
  EXPECT_EQ(TMsgClass::Singleton(), nullptr);
  TMsg::Warning("after the window", 0);
  TMsg::Debug("debug after", 0);
  // With no singleton, messages fall back to boxes. Warning keeps its type; Debug becomes an
  // Information box with its label prefixed.
  EXPECT_EQ(box.Boxes, (std::vector<test::RecordingMsgBox::Shown>{{TMsgBoxType::Warning, "after the window"},
                                                                  {TMsgBoxType::Information, "Debug: debug after"}}));
}

}  // namespace
}  // namespace kemu
