/*
 * Runs TLogFile against real files in scratch folders and checks rotation at the size limit, the
 * code page of written bytes and when the file is opened and closed. It also covers the error ids
 * and pending-line buffer used when writing fails, and backup names under a fixed clock. Each case
 * builds its own folder and log object, so no state carries from one case to the next. Where a
 * clock is passed in, TFixedLocalClock makes stamps and backup names predictable.
 */
#include <gtest/gtest.h>

#include "Common/LocalClock.h"
#include "Common/LogFile.h"
#include "Common/MsgExceptions.h"
#include "platform/DateTime.h"
#include "tests/Common/ScratchFolder.h"

namespace kemu {
namespace {

using test::Exists;
using test::ReadFileBytes;
using test::ScratchFolder;
using test::WriteFileBytes;

// 9 December 2026, 01:30:15.250.
platform::TDateTime Moment() { return platform::EncodeDate(2026, 12, 9) + platform::EncodeTime(1, 30, 15, 250); }

// Rotation happens only when the existing size plus the new line exceeds FileSize:
// 511990+40=512030 rotates, 511960+40=512000 does not, and a limit of 0 or below never rotates.
TEST(LogFileTest, RotatesOnlyWhenStrictlyAboveTheLimit) {
  const struct {
    const char* Name;
    std::size_t Existing;
    std::size_t Line;
    std::int32_t Limit;
    bool Rotates;
  } cases[] = {
      {"511990 + 40 bytes", 511990, 40, 512000, true}, {"exactly 512000 bytes", 511960, 40, 512000, false},
      {"one byte above", 512000, 1, 512000, true},     {"limit 0", 600000, 40, 0, false},
      {"negative limit", 600000, 40, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchFolder dir;
    const std::string log = dir.File("KEMU.log");
    WriteFileBytes(log, std::string(c.Existing, 'x'));
    WriteFileBytes(dir.File("KEMU.bak"), "an older backup");
    TLogFile file;
    file.FileSize = c.Limit;
    file.SetFileName(log);
    file.AppendData(std::string(c.Line, 'y'));
    const std::size_t total = c.Existing + c.Line;
    // On rotation the whole log, new line included, replaces KEMU.bak and the log is gone until
    // the next append recreates it.
    if (c.Rotates) {
      EXPECT_FALSE(Exists(log));
      EXPECT_EQ(ReadFileBytes(dir.File("KEMU.bak")).size(), total);
      file.AppendData("next");
      EXPECT_EQ(ReadFileBytes(log), "next");
    } else {
      EXPECT_EQ(ReadFileBytes(log).size(), total);
      EXPECT_EQ(ReadFileBytes(dir.File("KEMU.bak")), "an older backup");
    }
  }
}

// Text is read as UTF-8 and written as code page 1252 bytes; each character with no 1252 byte
// becomes a single '?', including a four-byte sequence.
TEST(LogFileTest, TextIsWrittenAsWindows1252Bytes) {
  const struct {
    const char* Text;
    const char* Bytes;
  } cases[] = {{"plain\r\n", "plain\r\n"},
               {"\xE2\x82\xAC", "\x80"},    // the euro sign
               {"\xC3\xA4", "\xE4"},        // a with diaeresis
               {"a\xE6\xBC\xA2z", "a?z"},   // a character the code page lacks
               {"\xF0\x9F\x98\x80", "?"}};  // one outside the BMP
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    ScratchFolder dir;
    TLogFile file;
    file.SetFileName(dir.File("KEMU.log"));
    file.AppendData(c.Text);
    EXPECT_EQ(ReadFileBytes(dir.File("KEMU.log")), c.Bytes);
  }
}

// The file is made empty at SetFileName. With ReleaseAlways off it stays open across appends;
// turning it on closes the file at once and after every later append.
TEST(LogFileTest, SettingTheNameCreatesTheFileAtOnceAndReleaseAlwaysClosesIt) {
  ScratchFolder dir;
  TLogFile file;
  file.SetReleaseAlways(false);
  file.SetFileName(dir.File("new.log"));
  EXPECT_TRUE(Exists(dir.File("new.log")));
  EXPECT_EQ(ReadFileBytes(dir.File("new.log")), "");
  EXPECT_TRUE(file.IsOpen());
  file.AppendData("a");
  file.AppendData("b");
  EXPECT_TRUE(file.IsOpen());
  file.SetReleaseAlways(true);
  EXPECT_FALSE(file.IsOpen());
  file.AppendData("c");
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFileBytes(dir.File("new.log")), "abc");
}

// The id is the unit shifted into bits 16 to 23, plus 0x0214 when AutoOpen is off or 0x020A when
// no name is set. AutoOpen is checked first, so with both the result is 0x020214, and unit 0x11
// with no name gives 0x11020A.
TEST(LogFileTest, ClosedFileWithoutAutoOpenOrNameRaisesItsIds) {
  const struct {
    const char* Name;
    std::uint8_t Unit;
    bool AutoOpen;
    bool Named;
    std::uint32_t Id;
  } cases[] = {
      {"AutoOpen off", 0x02, false, true, 0x020214},         {"no name", 0x02, true, false, 0x02020A},
      {"both: AutoOpen wins", 0x02, false, false, 0x020214}, {"manager, AutoOpen off", 0x11, false, true, 0x110214},
      {"manager, no name", 0x11, true, false, 0x11020A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchFolder dir;
    TLogFile file(c.Unit);
    if (c.Named) {
      file.SetFileName(dir.File("x.log"));  // opened at once
      file.SetReleaseAlways(true);          // and closed
    }
    file.AutoOpen = c.AutoOpen;
    try {
      file.AppendData("line");
      ADD_FAILURE() << "no exception";
    } catch (const EMsg& e) {
      EXPECT_EQ(e.Id().Value, c.Id);
      EXPECT_EQ(e.Value(), 0);
    }
  }
}

// With BufferOn a failed append does not throw. The line is trimmed, prefixed "Log Buffer: " and
// kept. The next append that succeeds writes it first with CRLF and empties the buffer.
TEST(LogFileTest, BufferedLineIsWrittenFirstByTheNextSuccessfulAppend) {
  ScratchFolder dir;
  TLogFile file;
  file.BufferOn = true;
  file.SetFileName(dir.File("KEMU.log"));
  file.SetReleaseAlways(true);
  file.AutoOpen = false;
  EXPECT_NO_THROW(file.AppendData("  lost line\r\n"));
  EXPECT_EQ(file.Buffer(), (std::vector<std::string>{"Log Buffer: lost line"}));
  file.AutoOpen = true;
  file.AppendData("next\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("KEMU.log")), "Log Buffer: lost line\r\nnext\r\n");
  EXPECT_TRUE(file.Buffer().empty());
}

// Without the buffer the write error is raised and the line is lost; once the folder is back the
// next append makes a new file holding only "two", because the old one went with the folder.
TEST(LogFileTest, FailedAppendWithoutBufferRaisesAndTheNextOneWritesAgain) {
  ScratchFolder dir;
  const std::string sub = dir.File("logs");
  std::filesystem::create_directory(sub);
  TLogFile file;
  file.SetFileName(sub + "/KEMU.log");
  file.AppendData("one ");
  std::filesystem::remove_all(sub);
  EXPECT_THROW(file.AppendData("lost "), platform::Exception);
  std::filesystem::create_directory(sub);
  file.AppendData("two");
  EXPECT_EQ(ReadFileBytes(sub + "/KEMU.log"), "two");
}

// A backup name is the log name up to its first dot, then a dot, the clock as yymmddhhnnss and
// ".bak". For example 9 Dec 2026 01:30:15 gives 261209013015, and a log name with no dot gets no
// prefix. SetBackupDir adds the trailing slash.
TEST(LogFileTest, BackupNameInTheBackupFolderAtAFixedClock) {
  const struct {
    const char* LogName;
    const char* BackupName;
  } cases[] = {
      {"KEMU.log", "KEMU.261209013015.bak"}, {"KEMU.debug.log", "KEMU.261209013015.bak"}, {"KEMU", "261209013015.bak"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LogName);
    ScratchFolder dir;
    std::filesystem::create_directory(dir.File("backups"));
    TFixedLocalClock clock(Moment());
    TLogFile file(0x02, clock);
    file.SetBackupDir(dir.File("backups"));
    EXPECT_EQ(file.BackupDir(), dir.File("backups/"));
    file.FileSize = 5;
    file.SetFileName(dir.File(c.LogName));
    // Six bytes exceed FileSize 5, so this single append rotates straight into the backup folder.
    file.AppendData("123456");
    EXPECT_EQ(ReadFileBytes(dir.File(std::string("backups/") + c.BackupName)), "123456");
    EXPECT_FALSE(Exists(dir.File(c.LogName)));
  }
}

// A missing folder throws EMsg with id unit<<16 | 0x0100, for example 0x020100, and the folder set
// before is kept.
TEST(LogFileTest, MissingBackupFolderIsRefusedAndNothingChanges) {
  ScratchFolder dir;
  for (std::uint8_t unit : {0x02, 0x11}) {
    TLogFile file(unit);
    file.SetBackupDir(dir.Path());
    try {
      file.SetBackupDir(dir.File("missing"));
      ADD_FAILURE() << "no exception";
    } catch (const EMsg& e) {
      EXPECT_EQ(e.Text(), "Backup directory does not exist!");
      EXPECT_EQ(e.Id().Value, (std::uint32_t(unit) << 16) | 0x0100u);
    }
    EXPECT_EQ(file.BackupDir(), dir.Path() + "/");
  }
}

// The stamp is dd.mm.yyyy hh:nn:ss from the clock without milliseconds, followed by ": ", the text
// and CRLF.
TEST(LogFileTest, AppendLineStampsTheLocalDateAndTime) {
  ScratchFolder dir;
  TFixedLocalClock clock(Moment());
  TLogFile file(0x02, clock);
  file.SetFileName(dir.File("KEMU.log"));
  file.AppendLine("Started");
  EXPECT_EQ(ReadFileBytes(dir.File("KEMU.log")), "09.12.2026 01:30:15: Started\r\n");
}

// SaveAs returns false and leaves an existing target untouched; otherwise it moves the contents
// there while FileName stays the same, so the next append starts an empty log.
TEST(LogFileTest, SaveAsMovesTheLogAndTheNextAppendStartsAfresh) {
  ScratchFolder dir;
  TLogFile file;
  file.SetFileName(dir.File("KEMU.log"));
  file.AppendData("old");
  WriteFileBytes(dir.File("taken.log"), "keep");
  EXPECT_FALSE(file.SaveAs(dir.File("taken.log")));
  EXPECT_EQ(ReadFileBytes(dir.File("taken.log")), "keep");
  EXPECT_TRUE(file.SaveAs(dir.File("saved.log")));
  EXPECT_EQ(ReadFileBytes(dir.File("saved.log")), "old");
  EXPECT_EQ(file.FileName(), dir.File("KEMU.log"));
  file.AppendData("new");
  EXPECT_EQ(ReadFileBytes(dir.File("KEMU.log")), "new");
}

// Only an existing file is taken over, and appends go to its end; a missing name returns false and
// keeps the current FileName.
TEST(LogFileTest, AssignFileIfExistsTakesOverAnExistingFileOnly) {
  ScratchFolder dir;
  TLogFile file;
  file.SetReleaseAlways(false);
  file.SetFileName(dir.File("KEMU.log"));
  EXPECT_TRUE(file.AssignFileIfExists(dir.File("KEMU.log")));
  EXPECT_FALSE(file.AssignFileIfExists(dir.File("missing.log")));
  EXPECT_EQ(file.FileName(), dir.File("KEMU.log"));
  WriteFileBytes(dir.File("other.log"), "before ");
  EXPECT_TRUE(file.AssignFileIfExists(dir.File("other.log")));
  EXPECT_EQ(file.FileName(), dir.File("other.log"));
  file.AppendData("after");
  EXPECT_EQ(ReadFileBytes(dir.File("other.log")), "before after");
  // A folder of that name exists as no file.
  EXPECT_FALSE(file.AssignFileIfExists(dir.Path()));
}

// The clock starts at noon. With no BackupRetainDays nothing is due; the first check after setting
// it is due, and later checks are due only once more than one whole day has passed, so +1 day is
// not due and +2 days is.
TEST(LogFileTest, BackupCleanUpIsDueOnceMoreThanADayHasPassed) {
  TFixedLocalClock clock(platform::EncodeDate(2026, 12, 9) + 0.5);
  TLogFile file(0x02, clock);
  EXPECT_FALSE(file.IsTimeForBackupCleanUp());  // no retention
  file.BackupRetainDays = 3;
  EXPECT_TRUE(file.IsTimeForBackupCleanUp());   // never decided before
  EXPECT_FALSE(file.IsTimeForBackupCleanUp());  // same day
  clock.Moment += 1;
  EXPECT_FALSE(file.IsTimeForBackupCleanUp());  // one whole day
  clock.Moment += 1;
  EXPECT_TRUE(file.IsTimeForBackupCleanUp());  // two days
}

}  // namespace
}  // namespace kemu
