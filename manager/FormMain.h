#pragma once
// TfrmMain of the manager: the database "Db", the tab bar with its seven
// pages over one area (the page forms, or the shared grid with its
// navigator), the status bar with the hint, and the progress and debug
// windows. Construction opens the database; a failure is shown and the
// program ends at the first activation.
// Thread rule: the GUI thread; every Qt entry runs through the guard, whose
// handler shows the standard box.
#include <QMainWindow>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ExceptionGuard.h"

class QLabel;
class QTabBar;

namespace gui {
class TPrompts;
class TfrmLogging;
}  // namespace gui

namespace manager {

class TfrmAbout;
class TfrmCategory;
class TfrmDbBatch;
class TfrmUserList;
class TGridPanel;
class TLoggingWindow;
class TMainLogic;

class TfrmMain : public QMainWindow {
  Q_OBJECT

public:
  // Arguments without the program's name; ProgramDir holds KEMU.qxl when
  // no argument names an existing file.
  TfrmMain(gui::TPrompts& Prompts, const std::vector<std::string>& Arguments, const std::string& ProgramDir);
  ~TfrmMain() override;

  bool Connected() const { return FDb.Connected(); }
  // The first activation; later calls do nothing. Ends the event loop when
  // the database is not open.
  void FormActivate();
  void TabControlChange();
  // The close check: a changed template saved, the settings written.
  void FormCloseQuery();

  gui::TExceptionGuard& Guard() { return FGuard; }
  QTabBar* TabControl() const { return FTabControl; }
  QWidget* plTabForm() const { return FplTabForm; }
  // The status bar's one text panel.
  QLabel* StatusText() const { return FStatusText; }
  TGridPanel* GridPanel() const { return FGridPanel; }
  TfrmAbout* About() const { return FfrmAbout; }
  TfrmCategory* Category() const { return FfrmCategory; }
  TfrmUserList* UserList() const { return FfrmUserList; }
  TfrmDbBatch* DbBatch() const { return FBatch.get(); }
  gui::TfrmLogging* Logging() const { return FLogging.get(); }
  qxl::TQXLDatabase& Db() { return FDb; }
  qxl::TQXLTable& Table() { return FQxlTable; }
  qxl::TQXLQuery& Query() { return FQxlQuery; }

protected:
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void OpenDatabase(const std::vector<std::string>& Arguments, const std::string& ProgramDir);
  void CreatePages();
  void DropPages();
  // The current tab's page, its dataset opened.
  void SetUpPage();
  // SetUpPage; when it fails, the page shows empty before the failure goes on.
  void SetUpPageOrEmpty();
  // The current tab's page without rows: its form, or the grid unbound.
  void ShowEmptyPage();
  void StatusBarHint(const QString& Hint);
  void ShowPage(QWidget* Page);
  // After the error box: a grid's refused text back in its cell's editor.
  void ErrorShown();
  // The grid of the page set up for Tab, nullptr for none.
  TGridPanel* PanelOfPage(std::int32_t Tab) const;
  // Posts what the page set up last holds unposted; nothing when it went
  // through, else the refusal, not told yet, the page kept with the typed
  // value.
  std::exception_ptr PostShownPage();
  // The box of the standard handler: the error, in the program's words
  // where the file needs repair, then Then where given.
  void ShowError(std::exception_ptr Error, const std::string& Then = {});

  gui::TPrompts& FPrompts;
  gui::TExceptionGuard FGuard;
  bool FbInitialized = false;
  // The tab whose page is set up; -1 before the first.
  std::int32_t FShownTab = -1;
  qxl::TQXLDatabase FDb;
  qxl::TQXLTable FQxlTable;
  qxl::TQXLQuery FQxlQuery;
  std::unique_ptr<TMainLogic> FLogic;
  QTabBar* FTabControl;
  QLabel* FStatusText;
  QWidget* FplTabForm;
  TGridPanel* FGridPanel;
  std::unique_ptr<TfrmDbBatch> FBatch;
  std::unique_ptr<gui::TfrmLogging> FLogging;
  std::unique_ptr<TLoggingWindow> FLoggingWindow;
  TfrmAbout* FfrmAbout = nullptr;
  TfrmCategory* FfrmCategory = nullptr;
  TfrmUserList* FfrmUserList = nullptr;
};

}  // namespace manager
