#pragma once
// The prompts answered from a script and recorded as text lines, for the
// tests and the headless driver. A question beyond the script is answered
// No / Cancel and recorded as unscripted, so that a caller can fail on it.
// Thread rule: the GUI thread.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "gui/Prompts.h"

namespace gui {

class TScriptedPrompts : public TPrompts {
public:
  bool Confirm(const std::string& Text) override;
  void Information(const std::string& Text) override { Record("information " + Text); }
  void Warning(const std::string& Text) override { Record("warning " + Text); }
  void Error(const std::string& Text) override { Record("error " + Text); }
  std::optional<std::string> Input(const std::string& Caption, const std::string& Prompt,
                                   const std::string& Default) override;
  std::optional<std::string> OpenFileName(const std::string& Caption, const std::string& Filter) override;
  std::optional<QColor> ChooseColor(const QColor& Initial) override;

  // The answers to Confirm, in order.
  std::deque<bool> Answers;
  // What is typed into input boxes and chosen in file dialogs, in order; an
  // empty optional is Cancel.
  std::deque<std::optional<std::string>> Texts;
  // The colours chosen, in order; an empty optional is Cancel.
  std::deque<std::optional<QColor>> Colours;
  // Every question and box, in order ("confirm …", "information …", …).
  std::vector<std::string> Log;
  // The questions that found no answer in the script.
  std::vector<std::string> Unscripted;
  // Called with each box's and question's line while it is up (before its
  // answer), for what happens meanwhile elsewhere.
  std::function<void(const std::string& Line)> WhileShown;

private:
  void Record(const std::string& Line);
  std::optional<std::string> NextText(const std::string& Line);
};

}  // namespace gui
