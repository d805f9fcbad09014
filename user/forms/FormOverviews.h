#pragma once
// The three views' forms in the left panel: each hosts the one task list in
// its plRecordList while it is shown. The own-tasks view adds the work list
// with its four buttons; the all-tasks view its filter panel.
// Thread rule: the GUI thread; every handler runs through the guard.
#include <QWidget>

#include "gui/ExceptionGuard.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/FormRecordList.h"
#include "user/forms/RecordDragRun.h"
#include "user/logic/OverviewLogic.h"

class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace kemu {

class TfrmOverview : public QWidget, public virtual TOverviewPanel {
  Q_OBJECT

public:
  // The unassigned tasks' view over the one list; it makes its logic.
  TfrmOverview(TRecordListLogic& ListLogic, TfrmRecordList& List, gui::TExceptionGuard& Guard, QWidget* Parent);
  ~TfrmOverview() override;
  // Takes the list into plRecordList and shows this view's tasks; false when
  // the layout was replaced by the defaults.
  bool Display();
  TOverviewLogic& Logic() { return FLogic; }
  QWidget* plRecordList() const { return FRecordList; }

  void BeforeDisplay() override;
  void AfterDisplay() override;

protected:
  // A view whose derived form makes its logic; only the reference is kept here.
  TfrmOverview(TOverviewLogic& Logic, TfrmRecordList& List, gui::TExceptionGuard& Guard, QWidget* Parent);

  std::unique_ptr<TOverviewLogic> FOwnedLogic;
  TOverviewLogic& FLogic;
  TfrmRecordList& FList;
  gui::TExceptionGuard& FGuard;
  QWidget* FRecordList;
};

class TfrmOverviewUser : public TfrmOverview, public TOwnTasksPanel {
  Q_OBJECT

public:
  TfrmOverviewUser(TRecordListLogic& ListLogic, TfrmRecordList& List, gui::TExceptionGuard& Guard, QWidget* Parent);
  TOwnTasksView& Own() { return FOwn; }
  void WorkListChanged() override { ShowWorkList(); }
  QLabel* plWorkListHeader() const { return FHeader; }
  QListWidget* lbWorkList() const { return FWorkList; }
  QToolButton* Button(int Index) const { return FButtons[static_cast<std::size_t>(Index)]; }
  TWorkList& WorkList() { return FOwn.WorkList(); }
  // A wheel step over the work list (Delta > 0: away from the person): the
  // selection steps and its task is shown.
  void WheelStep(int Delta);
  // How a drag out of the work list runs (a real drag by default).
  TExecDrag ExecDrag = DefaultExecDrag();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // The buttons' and the list's connections to the logic.
  void Wire();
  void ShowWorkList();
  // Drags: an item out of the list (dropped outside it where nobody takes
  // it, it goes); a task of the grid or an item of the list dropped on it.
  void StartDrag(QPoint PressAt);
  bool DragEvent(QEvent* Event);
  // The drop position under At: an item's index, the count below the last.
  int DropIndexAt(QPoint At) const;
  bool CursorOverList() const;
  TOwnTasksView FOwn;
  QLabel* FHeader;
  QListWidget* FWorkList;
  // The current item when the last press came: a click on it shows its task again.
  int FRowAtPress = -1;
  std::array<QToolButton*, 4> FButtons{};
};

class TfrmOverviewAll : public TfrmOverview, public TAllTasksPanel {
  Q_OBJECT

public:
  TfrmOverviewAll(TRecordListLogic& ListLogic, TfrmRecordList& List, gui::TExceptionGuard& Guard, QWidget* Parent);
  TAllTasksView& All() { return FAll; }
  TAllTasksFilter ReadFilter() override;
  void WriteSubject(const std::string& Subject) override;
  QLabel* Label(const std::string& Name) const;
  QComboBox* cboCondition() const { return FCondition; }
  TfmComboBox& fmCboClient() { return *FFrames[0]; }
  // The filter's frames: client, category, priority, responsible, state.
  const std::array<TfmComboBox*, 5>& LookupFrames() const { return FFrames; }
  QLineEdit* tbSubject() const { return FSubject; }

private:
  // The construction: the filter's fields and period (its update button
  // answered), the lookups read from the database, the connections.
  QToolButton* CreateFilter(QWidget& Filter);
  QToolButton* AddPeriod(QWidget& Filter, QGridLayout& Grid);
  QLabel* AddLabel(QWidget& Filter, const char* Name, const char* Text);
  void LoadLookups();
  void Wire(QToolButton& Update);
  void ConditionChanged();

  TAllTasksView FAll;

  QLineEdit* FSubject;
  std::array<TfmComboBox*, 5> FFrames{};  // client, category, priority, responsible, state
  QComboBox* FCondition;
  QDateTimeEdit *FFrom, *FTo;
  std::map<std::string, QLabel*> FLabels;
};

}  // namespace kemu
