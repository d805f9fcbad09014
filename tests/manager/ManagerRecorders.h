#pragma once
// Recorders for the manager's views and log: what a page showed and wrote,
// as text lines the tests compare.
#include <string>
#include <vector>

#include "manager/AboutLogic.h"
#include "manager/ManagerMsg.h"

namespace manager::testing {

class TRecordingLog : public TManagerLog {
public:
  void Trace(const std::string& Text) override { Lines.push_back("trace " + Text); }
  void Info(const std::string& Text) override { Lines.push_back("info " + Text); }
  void Error(const std::string& Text) override { Lines.push_back("error " + Text); }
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
  std::string Version = "-";
  bool UpdateVisible = false;
  std::vector<std::string> Copyright;
  int EventRuns = 0;
};

class TRecordingBatch : public TBatchView {
public:
  void SetCaption(const std::string& Text) override { Lines.push_back("caption " + Text); }
  void Display(const std::string& Text, int TimeoutMs) override
  {
    Lines.push_back("display " + Text + " " + std::to_string(TimeoutMs));
  }
  void Progress(const std::string& Text) override { Lines.push_back(Text); }
  void Clear() override { Lines.push_back("clear"); }
  std::vector<std::string> Lines;
};

}  // namespace manager::testing
