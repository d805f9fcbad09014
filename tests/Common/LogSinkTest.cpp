/*
 * Checks the log line format and TLogSink, which, while open, takes messages and sends each to a
 * view and, when an extension is given, to a log file. After it closes, messages fall back to
 * message boxes. The fault cases break the log folder during a run and show that a write failure
 * is turned into a single reported Error line instead of an exception. Writing resumes once the
 * folder is mended. TFixedLocalClock fixes every stamp to Moment().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/LogSink.h"
#include "Common/MsgClasses.h"
#include "Common/MsgUtils.h"
#include "platform/DateTime.h"
#include "tests/Common/ScratchFolder.h"
#include "tests/support/RecordingMsgBox.h"

namespace kemu {
namespace {

using test::ReadFileBytes;
using test::ScopedEnv;
using test::ScratchFolder;

// Moment() as dd.mm.yyyy hh:nn:ss.zzz followed by a space; 25 ms prints as 025.
const std::string Stamp = "09.12.2026 01:30:15.025 ";

platform::TDateTime Moment() { return platform::EncodeDate(2026, 12, 9) + platform::EncodeTime(1, 30, 15, 25); }

// Collects the lines it is given; setting Wants to false makes it decline lines.
class RecordingView : public TLogView {
public:
  bool WantsLines() const override { return Wants; }
  void AddLine(const std::string& aLine) override { Lines.push_back(aLine); }
  bool Wants = true;
  std::vector<std::string> Lines;
};

// The top byte of Id picks the prefix: 1 to 7 give names padded to seven characters ("Info:  "),
// and any other value prints as [n]. Each CRLF becomes ||, while a lone CR or LF stays as it is.
TEST(LogLineTest, StampPrefixAndLineBreaks) {
  const struct {
    std::uint32_t Id;
    const char* Text;
    const char* Line;
  } cases[] = {
      {0x01000000, "d", "Debug: d"}, {0x02000000, "t", "Trace: t"},
      {0x03000000, "i", "Info:  i"}, {0x04000000, "h", "Hint:  h"},
      {0x05000000, "w", "Warn:  w"}, {0x06030314, "a\r\nb", "Error: a||b"},
      {0x07000000, "f", "Fatal: f"}, {0x00000000, "e", "[0] e"},
      {0x08000000, "x", "[8] x"},    {0xFF000000, "x", "[255] x"},
      {0x03000000, "", "Info:  "},   {0x03000000, "a\rb\nc\n\r\r\n", "Info:  a\rb\nc\n\r||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatLogLine(Moment(), c.Id, c.Text), Stamp + c.Line);
  }
}

// Log level 0 passes only Fatal, an empty extension means no file, and Close releases the message
// singleton.
TEST(LogSinkTest, LevelZeroWithoutExtensionHasNoFileAndPassesOnlyFatal) {
  RecordingView view;
  TFixedLocalClock clock(Moment());
  {
    TLogSink sink(&view, clock);
    sink.Init(0, "");
    EXPECT_EQ(sink.LogFile(), nullptr);
    TMsg::Error("e", 0);
    TMsg::Fatal("f", 0);
    sink.Close();
  }
  EXPECT_EQ(view.Lines, (std::vector<std::string>{Stamp + "Fatal: f"}));
  EXPECT_EQ(TMsgClass::Singleton(), nullptr);
}

// Log level 1000 passes every level, the level-0 Event included. Close adds an Info "Application
// Closed" line. The file receives every line even though the view declines them.
TEST(LogSinkTest, AHiddenViewGetsNothingButTheFileGetsEveryLine) {
  ScratchFolder dir;
  ScopedEnv logDir("KEMU_LOG_DIR", dir.File("logs").c_str());
  RecordingView view;
  view.Wants = false;
  TFixedLocalClock clock(Moment());
  TLogSink sink(&view, clock);
  sink.Init(1000, ".log");
  TMsg::Debug("d", 0);
  TMsg::Event(nullptr, eNone, "e", nullptr, 0);
  sink.Close();
  EXPECT_TRUE(view.Lines.empty());
  EXPECT_EQ(ReadFileBytes(dir.File("logs/KEMU.log")),
            Stamp + "Debug: d\r\n" + Stamp + "[0] [0000000000000000] e\r\n" + Stamp + "Info:  Application Closed\r\n");
}

// Destroying the sink closes it, so the later Info shows as an Information box.
TEST(LogSinkTest, CloseLogsApplicationClosedAndMessagesReturnToBoxes) {
  test::RecordingMsgBox box;
  RecordingView view;
  TFixedLocalClock clock(Moment());
  {
    TLogSink sink(&view, clock);
    sink.Init(4, "");
    TMsg::Info("before", 0);
  }  // destruction closes
  TMsg::Info("after", 0);
  EXPECT_EQ(view.Lines, (std::vector<std::string>{Stamp + "Info:  before", Stamp + "Info:  Application Closed"}));
  EXPECT_EQ(box.Boxes, (std::vector<test::RecordingMsgBox::Shown>{{TMsgBoxType::Information, "after"}}));
}

// Log level 3 passes Hint (4) and above, so the Info closing line is dropped.
TEST(LogSinkTest, AtLogLevelThreeApplicationClosedIsFilteredOut) {
  RecordingView view;
  TLogSink sink(&view);
  sink.Init(3, "");
  sink.Close();
  EXPECT_TRUE(view.Lines.empty());
}

// The ways a log folder stops taking lines in the middle of a run, and how it
// is mended.
struct FolderFault {
  const char* Name;
  void (*Break)(const std::string& folder);
  void (*Mend)(const std::string& folder);
};

// Each fault makes the folder unwritable in its own way, paired with the step that undoes it.
const FolderFault FolderFaults[] = {
    {"folder removed", [](const std::string& f) { std::filesystem::remove_all(f); },
     [](const std::string& f) { std::filesystem::create_directory(f); }},
    // Unwritable for every process, a superuser's too, unlike a read-only folder.
    {"a file where the folder was",
     [](const std::string& f) {
       std::filesystem::remove_all(f);
       std::ofstream(f) << "not a folder";
     },
     [](const std::string& f) {
       std::filesystem::remove(f);
       std::filesystem::create_directory(f);
     }},
};

// The first failed write adds a "Log file write failed" Error right after the message that failed.
// The next failure is not reported again. After mending, the file starts afresh with only the
// later lines.
TEST(LogSinkFaultTest, FailingLogFileNeverRaisesOutOfAReportAndRecovers) {
  for (const auto& fault : FolderFaults) {
    SCOPED_TRACE(fault.Name);
    ScratchFolder dir;
    const std::string folder = dir.File("logs");
    ScopedEnv logDir("KEMU_LOG_DIR", folder.c_str());
    RecordingView view;
    TFixedLocalClock clock(Moment());
    TLogSink sink(&view, clock);
    sink.Init(1000, ".log");
    TMsg::Info("one", 0);
    fault.Break(folder);
    EXPECT_NO_THROW(TMsg::Fatal("lost", 0));
    EXPECT_NO_THROW(TMsg::Error("lost too", 0));
    fault.Mend(folder);
    TMsg::Info("two", 0);
    TMsg::Fatal("after a new failure", 0);

    // The view still gets every message; the failure report appears once, between the two lost
    // lines.
    ASSERT_EQ(view.Lines.size(), 6u);
    EXPECT_EQ(view.Lines[0], Stamp + "Info:  one");
    EXPECT_EQ(view.Lines[1], Stamp + "Fatal: lost");
    EXPECT_EQ(view.Lines[2].rfind(Stamp + "Error: Log file write failed: ", 0), 0u) << view.Lines[2];
    EXPECT_EQ(view.Lines[3], Stamp + "Error: lost too");  // reported once
    EXPECT_EQ(view.Lines[4], Stamp + "Info:  two");
    EXPECT_EQ(ReadFileBytes(folder + "/KEMU.log"), Stamp + "Info:  two\r\n" + Stamp + "Fatal: after a new failure\r\n");
  }
}

// The view takes no lines at the failure (the window is not shown yet): the
// report waits for it, and comes once, before the lines of later messages.
TEST(LogSinkFaultTest, TheReportWaitsForAViewThatTakesLines) {
  ScratchFolder dir;
  test::WriteFileBytes(dir.File("file"), "x");
  ScopedEnv logDir("KEMU_LOG_DIR", dir.File("file/logs").c_str());
  RecordingView view;
  view.Wants = false;
  TLogSink sink(&view);
  sink.Init(1000, ".log");
  // This write fails because a file stands where the folder should be, and the report is held.
  TMsg::Info("unseen", 0);
  sink.ShowPendingReport();
  EXPECT_TRUE(view.Lines.empty());
  view.Wants = true;
  // Called twice to show that the held report comes only once.
  sink.ShowPendingReport();
  sink.ShowPendingReport();
  TMsg::Info("seen", 0);
  ASSERT_EQ(view.Lines.size(), 2u);
  EXPECT_NE(view.Lines[0].find("Error: Log file write failed: "), std::string::npos) << view.Lines[0];
  EXPECT_NE(view.Lines[1].find("Info:  seen"), std::string::npos) << view.Lines[1];
}

TEST(LogSinkFaultTest, ALogFolderThatCannotBeMadeIsReportedNotRaised) {
  ScratchFolder dir;
  test::WriteFileBytes(dir.File("file"), "x");
  ScopedEnv logDir("KEMU_LOG_DIR", dir.File("file/logs").c_str());
  RecordingView view;
  TLogSink sink(&view);
  // Failing to make the folder in Init becomes the first view line, and later messages still reach
  // the view.
  EXPECT_NO_THROW(sink.Init(1000, ".log"));
  EXPECT_NO_THROW(TMsg::Fatal("still shown", 0));
  ASSERT_EQ(view.Lines.size(), 2u);
  EXPECT_NE(view.Lines[0].find("Error: Log file write failed: "), std::string::npos);
  EXPECT_NE(view.Lines[1].find("Fatal: still shown"), std::string::npos);
}

}  // namespace
}  // namespace kemu
