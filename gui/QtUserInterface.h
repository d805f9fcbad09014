#pragma once
// The engine's questions, notices, password request and progress window as
// Qt dialogs. Both programs install it at start for their lifetime.
// Thread rule: the GUI thread, the one that runs the engine's components.
#include <QPointer>
#include <QWidget>

#include "engine/datasets/QXLUserInterface.h"
#include "gui/QtPrompts.h"

namespace gui {

class TQtUserInterface : public qxl::TQXLUserInterface {
public:
  explicit TQtUserInterface(QWidget* Parent = nullptr) : FParent(Parent), FPrompts(Parent) {}
  void SetParent(QWidget* Parent) {
    FParent = Parent;
    FPrompts.SetParent(Parent);
  }

  bool Confirm(const std::string& Text) override;
  void Inform(const std::string& Text) override;
  void Warn(const std::string& Text) override;
  bool AskPassword(const std::string& Text, std::string& Password) override;
  std::unique_ptr<qxl::TQXLProgressView> CreateProgressView() override;

private:
  QPointer<QWidget> FParent;
  TQtPrompts FPrompts;
};

// Installs an interface for its own lifetime and puts the previous one back.
class TUserInterfaceInstallation {
public:
  explicit TUserInterfaceInstallation(qxl::TQXLUserInterface& Interface)
      : FPrevious(qxl::SetUserInterface(&Interface)) {}
  ~TUserInterfaceInstallation() { qxl::SetUserInterface(FPrevious); }
  TUserInterfaceInstallation(const TUserInterfaceInstallation&) = delete;
  TUserInterfaceInstallation& operator=(const TUserInterfaceInstallation&) = delete;

private:
  qxl::TQXLUserInterface* FPrevious;
};

}  // namespace gui
