#pragma once
// Recorders for the manager's views and log: what a page showed and wrote,
// as text lines the tests compare.
#include <string>
#include <vector>

#include "Common/MsgClasses.h"
#include "manager/AboutLogic.h"
#include "manager/DebugWindow.h"

namespace manager::testing {

// The debug window, and the messages that reach it: the message singleton
// lives as long as the recorder and hands every message on as "<level> <text>".
class TRecordingLog : public TDebugWindow {
public:
  TRecordingLog() {
    kemu::TMsgClass& Msg = kemu::TMsgClass::CreateSingleton();
    Msg.Level = kemu::eDebug;
    Msg.OnNewMsg = [this](const void*, kemu::TMsgId Id, const std::string& Text) {
      static const char* const Names[] = {"none", "debug", "trace", "info", "hint", "warning", "error", "fatal"};
      Lines.push_back(std::string(Names[Id.TypeNo() & 7]) + " " + Text);
    };
  }
  ~TRecordingLog() override { kemu::TMsgClass::ReleaseSingleton(); }
  TRecordingLog(const TRecordingLog&) = delete;
  TRecordingLog& operator=(const TRecordingLog&) = delete;

  void Clear() override { Lines.clear(); }
  void Show() override { Shown = true; }
  std::vector<std::string> Lines;
  bool Shown = false;
};

class TRecordingAboutView : public TAboutView {
public:
  void SetDbVersion(const std::string& Text) override { Version = Text; }
  void SetUpdateVisible(bool Visible) override { UpdateVisible = Visible; }
  void SetCopyright(const std::string& Text) override { Copyright.push_back(Text); }
  void ProcessEvents() override { ++EventRuns; }
  void CloseProgram() override { ++Closes; }
  std::string Version = "-";
  int Closes = 0;
  bool UpdateVisible = false;
  std::vector<std::string> Copyright;
  int EventRuns = 0;
};

class TRecordingBatch : public TBatchView {
public:
  void SetCaption(const std::string& Text) override { Lines.push_back("caption " + Text); }
  void Display(const std::string& Text, int TimeoutMs) override {
    Lines.push_back("display " + Text + " " + std::to_string(TimeoutMs));
  }
  void Progress(const std::string& Text) override { Lines.push_back(Text); }
  void Clear() override { Lines.push_back("clear"); }
  std::vector<std::string> Lines;
};

}  // namespace manager::testing
