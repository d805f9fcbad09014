#pragma once
// TfrmLogging, the debug output window of both programs: a plain window
// "Debug Output" with a memo, and the owner of the message library's sink.
// Its Init creates the message singleton and installs the sink; its
// destruction logs "Application Closed", removes the sink and releases the
// singleton. The memo is filled only while the window is visible or LogHidden
// is set, and keeps at most 801 lines.
// Thread rule: GUI thread only.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/LocalClock.h"
#include "Common/LogSink.h"

class QPlainTextEdit;

namespace gui {

class TfrmLogging : public QWidget, public kemu::TLogView {
  Q_OBJECT

public:
  explicit TfrmLogging(QWidget* aParent = nullptr, kemu::TLocalClock& aClock = kemu::SystemLocalClock());
  ~TfrmLogging() override;

  // A non-empty aLogExtension logs to KEMU<aLogExtension> in the log folder;
  // a log level above 999 shows the window at the screen's top left corner.
  void Init(std::int32_t aLogLevel, const std::string& aLogExtension);
  // Empties the memo.
  void Clear();

  bool LogHidden() const { return FbLogHidden; }
  void SetLogHidden(bool aValue) { FbLogHidden = aValue; }

  QPlainTextEdit* Memo() const { return Memo1; }
  kemu::TLogSink& Sink() { return *FSink; }

  bool WantsLines() const override;
  void AddLine(const std::string& aLine) override;

protected:
  // A log file failure reported before the window was shown comes now.
  void showEvent(QShowEvent* aEvent) override;

private:
  QPlainTextEdit* Memo1;
  std::unique_ptr<kemu::TLogSink> FSink;
  bool FbLogHidden = false;
};

}  // namespace gui
