#pragma once
// Everything a form asks of a person, behind one interface: the Qt dialogs in
// the programs, a script in the tests and the headless driver, so that the
// forms' logic runs without a screen.
// Thread rule: the GUI thread.
#include <QColor>

#include <optional>
#include <string>

namespace gui {

class TPrompts {
public:
  virtual ~TPrompts() = default;
  // A confirmation box with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& Text) = 0;
  // Boxes with one OK button.
  virtual void Information(const std::string& Text) = 0;
  virtual void Warning(const std::string& Text) = 0;
  virtual void Error(const std::string& Text) = 0;
  // The input box: the text typed, or nothing for Cancel.
  virtual std::optional<std::string> Input(const std::string& Caption, const std::string& Prompt,
                                           const std::string& Default) = 0;
  // The open-file dialog; Filter in Qt's form ("Text File (*.txt)").
  virtual std::optional<std::string> OpenFileName(const std::string& Caption, const std::string& Filter) = 0;
  // The colour dialog, starting at Initial.
  virtual std::optional<QColor> ChooseColor(const QColor& Initial) = 0;
};

}  // namespace gui
