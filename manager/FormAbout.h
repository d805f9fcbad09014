#pragma once
// TfrmAbout of the manager, the "About" page: the product texts, the
// database version and the buttons of the three maintenance operations,
// over TAboutLogic.
// Thread rule: the GUI thread; the buttons run through the guard.
#include <QWidget>

#include <memory>

#include "manager/AboutLogic.h"

class QLabel;
class QPushButton;

namespace gui {
class TExceptionGuard;
}

namespace manager {

class TfrmAbout : public QWidget, public TAboutView {
  Q_OBJECT

public:
  TfrmAbout(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, TDebugWindow& DebugWindow,
            TBatchView& Batch, QWidget* Parent = nullptr);
  ~TfrmAbout() override;

  void SetDbVersion(const std::string& Text) override;
  void SetUpdateVisible(bool Visible) override;
  void SetCopyright(const std::string& Text) override;
  void ProcessEvents() override;
  void CloseProgram() override;

  TAboutLogic& Logic() { return *FLogic; }
  QLabel* lblDbVersion() const { return FlblDbVersion; }
  QLabel* lblCopyright() const { return FlblCopyright; }
  QPushButton* btRepair() const { return FbtRepair; }
  QPushButton* btImportClients() const { return FbtImportClients; }
  QPushButton* btUpdateDbStructure() const { return FbtUpdateDbStructure; }

private:
  QPushButton* AddButton(const char* Caption, const char* Hint);

  QLabel* FlblAppName;
  QLabel* FlblAppFullNameAndVersion;
  QLabel* FlblCopyright;
  QLabel* FlblDbVersion;
  QPushButton* FbtRepair = nullptr;
  QPushButton* FbtImportClients = nullptr;
  QPushButton* FbtUpdateDbStructure = nullptr;
  std::unique_ptr<TAboutLogic> FLogic;
};

}  // namespace manager
