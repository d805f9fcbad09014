#pragma once
// The task editor without its widgets: the task shown (subject, five lookup
// choices, dates, description), and its new, load, save and delete against
// the TaskList and Memos tables. A save of a stored task is guarded by the
// task's UpdateCounter: the update names the counter it read, so another
// user's change or delete in between is refused, never overwritten.
// Thread rule: the GUI thread.
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "engine/sql/query/QXLQuery.h"
#include "gui/Prompts.h"
#include "gui/WaitCursor.h"
#include "gui/memo/MemoView.h"
#include "platform/DateTime.h"
#include "user/logic/LookupView.h"
#include "user/sql/TaskSql.h"

namespace kemu {

// The parts the editor works with; the caller owns them.
// Faults are reported through TMsg and raised as EMsg.
struct TDetailParts {
  TLookupView& Client;
  TLookupView& Category;
  TLookupView& Priority;
  TLookupView& Responsible;
  TLookupView& State;
  gui::TMemoView& Description;
  gui::TPrompts& Prompts;
  gui::TWaitCursor& Wait;
};

// The user's defaults for new tasks.
struct TDetailDefaults {
  bool LastSavedClient = false;
  std::int32_t CategoryItemId = -1, PriorityItemId = -1, ResponsibleItemId = -1, StateItemId = -1;
};

// What the editor's read-only boxes and pickers show.
struct TDetailFields {
  std::string Subject;
  std::string IdText = "-", AuthorText = "-", FinishedText = "-";
  platform::TDateTime Registered = 0, TargetDate = 0;
  bool TargetDateSet = false;
};

// What the task editor's form is told.
class TDetailView {
public:
  virtual ~TDetailView() = default;
  // The task shown changed under the form (new, loaded, saved, finished).
  virtual void ViewChanged() = 0;
  // A new task is shown by a DataNew: the person types its subject next.
  virtual void NewTaskShown() = 0;
  // Runs between a stored task's counter check and its update; the headless
  // driver stops there at a gate so that two saves meet in between.
  virtual void CounterChecked() = 0;
  // A task was shown without its description, which is missing: Text says
  // so, once the window shows that task (a load may run in the middle of the
  // start or of a view's change, before the window is painted). Told once
  // in a session: a file that lost its descriptions would cost a box and a
  // keystroke for every task the person steps over; the notice says it of
  // each task after the first.
  virtual void DescriptionMissing(const std::string& Text) = 0;
  // What the description's editor shows in place of the text while the task
  // shown has none, not modal; "" when it has one (or is new).
  virtual void DescriptionNotice(const std::string& Text) = 0;
};

inline constexpr const char* NothingShownText =
    "No task is shown, since the task could not be read: choose a task or make a new one before saving.";
// The words of a lookup field in a refused save, in the order of the frames.
inline constexpr std::array<const char*, 5> LookupFieldNames = {"client", "category", "priority", "responsible person",
                                                                "state"};
// Where KEMU Manager offers a row of each lookup for new tasks, in the order
// of LookupFieldNames: a new task without one can be stored once it does.
inline constexpr std::array<const char*, 5> LookupOfferedBy = {
    "The Clients page of KEMU Manager offers one: a row whose Extension is 1",
    "The Categories page of KEMU Manager offers one: a row whose Extension is above 0",
    "The Priorities page of KEMU Manager offers one: a row whose Extension is above 0",
    "The Users page of KEMU Manager offers one: a user whose Extension is above 0",
    "The States page of KEMU Manager offers one: a row whose Extension is above 0"};
// A save or delete that met a damaged page of the file: nothing was stored,
// and what the person typed stays to be copied before the program is closed
// for the repair (whose program the advice names after these words).
inline constexpr const char* NotSavedDamagedText =
    "The task was not saved: the database file is damaged. The subject and the description you typed stay in the "
    "window: copy them before KEMU is closed. ";
inline constexpr const char* NotDeletedDamagedText = "The task was not deleted: the database file is damaged. ";
// What the person is told of a task shown whose description is missing,
// naming it by its number and subject.
std::string MissingDescriptionText(const std::string& IdText, const std::string& Subject);

class TSaveTransaction;

class TDetailLogic {
public:
  static constexpr std::size_t SubjectMaxLength = 70;

  TDetailLogic(const std::string& DatabaseName, TDetailParts Parts, TDetailView& Form);

  void SetAuthor(std::int32_t Id, const std::string& Name);
  void SetDefaults(const TDetailDefaults& Defaults) { FDefaults = Defaults; }
  // A file open read-only: save and delete are refused with ReadOnlyFileText.
  void SetReadOnly(bool ReadOnly) { FReadOnly = ReadOnly; }
  bool ReadOnly() const { return FReadOnly; }

  // An empty new task; a lookup list not read is read first, and one still
  // refused leaves its field empty for the save to name.
  void DataNew(bool UseDefaults);
  // False when the task is gone (deleted by another user): the person has
  // been told and a new task is shown. The task is read whole before any of
  // it is shown: a failure the person can act on raises EUserFailure and the
  // editor keeps what it showed, its edits, flags and counter; before any
  // task was shown the editor stays empty and refuses a save. Any other
  // failure raises EMsg.
  bool DataLoad(std::int32_t TaskId);
  // The shown stored task read again, its description too, and its edits
  // dropped; fails as DataLoad does.
  bool DataReload();
  // A save is whole: the task row, its description and for a new task its
  // Memos row, or nothing. A lookup the save would write whose list was not
  // read is read first; a field that then has no row to store refuses the
  // save (EUserFailure naming the field) with nothing written. A failure the person can act on raises
  // EUserFailure, and the editor keeps the task, its flags and the counter
  // the file holds; so does a damaged page of the file (NotSavedDamagedText
  // and the repair's advice); any other raises EMsg.
  std::int32_t DataSave();
  // Deletes the task and its description whole, or nothing; refuses as a
  // save does (NotDeletedDamagedText for a damaged page).
  bool DataDelete();
  bool DataModified() const;

  // The category and state frames' change events (a person's choice).
  void CategoryChanged();
  void StateChanged();

  // The person's edits of the fields; each marks the task modified.
  void SetSubject(const std::string& Subject);
  void SetRegistered(platform::TDateTime Value);
  void SetTargetDate(platform::TDateTime Value, bool Set);

  // A task is shown, loaded or new. Until then (the first load was refused)
  // the editor takes no typing: there is no task it could be stored with.
  bool TaskShown() const { return !FNothingShown; }
  const TDetailFields& View() const { return FView; }
  std::int32_t TaskListId() const { return FTaskListId; }
  std::int32_t MemoId() const { return FMemoId; }
  std::int32_t UpdateCounter() const { return FUpdateCounter; }

private:
  // A task row as read, before it is shown.
  struct TTaskRow {
    TDetailFields Fields;
    std::array<std::int32_t, 5> LookupIds{};  // in the order of Frames()
    std::int32_t UpdateCounter = 0, MemoId = 0;
    platform::TDateTime Finished = 0;
  };
  bool LoadTask(std::int32_t TaskId, bool Fresh);
  // Nothing when the task, or its author, is gone.
  std::optional<TTaskRow> ReadRow(std::int32_t TaskId);
  // The row's description into the editor; false when its row is gone
  // (the editor is then empty and Row's memo id 0).
  bool LoadDescription(std::int32_t TaskId, TTaskRow& Row);
  void ShowRow(std::int32_t TaskId, const TTaskRow& Row, bool DescriptionLost);
  // Raises EUserFailure with nothing shown, for a file open read-only or a
  // subject the code page cannot hold.
  void RefuseUnstorable() const;
  // The lists not read, read again; a refusal stays with its frame (the
  // save says it), as a new task is shown all the same.
  void ReadMissingLists();
  // Raises EUserFailure naming the first field the save would write that
  // has no row of its lookup to store.
  void RefuseMissingLookups();
  // The frame's list read again, or EUserFailure naming Field.
  void ReadListForSave(TLookupView& Frame, const char* Field);
  // False on a failure (kept in FSaveFailure); the transaction taken back.
  bool DataInsert();
  // Raises the refusals of a task changed or deleted meanwhile.
  bool DataUpdate();
  // The stored description the save or delete will replace, read whole
  // first: a damaged page of it is met before any byte of the file is
  // written (a record lock's bookkeeping included).
  void ReadStoredDescription();
  std::int64_t WriteUpdate(std::int32_t Expected, std::int32_t OldMemoId);
  void SaveFailed(TSaveTransaction& Transaction, const char* What, bool Typed);
  // The refusal's text when the task was changed or deleted meanwhile.
  std::optional<std::string> CheckCounter();
  // The same after a failed update; nothing when the check fails too.
  std::optional<std::string> RecheckCounter();
  [[noreturn]] void RefuseUpdate();
  void SaveDescription();
  bool DescriptionToStore() const;
  TTaskValues Values() const;
  TTaskChanges LookupChanges() const;
  std::array<TLookupView*, 5> Frames() const;
  void ClearModified();
  void ShowFinished(platform::TDateTime Finished);

  TDetailParts FParts;
  TDetailView& FForm;
  qxl::TQXLQuery FQuery;
  TDetailDefaults FDefaults;
  TDetailFields FView;
  std::int32_t FAuthorId = 0, FTaskListId = 0, FMemoId = 0, FLastClientId = 0, FUpdateCounter = 0;
  platform::TDateTime FFinished = 0;
  bool FDataModified = false;
  bool FReadOnly = false;
  // No task was shown yet, and the one to be shown could not be read.
  bool FNothingShown = true;
  // The task's description row is gone: the next save makes a new one.
  bool FDescriptionLost = false;
  // The box on a missing description came in this session.
  bool FMissingBoxShown = false;
  std::exception_ptr FSaveFailure;
  // The ids a new task's frames were reset to: a list read later shows them.
  std::array<std::int32_t, 5> FResetIds{-1, -1, -1, -1, -1};
  // An unedited category template is shown; it is stored as it is seen.
  bool FTemplateShown = false;
};

}  // namespace kemu
