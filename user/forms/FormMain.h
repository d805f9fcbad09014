#pragma once
// The user program's main window: the left panel with the three view
// buttons, the report button and the views; the splitter; the right panel
// with the tool bar and the task editor; the status bar with the hint or the
// list's position. It binds the main window's logic to its widgets, the
// boxes and the registry; every entry from Qt runs through its guard.
// Thread rule: the GUI thread.
#include <QMainWindow>

#include <functional>
#include <memory>

#include "engine/datasets/components/QXLDatabase.h"
#include "gui/ExceptionGuard.h"
#include "gui/Prompts.h"
#include "gui/QtWaitCursor.h"
#include "user/forms/FormDetail.h"
#include "user/forms/FormOverviews.h"
#include "user/forms/FormRecordList.h"
#include "user/logic/MainLogic.h"

class QAction;
class QPrinter;

namespace gui {
class TPrintTarget;
}
class QActionGroup;
class QSplitter;
class QToolBar;
class QToolButton;
class QStackedWidget;

namespace kemu {

class TfrmMain : public QMainWindow, public TMainView, public TRecordListView {
  Q_OBJECT

public:
  // Db is open; the window is shown by the caller, StartUp queued after.
  TfrmMain(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  // The second start: false when the program is to end.
  bool StartUp();
  TMainLogic& Logic() { return *FMain; }
  gui::TExceptionGuard& Guard() { return FGuard; }
  TfrmDetail& Detail() { return *FDetail; }
  TfrmRecordList& RecordList() { return *FList; }
  TfrmOverviewUser& OverviewUser() { return *FOvUser; }
  TfrmOverviewAll& OverviewAll() { return *FOvAll; }
  QAction* Action(const char* Name) const;
  QWidget* plLeft() const { return FLeft; }
  // The login box; replaced by the tests.
  std::function<std::optional<TLoginAnswer>()> Login;
  // Run once a new client is stored, before its lists are read (for the tests).
  std::function<void()> OnClientStored;

  void AssignCaptions(const std::map<int, std::string>& Texts) override;
  // The shown task's sheet, and the shown view's list, on these printers.
  void PrintTask(gui::TPrintTarget& Target);
  void PrintReport(QPrinter& Printer);
  void StatusBarHint();
  // A view's button in the left tool bar.
  QWidget* ViewButton(const char* ActionName) const;

  // What the logic tells the window.
  std::optional<TLoginAnswer> AskLogin() override;
  void ViewShown(TViewKind Kind) override;
  void CollectClose(TUserChoices& Choices) override;
  void SaveWindow() override;
  void CloseWindow() override { close(); }
  void ShowReadOnly(const std::string& Text) override;
  void ClientStored() override {
    if (OnClientStored) OnClientStored();
  }
  void StatusHint() override { StatusBarHint(); }
  void ShowSelection(bool Shown) override;
  void RebuildRequested() override;

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  QAction* AddAction(const char* Name, const QString& Caption, const QString& Hint, const QKeySequence& Key,
                     std::function<void()> Handler);
  void CreateLeft();
  void CreateRight();
  // The tool bar's button that opens the options menu.
  QToolButton* CreateOptionsButton(QToolBar& Bar);
  void ShowView(TViewKind Kind);
  std::optional<TLoginAnswer> LoginBox();
  void Options();
  void EditAction(const char* Slot);
  // A view's caption set: its button is as wide as the caption and 60 pixels.
  void SetViewCaption(const char* ActionName, const QString& Caption);

  gui::TPrompts& FPrompts;
  gui::TQtWaitCursor FWait;
  gui::TExceptionGuard FGuard;
  qxl::TQXLDatabase& FDb;
  QWidget* FLeft = nullptr;
  QToolBar* FLeftBar = nullptr;
  QSplitter* FSplit = nullptr;
  QStackedWidget* FViews = nullptr;
  QActionGroup* FViewGroup = nullptr;
  TfrmDetail* FDetail = nullptr;
  std::unique_ptr<TRecordListLogic> FListLogic;
  TfrmRecordList* FList = nullptr;
  TfrmOverviewUser* FOvUser = nullptr;
  TfrmOverview* FOvNew = nullptr;
  TfrmOverviewAll* FOvAll = nullptr;
  TUserSettingChoices FChoicesStore;
  std::unique_ptr<TMainLogic> FMain;
  std::map<std::string, QAction*> FActions;
};

}  // namespace kemu
