/*
 * Formats each message from the message singleton into one dated line and sends it to the log file
 * and the view. Init or InitWithFile first builds the TLogFile through OpenLogFile, then Install
 * points the singleton's OnNewMsg at NewMsg; Close logs a last line, detaches and frees the file.
 * Errors from making or writing the file go to ReportFileFailure, which keeps one formatted report
 * in FsPendingReport until a view that wants lines takes it.
 */
#include "Common/LogSink.h"

#include <exception>
#include <iostream>

#include "Common/LogLocation.h"
#include "Common/MsgClasses.h"
#include "Common/MsgUtils.h"
#include "platform/DateTimeText.h"
#include "platform/Folders.h"

namespace kemu {
namespace {

std::string JoinLineBreaks(const std::string& aText) {
  std::string out;
  out.reserve(aText.size());
  for (std::size_t i = 0; i < aText.size(); ++i) {
    // Only CR LF pairs are joined: "a\r\nb" gives "a||b", while a lone CR or LF is copied as it
    // is.
    if (aText[i] == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') {
      out += "||";
      ++i;
    } else {
      out.push_back(aText[i]);
    }
  }
  return out;
}

const char* LevelPrefix(std::uint8_t aLevel) {
  static constexpr const char* prefixes[] = {
      "Debug: ", "Trace: ", "Info:  ", "Hint:  ", "Warn:  ", "Error: ", "Fatal: "};
  // A level outside eDebug to eFatal gives null, and FormatLogLine then writes the bare number as
  // "[n] ".
  return aLevel >= eDebug && aLevel <= eFatal ? prefixes[aLevel - 1] : nullptr;
}

}  // namespace

std::string FormatLogLine(platform::TDateTime aNow, TMsgId aId, const std::string& aText) {
  const std::string text = JoinLineBreaks(aText);
  const std::uint8_t level = aId.TypeNo();
  const char* prefix = LevelPrefix(level);
  return platform::FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", aNow) + " " +
         (prefix ? prefix + text : platform::Format("[%d] %s", level, text));
}

TLogSink::TLogSink(TLogView* aView, TLocalClock& aClock) : FView(aView), FClock(aClock) {}

TLogSink::~TLogSink() { Close(); }

void TLogSink::Init(std::int32_t aLogLevel, const std::string& aLogExtension) {
  if (!aLogExtension.empty()) OpenLogFile(LogFileName(aLogExtension), true);
  Install(aLogLevel);
}

void TLogSink::InitWithFile(std::int32_t aLogLevel, const std::string& aFileName) {
  OpenLogFile(aFileName, false);
  Install(aLogLevel);
}

void TLogSink::OpenLogFile(const std::string& aFileName, bool aMakeFolder) {
  fFile = std::make_unique<TLogFile>(0x02, FClock);
  fFile->FileSize = 512000;
  try {
    if (aMakeFolder) platform::ForceDirectories(LogDirectoryPath());
    fFile->SetFileName(aFileName);
    // SetFileName has just opened or created the file; closing it at once means this open only
    // checks that the file can be made.
    fFile->SetReleaseAlways(true);
  } catch (const std::exception& e) {
    // The name is kept: the file is tried again with the first line.
    ReportFileFailure(e);
    ShowPendingReport();
  }
  // Set after the try, so even after a failed open the first line reopens the kept name.
  fFile->AutoOpen = true;
}

void TLogSink::Install(std::int32_t aLogLevel) {
  TMsgClass& msg = TMsgClass::CreateSingleton();
  // The handler captures this, so Close must clear it before the sink goes away, which the
  // destructor ensures.
  msg.OnNewMsg = [this](const void* aSender, TMsgId aId, const std::string& aText) { NewMsg(aSender, aId, aText); };
  msg.Level = TMsgBase::IntToMsgTypeId(aLogLevel);
  FInstalled = true;
}

void TLogSink::Close() {
  if (!FInstalled) return;
  try {
    // Logged while still installed, so this line goes through NewMsg to the file and the view.
    TMsg::Info("Application Closed", 0);
  } catch (const std::exception& e) {
    std::cerr << "Closing the log failed: " << e.what() << std::endl;
  }
  if (TMsgClass* msg = TMsgClass::Singleton()) msg->OnNewMsg = nullptr;
  TMsgClass::ReleaseSingleton();
  FInstalled = false;
  fFile.reset();
}

void TLogSink::NewMsg(const void*, TMsgId aId, const std::string& aText) {
  const std::string line = FormatLogLine(FClock.Now(), aId, aText);
  if (fFile) AppendToFile(line);
  // The line is shown before any pending report, so a failure report follows the line whose write
  // failed.
  Show(line);
  ShowPendingReport();
}

void TLogSink::AppendToFile(const std::string& aLine) {
  try {
    fFile->AppendData(aLine + "\r\n");
    // Clearing the flag only on success means that a later failure, after a good write, is
    // reported again.
    FFileFailing = false;
  } catch (const std::exception& e) {
    ReportFileFailure(e);
  }
}

void TLogSink::ReportFileFailure(const std::exception& aError) {
  if (FFileFailing) return;
  FFileFailing = true;
  const std::string text = std::string("Log file write failed: ") + aError.what();
  std::cerr << text << std::endl;
  FsPendingReport = FormatLogLine(FClock.Now(), TMsgId(0).WithType(eError), text);
}

void TLogSink::ShowPendingReport() {
  // Kept while no view takes lines: a window not shown yet shows it when it is.
  if (FsPendingReport.empty() || !FView || !FView->WantsLines()) return;
  const std::string line = std::move(FsPendingReport);
  // A moved-from string is only valid, not surely empty; it is cleared before AddLine runs.
  FsPendingReport.clear();
  FView->AddLine(line);
}

void TLogSink::Show(const std::string& aLine) {
  if (FView && FView->WantsLines()) FView->AddLine(aLine);
}

}  // namespace kemu
