#pragma once
// The one task list of the user program without its grid: the query over
// the task table and its six lookups, rebuilt with the WHERE of the view
// that hosts it and sorted by the first four columns. It keeps the task
// editor on the list's current task, asks before leaving a changed task and
// saves through the editor, then puts the list in step with the save.
// Thread rule: the GUI thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/query/QXLQuery.h"
#include "gui/Prompts.h"
#include "gui/WaitCursor.h"
#include "gui/data/ColumnLayout.h"
#include "user/logic/DetailLogic.h"
#include "user/logic/OptionsLogic.h"
#include "user/logic/RecordDrag.h"

namespace kemu {

// In front of the cause when a save stored the task and the list that
// follows it could not be read.
inline constexpr const char* SavedListNotReadText = "The task was saved. The task list was not read. ";
// The status bar's text while the list shows no rows because it was not read.
inline constexpr const char* ListNotReadHint = "Task list not read";

// What the list's window and grid are told.
class TRecordListView {
public:
  virtual ~TRecordListView() = default;
  // The status bar's text changed.
  virtual void StatusHint() = 0;
  // The selection bar shown (a stored task) or hidden.
  virtual void ShowSelection(bool Shown) = 0;
  // A rebuild asked for inside a scroll event, to run once the event is
  // over; the list's own moves run it after them in any case.
  virtual void RebuildRequested() = 0;
};

class TRecordListLogic {
public:
  TRecordListLogic(const std::string& DbName, TDetailLogic& Detail, gui::TPrompts& Prompts, gui::TWaitCursor& Wait,
                   TRecordListView& View);
  ~TRecordListLogic();
  TRecordListLogic(const TRecordListLogic&) = delete;
  TRecordListLogic& operator=(const TRecordListLogic&) = delete;

  qxl::TQXLQuery& Query() { return FQuery; }
  TDetailLogic& Detail() { return FDetail; }
  // The user's AutoSave and ReloadOnActivate.
  void SetOptions(const TOptionsValues& Options) { FOptions = Options; }

  // Set by the view shown: its WHERE, its work list's refresh, its follow-up
  // of the editor's task (-1 for a new or no task).
  std::function<void(std::string& WhereClause)> OnBeforeUpdate;
  std::function<void()> OnAfterUpdate;
  std::function<void(std::int32_t TaskId)> OnGridSelectionChanged;

  // A list that cannot be read (another user holds the table) raises
  // EUserFailure, shows no row marked and the editor keeps its task; the
  // next read (a save, F5, a view, the activation) builds it again. A row's
  // task that cannot be loaded likewise, the list then back on the editor's
  // task, or on the row it left for a new task, with no row marked.
  void UpdateList();
  // F5, the filter's update and a column move: the changed task first, as a
  // view switch does.
  void Reload();
  // The list read again as a rebuild is (OnAfterUpdate follows), on the
  // editor's task. A list, or the task's load, whose refusal was told
  // already is tried once, without the wait, and the same refusal again is
  // only logged: coming back to the window, or a box's closing, never brings
  // up the box again.
  void RefreshOnActivate();
  void NewRecord(bool UseDefaults);
  std::int32_t LoadRecord();
  // The current row's task was refused (the editor kept the task it showed).
  bool LoadRefused() const { return FLoadRefused; }
  // The person gave the grid the focus (the window getting it back is not
  // entering): from a new task back to the grid's current one,
  // unless that row was just refused. ByClick: the click loads the row it
  // lands on, and ClickDone the current one only when the click left it so,
  // so that one click tries one load and asks one question (after No the
  // click moves without asking again; after a save that was refused it does
  // not move). A click tries a refused row again.
  void GridEnter(bool ByClick = false);
  // A press on the grid's rows, before the grid moves: when the grid had the
  // focus already, the click is entered here. False: the click's save was
  // refused, and the press is not to move the grid.
  bool GridPressed();
  void ClickDone();
  // The saved task's id. The list is read after the save; when it cannot be,
  // the EUserFailure says the task was saved.
  std::int32_t SaveRecord();
  void SaveChanges();
  // At close: the changed task saved as SaveChanges does, the list not read
  // (the window ends); a close kept off leaves it to the next refresh.
  void SaveChangesAtClose();
  // "Record n / m", "No records", or ListNotReadHint while a refused list shows none.
  std::string HintInfo();
  std::string GetWorkListText(std::int32_t TaskId);
  // Rows may be dragged out of the grid (the view shown decides).
  bool EnableDragging() const { return FEnableDragging; }
  void SetEnableDragging(bool Value) { FEnableDragging = Value; }
  // The current task as a drag out of the grid; nothing without one.
  std::optional<TRecordDrag> GridDrag();
  // Moves to the task; the editor follows through the scroll events.
  bool Locate(std::int32_t TaskId);
  // Steps by rows as the grid or the wheel does.
  void MoveBy(int Rows);
  // Runs a rebuild a scroll event asked for.
  void RunPendingRebuild();

  // The grid's columns by field name. A layout other than the ten known
  // fields, each once, is replaced by the defaults (false then: the captions
  // are to be assigned; a layout that was not empty is logged).
  const std::vector<std::string>& Columns() const { return FColumns; }
  bool SetColumns(const std::vector<std::string>& Fields);
  void SetDefaultColumns();
  // The columns with their titles and widths, as a view keeps them; a layout
  // taken keeps the titles already assigned (the captions of the file win).
  gui::TColumnLayout Layout() const;
  bool SetLayout(const gui::TColumnLayout& Layout);
  std::int32_t ColumnWidth(const std::string& Field) const;
  std::string ColumnTitle(const std::string& Field) const;
  void AssignColTitle(const std::string& Field, const std::string& Title) { FTitles[Field] = Title; }
  // The person moved a column: the sort follows. Resized: the width is kept.
  void ColumnMoved(const std::vector<std::string>& Fields);
  void ColumnResized(const std::string& Field, std::int32_t Width);

  // Print runs from the first row with the scroll events held; afterwards
  // the list stands again on the editor's task.
  void PrintReport(const std::function<void()>& Print);
  bool Printing() const { return FPrinting; }
  bool SelectionShown() const { return FSelectionShown; }

private:
  void BeforeScroll();
  void AfterScroll();
  // A list left closed by a refused read is opened again as it was built.
  void RefreshList();
  // Runs a read of the list; a failure the person can act on is raised as
  // an EUserFailure with Action in front of its cause, no row marked.
  void ReadList(const std::function<void()>& Read, const char* Action = "The task list was not read. ");
  // The activation's read: false when it was refused again after a told
  // refusal (logged only).
  bool ReadListOnActivate();
  // The activation's move to the editor's task: false when its load was
  // refused again in the words told already (logged only).
  bool LocateOnActivate(std::int32_t Id);
  // The grid's mark on the editor's task when the list stands on it, else none.
  void MarkEditorsRow();
  // After a failed load: the list back on the editor's task.
  void BackToShownTask();
  void ShowSelection(bool Shown);
  void StatusHint();

  TDetailLogic& FDetail;
  gui::TPrompts& FPrompts;
  gui::TWaitCursor& FWait;
  TRecordListView& FView;
  qxl::TQXLQuery FQuery;
  TOptionsValues FOptions;
  std::vector<std::string> FColumns;
  std::map<std::string, std::int32_t> FWidths;
  std::map<std::string, std::string> FTitles;
  bool FPrinting = false;
  bool FEnableDragging = false;
  bool FSelectionShown = false;
  bool FRebuildPending = false;
  // The list's query has its text (a first update ran).
  bool FBuilt = false;
  // The current row's load was refused; the next move tries again.
  bool FLoadRefused = false;
  // The words of the last refused load, told to the person; empty once a
  // load went through.
  std::string FLoadRefusalTold;
  // The grid got the focus by a click that is not over yet.
  bool FClickPending = false;
  // GridEnter ran for the click that is not over yet.
  bool FClickEntered = false;
  // That click's question was answered No: its move asks nothing more.
  bool FClickDeclined = false;
  // That click's save was refused (and told): it does not move.
  bool FClickRefused = false;
  // The last read of the list was refused, and the person was told.
  bool FListNotRead = false;
  // A new task saved while its list could not be read: until the list
  // places it, its next save is placed as a new task's is.
  std::int32_t FUnplacedNewTask = 0;
  // The task of the row a move leaves (0 outside a move).
  std::int32_t FRowLeft = 0;
  int FScrollDepth = 0;
};

}  // namespace kemu
