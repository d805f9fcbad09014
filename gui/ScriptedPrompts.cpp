/*
 * Answers each prompt by popping the front of its scripted queue and logs one line per prompt; an
 * empty queue records the line as unscripted and answers No or Cancel.
 */
#include "gui/ScriptedPrompts.h"

namespace gui {

void TScriptedPrompts::Record(const std::string& Line) {
  Log.push_back(Line);
  if (WhileShown) WhileShown(Line);
}

bool TScriptedPrompts::Confirm(const std::string& Text) {
  Record("confirm " + Text);
  if (Answers.empty()) {
    // Log.back() is the line Record has just added.
    Unscripted.push_back(Log.back());
    return false;
  }
  bool yes = Answers.front();
  Answers.pop_front();
  return yes;
}

// Unlike Record, NextText and ChooseColor never call WhileShown, so input, file and colour prompts
// are logged but not announced.
std::optional<std::string> TScriptedPrompts::NextText(const std::string& Line) {
  Log.push_back(Line);
  if (Texts.empty()) {
    Unscripted.push_back(Line);
    return std::nullopt;
  }
  std::optional<std::string> text = Texts.front();
  Texts.pop_front();
  return text;
}

std::optional<std::string> TScriptedPrompts::Input(const std::string& Caption, const std::string& Prompt,
                                                   const std::string&) {
  return NextText("input " + Caption + ": " + Prompt);
}

std::optional<std::string> TScriptedPrompts::OpenFileName(const std::string& Caption, const std::string&) {
  return NextText("open " + Caption);
}

std::optional<QColor> TScriptedPrompts::ChooseColor(const QColor&) {
  Log.push_back("colour");
  if (Colours.empty()) {
    Unscripted.push_back("colour");
    return std::nullopt;
  }
  std::optional<QColor> colour = Colours.front();
  Colours.pop_front();
  return colour;
}

}  // namespace gui
