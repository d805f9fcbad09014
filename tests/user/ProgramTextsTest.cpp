// The small rules of the list and the start-up: the row style, the
// work-list text, the split of the condition captions and the verdict on
// an exception that reached the program's handler.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Common/MsgExceptions.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLEngineError.h"
#include "engine/datasets/base/DatabaseError.h"
#include "platform/DateTime.h"
#include "user/logic/ExceptionPolicy.h"
#include "user/logic/UserFailure.h"
#include "user/texts/DelimitedText.h"
#include "user/texts/RowStyle.h"
#include "user/texts/UserMsgIds.h"
#include "user/texts/WorkListText.h"

using namespace kemu;

namespace {

// Builds an expected TRowStyle; Colour defaults to an empty optional (no font colour) and Due to
// false, so the cases that expect neither can leave them out.
TRowStyle Style(bool Bold, bool Italic, bool Underline, std::optional<std::uint32_t> Colour = {}, bool Due = false) {
  TRowStyle S;
  S.Bold = Bold;
  S.Italic = Italic;
  S.Underline = Underline;
  S.FontColour = Colour;
  S.Due = Due;
  return S;
}

TEST(RowStyle, StateDigitStylesPriorityDigitColoursOpenDueTasks) {
  // A fixed Today keeps every case's due check apart from the date the test runs on; Past and
  // Future are offsets from it by TDateTime arithmetic.
  const platform::TDateTime Today = platform::EncodeDate(2026, 12, 9);
  const platform::TDateTime Past = Today - 3, Future = Today + 1;
  // Each case gives RowStyle the nullable state, priority and target as a row holds them, plus
  // whether the cell is selected; the first, all null and unselected, expects a default TRowStyle.
  struct Case {
    std::optional<std::int64_t> State, Priority;
    std::optional<platform::TDateTime> Target;
    bool Selected;
    TRowStyle Expected;
  } Cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false, {}},
      {100001, 13, Past, false, Style(true, false, false, 0x008000u)},
      {6, 10, std::nullopt, false, Style(false, true, true)},
      {7, 21, Today, false, Style(true, true, true, 0x0000FFu, true)},
      {99999, 9, Future, false, Style(true, false, false, 0x00FF00u)},
      // NULL state counts as open.
      {std::nullopt, 2, Past, false, Style(false, false, false, 0xFF0000u, true)},
      // A selected cell keeps the grid's colours but not the plain style.
      {1, 1, Past, true, Style(true, false, false)},
      {5, 8, Today + 0.5, false, Style(true, false, true, 0xFF00FFu)},
      {4, 4, Past, false, Style(false, false, true, 0x808000u, true)},
      {2, 5, std::nullopt, false, Style(false, true, false, 0x808080u)},
      {0, 6, std::nullopt, false, Style(false, false, false, 0x000080u)},
      {0, 7, std::nullopt, false, Style(false, false, false, 0x800080u)},
      // Taken as unsigned: a negative state is not open.
      {-1, 0, Past, false, Style(true, false, true)},
  };
  for (const Case& C : Cases) {
    // A null state is traced as -99 so that it cannot be mistaken for the last case, whose state
    // is -1.
    SCOPED_TRACE(C.State.value_or(-99));
    // Today is passed in rather than read by RowStyle, so whether a target counts as due is judged
    // against the fixed date above.
    EXPECT_EQ(RowStyle(C.State, C.Priority, C.Target, Today, C.Selected), C.Expected);
  }
}

TEST(WorkListText, SkipsNullEmptyAndDash) {
  using O = std::optional<std::string>;
  // By these cases only a part that is null, empty or exactly "-" is dropped; "--" and a lone
  // space are kept, and when every part drops the text is "-, -".
  struct Case {
    O Client, Subject, Category;
    std::string Expected;
  } Cases[] = {
      {"Acme", "Fix it", "Bug", "Acme, Fix it, Bug"},
      {"-", "Fix it", "Bug", "Fix it, Bug"},
      {std::nullopt, "", "-", "-, -"},
      {"", std::nullopt, std::nullopt, "-, -"},
      {"Acme", std::nullopt, "Bug", "Acme, Bug"},
      {"--", "-", " ", "--,  "},
  };
  // WorkListText joins what is left with ", ", so {"-", "Fix it", "Bug"} gives "Fix it, Bug".
  for (const Case& C : Cases) EXPECT_EQ(WorkListText(C.Client, C.Subject, C.Category), C.Expected);
}

TEST(DelimitedText, ConditionCaptionsSplit) {
  using V = std::vector<std::string>;
  // Per these cases, blanks around an unquoted item are trimmed and a blank also splits ("all
  // open" gives two items), quoted items keep their blanks with a doubled quote read as one, empty
  // fields and a trailing delimiter give empty items, and empty text gives none.
  struct Case {
    std::string Text;
    V Expected;
  } Cases[] = {
      {"all;open;closed", {"all", "open", "closed"}},
      {"  alle; offen ;geschlossen", {"alle", "offen", "geschlossen"}},
      {"all open;closed", {"all", "open", "closed"}},
      {"\"all tasks\";\"open \"\"now\"\"\";closed", {"all tasks", "open \"now\"", "closed"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a", ""}},
      {"", {}},
      {"Übersicht;offen", {"Übersicht", "offen"}},
  };
  // The input text is streamed with a failure so that a wrong split names its case.
  for (const Case& C : Cases) EXPECT_EQ(SplitDelimited(C.Text, ';'), C.Expected) << C.Text;
}

// Msg raised for Cause, as the task editor raises its own failure for the
// engine's error under it.
std::exception_ptr RaisedFor(const EMsg& Msg, const qxl::EQXLException& Cause) {
  // The outer try turns the nested throw into an exception_ptr, so JudgeException gets Msg on top
  // with Cause nested under it.
  try {
    try {
      // Cause must be the exception in flight when Msg is thrown, since std::throw_with_nested
      // captures the current exception as the nested one.
      throw Cause;
    } catch (...) {
      // std::throw_with_nested throws an object of a type derived from both Msg's type and
      // std::nested_exception, which keeps Cause reachable under it.
      std::throw_with_nested(Msg);
    }
  } catch (...) {
    return std::current_exception();
  }
}

// JudgeException maps an exception_ptr to whether it is fatal, the text shown in the box and the
// text logged; in these cases a fatal log begins "Application exception: " and a non-fatal one
// "Application exception message: ".
TEST(ExceptionPolicy, EngineAndProgramFaultsAreFatalOthersShown) {
  // Every fatal case expects this suffix on both the box text and the log text, after any repair
  // advice.
  const std::string Fatal = "\r\nApplication will be closed after fatal error!";
  // A failed write with no space left, expected to be shown as DiskFullText while the log keeps
  // the engine's full text.
  const std::string Full =
      "Cannot Write to file: 'K.qxl' Position = 0, Count = 76, FilePosition = 0, "
      "FileSize = 9, ErrorCode:28. ErrorMessage: No space left on device";
  // A lock refusal wrapped in a statement's message, expected to be shown as TableInUseText just
  // like the bare "Table is locked".
  const std::string Wrapped =
      "Error on opening table \"Users\" (InMemory = 0) in SQL query: Database tables are locked - Native error: 20210";
  // A failed page check; Damaged wraps it under an opening statement, and both are expected to add
  // NeedsRepairAdvice to the box text.
  const std::string PageFailed = "Decrypt page error. Check CRC failed. PageNo: 8 - Native error: 30446";
  const std::string Damaged = "Error on opening table \"TaskList\" (InMemory = 0) in SQL query: " + PageFailed;
  // Expected holds the whole verdict, so each case fixes Fatal, BoxText and LogText together.
  struct Case {
    std::exception_ptr Error;
    TExceptionVerdict Expected;
  } Cases[] = {
      {std::make_exception_ptr(qxl::EQXLException(8961, "Cannot read page: CRC error")),
       {true, "Cannot read page: CRC error - Native error: 08961" + Fatal,
        "Application exception: Cannot read page: CRC error - Native error: 08961" + Fatal}},
      // A file that needs repair says which program repairs it.
      {std::make_exception_ptr(qxl::EQXLException(30398, "The database file needs repair")),
       {true, "The database file needs repair - Native error: 30398\r\n" + std::string(NeedsRepairAdvice) + Fatal,
        "Application exception: The database file needs repair - Native error: 30398\r\n" +
            std::string(NeedsRepairAdvice) + Fatal}},
      // A page whose check value fails, however it is wrapped: under a
      // statement that keeps only its text, under the program's own failure,
      // and under a record operation's error, which is shown and work goes on.
      {std::make_exception_ptr(qxl::EQXLException(10303, Damaged)),
       {true, Damaged + " - Native error: 10303\r\n" + std::string(NeedsRepairAdvice) + Fatal,
        "Application exception: " + Damaged + " - Native error: 10303\r\n" + std::string(NeedsRepairAdvice) + Fatal}},
      {RaisedFor(EMsg("Load record failed!", MsgLoadRecordFailed, 0),
                 qxl::EQXLException(30446, "Decrypt page error. Check CRC failed. PageNo: 62")),
       {true, "Load record failed!\r\nID: 030200:0\r\n" + std::string(NeedsRepairAdvice) + Fatal,
        "Application exception: Load record failed!\r\nID: 030200:0\r\n" + std::string(NeedsRepairAdvice) + Fatal}},
      {std::make_exception_ptr(qxl::EQXLEngineError(-8, PageFailed)),
       {false, "Ostrel Engine Error # -8 " + PageFailed + "\r\n" + std::string(NeedsRepairAdvice),
        "Application exception message: Ostrel Engine Error # -8 " + PageFailed}},
      // Another code that begins with the same digits is no damage.
      {std::make_exception_ptr(qxl::EQXLEngineError(-8, PageFailed + "1")),
       {false, "Ostrel Engine Error # -8 " + PageFailed + "1",
        "Application exception message: Ostrel Engine Error # -8 " + PageFailed + "1"}},
      // Failures the person can act on are told in their words; work goes on.
      {std::make_exception_ptr(qxl::EQXLException(20223, "Table is locked")),
       {false, TableInUseText, "Application exception message: Table is locked - Native error: 20223"}},
      // The same refusal of another process's lock, wrapped by the statement that met it.
      {std::make_exception_ptr(qxl::EQXLException(10303, Wrapped)),
       {false, TableInUseText, "Application exception message: " + Wrapped + " - Native error: 10303"}},
      {std::make_exception_ptr(qxl::EQXLException(10462, Full)),
       {false, DiskFullText, "Application exception message: " + Full + " - Native error: 10462"}},
      {std::make_exception_ptr(qxl::EDatabaseError("Cannot modify a read-only dataset")),
       {false, ReadOnlyFileText, "Application exception message: Cannot modify a read-only dataset"}},
      {std::make_exception_ptr(qxl::EQXLException(20056, "Field 'Client': Buffer size exceeded")),
       {false, TextTooLongText,
        "Application exception message: Field 'Client': Buffer size exceeded - Native error: 20056"}},
      {std::make_exception_ptr(EUserFailure("The subject holds characters that cannot be stored: \"α\".")),
       {false, "The subject holds characters that cannot be stored: \"α\".",
        "Application exception message: The subject holds characters that cannot be stored: \"α\"."}},
      {std::make_exception_ptr(EMsg("Save record failed!", MsgSaveRecordFailed, 0)),
       {true, "Save record failed!\r\nID: 030314:0" + Fatal,
        "Application exception: Save record failed!\r\nID: 030314:0" + Fatal}},
      {std::make_exception_ptr(platform::Exception("Meanwhile an other user changed the record!")),
       {false, "Meanwhile an other user changed the record!",
        "Application exception message: Meanwhile an other user changed the record!"}},
      {std::make_exception_ptr(qxl::EDatabaseError("Field 'X' not found")),
       {false, "Field 'X' not found", "Application exception message: Field 'X' not found"}},
      {std::make_exception_ptr(std::runtime_error("bad")), {false, "bad", "Application exception message: bad"}},
  };
  for (const Case& C : Cases) {
    // Each case is judged on its own; nothing carries over from one verdict to the next.
    const TExceptionVerdict V = JudgeException(C.Error);
    // The box text is streamed with a wrong Fatal so that the failure shows which case was judged.
    EXPECT_EQ(V.Fatal, C.Expected.Fatal) << V.BoxText;
    EXPECT_EQ(V.BoxText, C.Expected.BoxText);
    EXPECT_EQ(V.LogText, C.Expected.LogText);
  }
}

}  // namespace
