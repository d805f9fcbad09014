#pragma once
// The forms as the logic's tests see them: the main window writes each step
// it is told of into a list, the list's window and the views' panels have
// nothing to redraw and the all-tasks filter is empty.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "user/logic/MainLogic.h"
#include "user/logic/OverviewLogic.h"
#include "user/logic/RecordListLogic.h"

namespace kemu::testing {

struct TListViewDouble : TRecordListView {
  void StatusHint() override {}
  void ShowSelection(bool) override {}
  void RebuildRequested() override {}
};

struct TPanelsDouble : TOwnTasksPanel, TAllTasksPanel {
  void BeforeDisplay() override { GridShown = false; }
  void AfterDisplay() override { GridShown = true; }
  void WorkListChanged() override {}
  TAllTasksFilter ReadFilter() override { return {}; }
  void WriteSubject(const std::string&) override {}
  // The list's grid is in a panel and shown.
  bool GridShown = false;
};

// The main window: the login answers Answer; the steps go to Steps when given.
struct TMainViewDouble : TMainView {
  TMainViewDouble(std::optional<TLoginAnswer> Answer, std::vector<std::string>* Steps = nullptr)
      : Answer(std::move(Answer)), Steps(Steps) {}
  std::optional<TLoginAnswer> AskLogin() override {
    Step("login");
    return Answer;
  }
  void AssignCaptions(const std::map<int, std::string>&) override {}
  void ViewShown(TViewKind View) override { Checked = View; }
  void CollectClose(TUserChoices&) override { Step("word wrap"); }
  void SaveWindow() override { Step("window"); }
  void CloseWindow() override { Step("close window"); }
  void ShowReadOnly(const std::string& Text) override { Step("read-only " + Text); }
  void Step(const std::string& Name) {
    if (Steps) Steps->push_back(Name);
  }
  std::optional<TLoginAnswer> Answer;
  std::vector<std::string>* Steps;
  std::optional<TViewKind> Checked;
};

// The settings record: loads and saves are steps only.
struct TChoicesDouble : TChoicesStore {
  explicit TChoicesDouble(std::vector<std::string>& Steps) : Steps(Steps) {}
  void Load(const TLoginAnswer&, TUserChoices&) override { Steps.push_back("load settings"); }
  void Save(const TUserChoices&) override { Steps.push_back("save settings"); }
  std::vector<std::string>& Steps;
};

}  // namespace kemu::testing
