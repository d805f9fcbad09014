#pragma once
// The message library's one sink: turns every message that passes the level
// filter into a time-stamped log line, appends it to the log file when
// logging to a file is on, and hands it to the debug output window's view.
// A failing log file never raises out of a report: the line still reaches
// the view, the failure is reported once (stderr and one view line) and the
// file is tried again with the next line.
// Thread rule: GUI thread only, as the message library.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "Common/LocalClock.h"
#include "Common/LogFile.h"
#include "Common/MsgTypes.h"

namespace kemu {

// Lines the window keeps before the next one is added (so at most one more).
inline constexpr int LogViewMaxLines = 800;

// "dd.mm.yyyy hh:nn:ss.zzz <prefix><text>": CR LF in the text becomes "||";
// the prefix by level is "Debug: ", "Trace: ", "Info:  ", "Hint:  ",
// "Warn:  ", "Error: " or "Fatal: ", and any other level gives
// "[<level>] <text>".
std::string FormatLogLine(platform::TDateTime aNow, TMsgId aId, const std::string& aText);

// What the sink shows its lines on: the debug output window.
class TLogView {
public:
  virtual ~TLogView() = default;
  // True while lines are to be shown: the window is visible or LogHidden.
  virtual bool WantsLines() const = 0;
  virtual void AddLine(const std::string& aLine) = 0;
};

// The view given at construction must outlive the time between Init and
// Close.
class TLogSink {
public:
  explicit TLogSink(TLogView* aView = nullptr, TLocalClock& aClock = SystemLocalClock());
  // Close().
  ~TLogSink();
  TLogSink(const TLogSink&) = delete;
  TLogSink& operator=(const TLogSink&) = delete;

  // Makes the log file KEMU<aLogExtension> in the log folder when
  // aLogExtension is not empty (512000 bytes, closed between lines), creates
  // the message singleton, installs this sink and sets the level from
  // aLogLevel. A log file that cannot be made is reported as a failing write.
  void Init(std::int32_t aLogLevel, const std::string& aLogExtension);
  // Init with a log file of the given name instead of the log folder's.
  void InitWithFile(std::int32_t aLogLevel, const std::string& aFileName);
  // Once after Init: logs "Application Closed" at Info, removes the sink,
  // releases the singleton and frees the log file. Never raises.
  void Close();

  // The OnNewMsg handler.
  void NewMsg(const void* aSender, TMsgId aId, const std::string& aText);

  TLogFile* LogFile() { return fFile.get(); }
  // Shows the line of a log file failure that no view took yet; the view
  // calls it when it starts to take lines (the window is shown).
  void ShowPendingReport();

private:
  void Install(std::int32_t aLogLevel);
  void OpenLogFile(const std::string& aFileName, bool aMakeFolder);
  void AppendToFile(const std::string& aLine);
  // Writes the failure to stderr and keeps its line for the view, which shows
  // it after the line whose write failed.
  void ReportFileFailure(const std::exception& aError);
  void Show(const std::string& aLine);

  TLogView* FView;
  TLocalClock& FClock;
  std::unique_ptr<TLogFile> fFile;
  bool FInstalled = false;
  // Set by a failure, cleared by the next successful write: a failure is
  // reported once, not at every line.
  bool FFileFailing = false;
  std::string FsPendingReport;
};

}  // namespace kemu
