#include "user/logic/RecordListLogic.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "Common/MsgUtils.h"
#include "engine/core/QXLLockWait.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/base/Field.h"
#include "platform/Format.h"
#include "user/logic/UserFailure.h"
#include "user/sql/QueryText.h"
#include "user/sql/TaskListSql.h"
#include "user/texts/UserMsgIds.h"
#include "user/texts/WorkListText.h"

namespace kemu {

namespace {

std::optional<std::string> TextOf(const Variant& Value) {
  if (const auto* Text = std::get_if<std::string>(&Value.Value())) return *Text;
  return std::nullopt;
}

constexpr std::int32_t DefaultColumnWidth = 70;

// A stored width the grid can show: one that is not is the default.
std::int32_t UsableWidth(std::int32_t Width) {
  constexpr std::int32_t MaxColumnWidth = 4096;
  return Width > 0 && Width <= MaxColumnWidth ? Width : DefaultColumnWidth;
}

}  // namespace

TRecordListLogic::TRecordListLogic(const std::string& DbName, TDetailLogic& Detail, gui::TPrompts& Prompts,
                                   gui::TWaitCursor& Wait, TRecordListView& View)
    : FDetail(Detail), FPrompts(Prompts), FWait(Wait), FView(View) {
  FQuery.SetDatabaseName(DbName);
  FQuery.BeforeScroll = [this](qxl::TDataSet&) { BeforeScroll(); };
  FQuery.AfterScroll = [this](qxl::TDataSet&) { AfterScroll(); };
  SetDefaultColumns();
}

TRecordListLogic::~TRecordListLogic() {
  FQuery.BeforeScroll = nullptr;
  FQuery.AfterScroll = nullptr;
  FQuery.Close();
}

void TRecordListLogic::UpdateList() {
  FWait.Show();
  const qxl::TQXLScopeExit Restore([this]() noexcept { FWait.Restore(); });
  FRebuildPending = false;
  std::string Where;
  if (OnBeforeUpdate) OnBeforeUpdate(Where);
  FQuery.Close();
  SetQueryLines(FQuery, TaskListSql(Where, FColumns));
  FQuery.SetRequestLive(true);
  FBuilt = true;
  FLoadRefused = false;
  ReadList([this] { FQuery.Open(); });
  // Opening moves to the first row without a scroll event: the editor is
  // put on it here.
  try {
    if (FQuery.IsEmpty())
      NewRecord(false);
    else
      AfterScroll();
  } catch (const EUserFailure&) {
    // The list was read though its first task was not loaded: the view's
    // work list follows it all the same.
    if (OnAfterUpdate) OnAfterUpdate();
    throw;
  }
  if (OnAfterUpdate) OnAfterUpdate();
}

void TRecordListLogic::Reload() {
  SaveChanges();
  UpdateList();
}

void TRecordListLogic::RefreshOnActivate() {
  if (!FBuilt || FDetail.DataModified() || !FOptions.ReloadOnActivate) return;
  FWait.Show();
  const qxl::TQXLScopeExit Restore([this]() noexcept { FWait.Restore(); });
  const std::int32_t Id = FDetail.TaskListId();
  if (!ReadListOnActivate()) return;
  // The work list is read with the list, as after a rebuild; the editor's
  // task is found again after it.
  if (OnAfterUpdate) OnAfterUpdate();
  if (Id != 0 && LocateOnActivate(Id) && Id == FUnplacedNewTask) FUnplacedNewTask = 0;
  MarkEditorsRow();
}

bool TRecordListLogic::LocateOnActivate(std::int32_t Id) {
  if (FLoadRefusalTold.empty()) return Locate(Id);
  // The person knows the task was not loaded: one try, without the wait.
  const std::string Told = FLoadRefusalTold;
  const qxl::TQXLLockWaitLimit OneTry(1);
  try {
    return Locate(Id);
  } catch (const EUserFailure& Failure) {
    if (Failure.Message != Told) throw;
    TMsg::Warning(std::string("Task still not loaded on activation: ") + Failure.what(), TMsgId(MsgRecordList));
    return false;
  }
}

bool TRecordListLogic::ReadListOnActivate() {
  if (!FListNotRead) {
    ReadList([this] { RefreshList(); });
    return true;
  }
  // The person knows the list was not read: one try, without the wait.
  const qxl::TQXLLockWaitLimit OneTry(1);
  try {
    ReadList([this] { RefreshList(); });
    return true;
  } catch (const EUserFailure& Failure) {
    TMsg::Warning(std::string("Task list still not read on activation: ") + Failure.what(), TMsgId(MsgRecordList));
    return false;
  }
}

void TRecordListLogic::NewRecord(bool UseDefaults) {
  FLoadRefused = false;
  FUnplacedNewTask = 0;
  ShowSelection(false);
  FDetail.DataNew(UseDefaults);
  if (OnGridSelectionChanged) OnGridSelectionChanged(-1);
}

std::int32_t TRecordListLogic::LoadRecord() {
  std::int32_t Id = -1;
  if (FQuery.Active() && !FQuery.IsEmpty() && !FQuery.FieldByName("Id").IsNull()) {
    Id = FQuery.FieldByName("Id").AsInteger();
    bool Found = false;
    FLoadRefused = false;
    try {
      Found = FDetail.DataLoad(Id);
    } catch (const EUserFailure& Failure) {
      FLoadRefused = true;
      FLoadRefusalTold = Failure.Message;
      BackToShownTask();
      throw;
    }
    FLoadRefusalTold.clear();
    FUnplacedNewTask = 0;
    if (!Found) {
      // Deleted meanwhile: the editor shows a new task, the list is rebuilt.
      Id = -1;
      FRebuildPending = true;
      if (FScrollDepth > 0) FView.RebuildRequested();
    }
  }
  if (OnGridSelectionChanged) OnGridSelectionChanged(Id);
  if (FRebuildPending && FScrollDepth == 0) RunPendingRebuild();
  return Id;
}

void TRecordListLogic::BackToShownTask() {
  // The editor kept the task it showed: the list goes back to it without
  // scroll events, so that the next move to the row it left loads that row;
  // a task the list does not hold is shown as a new one is, with no row. A
  // new task's list goes back to the row the move left, so that the grid
  // marks no row.
  const std::int32_t Shown = FDetail.TaskListId();
  const std::int32_t Target = Shown != 0 ? Shown : FScrollDepth > 0 ? FRowLeft : 0;
  bool Back = false;
  if (Target != 0 && FQuery.Active()) {
    qxl::TDataSet::TDataSetNotifyEvent Before = std::move(FQuery.BeforeScroll), After = std::move(FQuery.AfterScroll);
    FQuery.BeforeScroll = FQuery.AfterScroll = nullptr;
    const qxl::TQXLScopeExit Attach([&]() noexcept {
      FQuery.BeforeScroll = std::move(Before);
      FQuery.AfterScroll = std::move(After);
    });
    Back = FQuery.Locate("Id", {Variant(Target)}, {});
  }
  ShowSelection(Shown != 0 && Back);
  if (OnGridSelectionChanged) OnGridSelectionChanged(Shown == 0 ? -1 : Shown);
  // Where the list stands, also beside an editor that shows no task.
  StatusHint();
}

void TRecordListLogic::ReadList(const std::function<void()>& Read, const char* Action) {
  try {
    Read();
    // The status bar no longer says the list was not read.
    if (std::exchange(FListNotRead, false)) StatusHint();
  } catch (...) {
    FListNotRead = true;
    // The rows still shown are not the editor's: none is marked.
    ShowSelection(false);
    StatusHint();
    if (std::optional<EUserFailure> Failure = UserFailureOf(std::current_exception(), Action)) throw *Failure;
    throw;
  }
}

void TRecordListLogic::GridEnter(bool ByClick) {
  FClickPending = false;
  FClickDeclined = false;
  FClickRefused = false;
  if (ByClick) {
    FClickEntered = true;
    // The person clicks again: a row whose load was refused is tried again.
    FLoadRefused = false;
  }
  if (FSelectionShown || FLoadRefused || !FQuery.Active() || FQuery.IsEmpty()) return;
  // The new task being typed is asked for first, as a view switch does; a
  // saved one is the list's current row and shown already.
  try {
    SaveChanges();
  } catch (...) {
    // The refusal is told once: the click keeps the typed task where it is.
    FClickRefused = ByClick;
    throw;
  }
  if (FSelectionShown) return;
  if (ByClick) {
    // Still changed: the answer was No, and the click's move asks no more.
    FClickDeclined = FDetail.DataModified();
    FClickPending = true;
    return;
  }
  LoadRecord();
  ShowSelection(true);
}

bool TRecordListLogic::GridPressed() {
  if (!FClickEntered) GridEnter(true);
  return !FClickRefused;
}

void TRecordListLogic::ClickDone() {
  FClickEntered = false;
  FClickDeclined = false;
  FClickRefused = false;
  if (!FClickPending) return;
  FClickPending = false;
  // The click moved to a row and loaded it, or was refused: done.
  if (FSelectionShown || FLoadRefused || !FQuery.Active() || FQuery.IsEmpty()) return;
  LoadRecord();
  ShowSelection(true);
}

void TRecordListLogic::RunPendingRebuild() {
  if (FRebuildPending) UpdateList();
}

std::int32_t TRecordListLogic::SaveRecord() {
  const std::int32_t Shown = FDetail.TaskListId();
  const bool IsNew = Shown == 0 || Shown == FUnplacedNewTask;
  const std::int32_t Id = FDetail.DataSave();
  try {
    ReadList([this] { RefreshList(); }, SavedListNotReadText);
  } catch (...) {
    if (IsNew) FUnplacedNewTask = Id;
    throw;
  }
  FUnplacedNewTask = 0;
  if (OnAfterUpdate) OnAfterUpdate();
  const bool Found = Locate(Id);
  if (IsNew && !Found) {
    NewRecord(false);
    FPrompts.Information("Record saved out of the current list conditions.\r\nA new record is created.");
  }
  if (!IsNew && !Found) {
    if (FQuery.IsEmpty())
      NewRecord(false);
    else
      LoadRecord();
    StatusHint();
  }
  MarkEditorsRow();
  return Id;
}

void TRecordListLogic::SaveChanges() {
  if (!FDetail.DataModified()) return;
  if (FOptions.AutoSave || FPrompts.Confirm("Save changes?")) SaveRecord();
}

void TRecordListLogic::SaveChangesAtClose() {
  if (!FDetail.DataModified()) return;
  if (FOptions.AutoSave || FPrompts.Confirm("Save changes?")) FDetail.DataSave();
}

std::string TRecordListLogic::HintInfo() {
  // A list that was not read is not an empty one.
  if (FListNotRead) return ListNotReadHint;
  if (!FQuery.Active() || FQuery.RecordCount() < 1) return "No records";
  return platform::Format("Record %d / %d", FQuery.RecNo(), FQuery.RecordCount());
}

std::string TRecordListLogic::GetWorkListText(std::int32_t TaskId) {
  if (!FQuery.Active()) return "";
  const std::vector<Variant> Key{Variant(TaskId)};
  if (FQuery.Lookup("Id", Key, "Id").IsNull()) return "";
  // Our dataset's Lookup answers one field: three lookups of the one row.
  return WorkListText(TextOf(FQuery.Lookup("Id", Key, "Client")), TextOf(FQuery.Lookup("Id", Key, "Subject")),
                      TextOf(FQuery.Lookup("Id", Key, "Category")));
}

std::optional<TRecordDrag> TRecordListLogic::GridDrag() {
  if (!FQuery.Active() || FQuery.IsEmpty() || FQuery.FieldByName("Id").IsNull()) return std::nullopt;
  const std::int32_t Id = FQuery.FieldByName("Id").AsInteger();
  return TRecordDrag{Id, -1, GetWorkListText(Id)};
}

bool TRecordListLogic::Locate(std::int32_t TaskId) {
  if (!FQuery.Active()) return false;
  const bool Found = FQuery.Locate("Id", {Variant(TaskId)}, {});
  RunPendingRebuild();
  return Found;
}

void TRecordListLogic::MoveBy(int Rows) {
  FQuery.MoveBy(Rows);
  RunPendingRebuild();
}

bool TRecordListLogic::SetColumns(const std::vector<std::string>& Fields) {
  gui::TColumnLayout Given;
  for (const std::string& Field : Fields) Given.push_back({Field, "", DefaultColumnWidth});
  return SetLayout(Given);
}

bool TRecordListLogic::SetLayout(const gui::TColumnLayout& Layout) {
  std::vector<std::string> Fields;
  for (const gui::TColumnLayoutEntry& Column : Layout) Fields.push_back(Column.FieldName);
  if (!IsTaskListLayout(Fields)) {
    if (!Layout.empty()) {
      std::string Names;
      for (const std::string& Field : Fields) Names += (Names.empty() ? "" : ";") + Field;
      TMsg::Warning("Grid column layout ignored, the default columns are shown: " + Names, TMsgId(0));
    }
    SetDefaultColumns();
    return false;
  }
  FColumns = Fields;
  for (const gui::TColumnLayoutEntry& Column : Layout) {
    FWidths[Column.FieldName] = UsableWidth(Column.Width);
    if (!Column.Title.empty()) FTitles.emplace(Column.FieldName, Column.Title);
  }
  return true;
}

void TRecordListLogic::SetDefaultColumns() {
  FColumns = DefaultColumnFields();
  FWidths.clear();
}

gui::TColumnLayout TRecordListLogic::Layout() const {
  gui::TColumnLayout Result;
  for (const std::string& Field : FColumns) Result.push_back({Field, ColumnTitle(Field), ColumnWidth(Field)});
  return Result;
}

std::int32_t TRecordListLogic::ColumnWidth(const std::string& Field) const {
  const auto Width = FWidths.find(Field);
  return Width == FWidths.end() ? DefaultColumnWidth : Width->second;
}

std::string TRecordListLogic::ColumnTitle(const std::string& Field) const {
  const auto Title = FTitles.find(Field);
  return Title == FTitles.end() ? Field : Title->second;
}

void TRecordListLogic::ColumnMoved(const std::vector<std::string>& Fields) {
  if (!IsTaskListLayout(Fields)) return;
  FColumns = Fields;
  Reload();
}

void TRecordListLogic::ColumnResized(const std::string& Field, std::int32_t Width) {
  if (std::find(FColumns.begin(), FColumns.end(), Field) != FColumns.end()) FWidths[Field] = UsableWidth(Width);
}

void TRecordListLogic::PrintReport(const std::function<void()>& Print) {
  if (FPrinting) return;
  const qxl::TQXLRestore<bool> Printing(FPrinting, true);
  FQuery.First();
  try {
    Print();
  } catch (...) {
    if (FDetail.TaskListId() != 0) FQuery.Locate("Id", {Variant(FDetail.TaskListId())}, {});
    throw;
  }
  // Still printing, so the editor keeps its task while the grid finds it.
  if (FDetail.TaskListId() != 0) FQuery.Locate("Id", {Variant(FDetail.TaskListId())}, {});
}

void TRecordListLogic::BeforeScroll() {
  if (FPrinting || !FQuery.Active() || FQuery.IsEmpty()) return;
  // Counts the scroll events being handled.
  const qxl::TQXLRestore<int> Scope(FScrollDepth, FScrollDepth + 1);
  if (!FClickDeclined) SaveChanges();
  if (FQuery.Active() && !FQuery.IsEmpty() && !FQuery.FieldByName("Id").IsNull())
    FRowLeft = FQuery.FieldByName("Id").AsInteger();
}

void TRecordListLogic::AfterScroll() {
  if (FPrinting) return;
  // Counts the scroll events being handled.
  const qxl::TQXLRestore<int> Scope(FScrollDepth, FScrollDepth + 1);
  const qxl::TQXLScopeExit MoveOver([this]() noexcept { FRowLeft = 0; });
  if (LoadRecord() < 0) return;
  StatusHint();
  ShowSelection(true);
}

void TRecordListLogic::RefreshList() {
  // Opening sends no scroll event: the row is found by the caller.
  if (!FQuery.Active()) {
    if (FBuilt) FQuery.Open();
    return;
  }
  // A refresh keeps the row; the editor is not reloaded by it.
  auto AfterScrollEvent = std::move(FQuery.AfterScroll);
  FQuery.AfterScroll = nullptr;
  try {
    FQuery.Refresh();
  } catch (...) {
    FQuery.AfterScroll = std::move(AfterScrollEvent);
    throw;
  }
  FQuery.AfterScroll = std::move(AfterScrollEvent);
}

void TRecordListLogic::MarkEditorsRow() {
  const std::int32_t Shown = FDetail.TaskListId();
  ShowSelection(Shown != 0 && FQuery.Active() && !FQuery.IsEmpty() && !FQuery.FieldByName("Id").IsNull() &&
                FQuery.FieldByName("Id").AsInteger() == Shown);
}

void TRecordListLogic::ShowSelection(bool Shown) {
  FSelectionShown = Shown;
  FView.ShowSelection(Shown);
}

void TRecordListLogic::StatusHint() { FView.StatusHint(); }

}  // namespace kemu
