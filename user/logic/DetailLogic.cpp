#include "user/logic/DetailLogic.h"

#include <utility>

#include "Common/MsgExceptions.h"
#include "Common/MsgUtils.h"
#include "Common/StoredText.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/base/Field.h"
#include "gui/ExceptionGuard.h"
#include "gui/memo/MemoStore.h"
#include "platform/DateTimeText.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "user/logic/SaveTransaction.h"
#include "user/logic/UserFailure.h"
#include "user/sql/BlobText.h"
#include "user/sql/QueryText.h"
#include "user/texts/UserMsgIds.h"

namespace kemu {

namespace {

std::string Num(std::int32_t Value) { return std::to_string(Value); }

void LogError(const std::string& Text) { TMsg::Error(Text, MsgDetailLogic); }

// A date as the editor shows it: a blank, the weekday, a blank, the date.
std::string DateDisplay(platform::TDateTime Value) {
  return platform::FormatDateTime(" ddd " + platform::FormatSettings().ShortDateFormat, Value);
}

std::string TextOr(const qxl::TField& Field, const std::string& Default) {
  return Field.IsNull() ? Default : Field.AsString();
}

std::int32_t IntOr(const qxl::TField& Field, std::int32_t Default) {
  return Field.IsNull() ? Default : Field.AsInteger();
}

// Raises Msg with Cause kept under it: the program's handler tells by what
// lay underneath (a damaged page of the file) what the person can do.
[[noreturn]] void RaiseMsgKeepingCause(const EMsg& Msg, std::exception_ptr Cause) {
  if (!Cause) throw Msg;
  try {
    std::rethrow_exception(Cause);
  } catch (...) {
    std::throw_with_nested(Msg);
  }
}

// At most Max characters of UTF-8 text.
std::string Truncated(const std::string& Text, std::size_t Max) {
  std::size_t Characters = 0;
  for (std::size_t i = 0; i < Text.size(); ++i)
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80 && Characters++ == Max) return Text.substr(0, i);
  return Text;
}

// Whether the state list, ranked by Extension, offers an open state: its
// first item, the lowest rank, is one. The frame is put back on Id.
bool OffersOpenState(TLookupView& State, std::int32_t Id) {
  State.ItemReset(-1);
  const std::int32_t First = State.ItemExtension();
  State.ItemReset(Id);
  return First >= 0 && First <= 99999;
}

}  // namespace

TDetailLogic::TDetailLogic(const std::string& DatabaseName, TDetailParts Parts, TDetailView& Form)
    : FParts(Parts), FForm(Form) {
  FQuery.SetDatabaseName(DatabaseName);
}

void TDetailLogic::SetAuthor(std::int32_t Id, const std::string& Name) {
  FAuthorId = Id;
  FParts.Description.SetAuthor(Name);
}

std::string MissingDescriptionText(const std::string& IdText, const std::string& Subject) {
  return "The description of task " + IdText + " (\"" + Subject +
         "\") is missing; it is shown empty. The next save stores a new description.";
}

void TDetailLogic::DataNew(bool UseDefaults) {
  FTaskListId = FMemoId = FUpdateCounter = 0;
  FView = TDetailFields();
  ReadMissingLists();
  FResetIds = {-1, -1, -1, -1, -1};
  if (UseDefaults)
    FResetIds = {FDefaults.LastSavedClient ? FLastClientId : -1, FDefaults.CategoryItemId, FDefaults.PriorityItemId,
                 FDefaults.ResponsibleItemId, FDefaults.StateItemId};
  const std::array<TLookupView*, 5> Shown = Frames();
  for (std::size_t i = 0; i < Shown.size(); ++i) Shown[i]->ItemReset(FResetIds[i]);
  FView.Registered = FView.TargetDate = platform::Date();
  // A new task that takes a closing state because the file offers no open
  // one (every state lost and put back for finished tasks) is finished, as
  // choosing that state would make it: never a closing state without its
  // finished date for want of an open one.
  const bool Closing = FParts.State.ItemExtension() > 99999 && !OffersOpenState(FParts.State, FResetIds[4]);
  ShowFinished(Closing ? platform::Now() : 0);
  FParts.Description.New();
  FTemplateShown = false;
  ClearModified();
  FNothingShown = false;
  FDescriptionLost = false;
  FForm.DescriptionNotice("");
  FForm.ViewChanged();
  FForm.NewTaskShown();
}

bool TDetailLogic::DataLoad(std::int32_t TaskId) { return LoadTask(TaskId, false); }

bool TDetailLogic::DataReload() { return LoadTask(FTaskListId, true); }

bool TDetailLogic::LoadTask(std::int32_t TaskId, bool Fresh) {
  FParts.Wait.Show();
  const qxl::TQXLScopeExit Restore([this]() noexcept { FParts.Wait.Restore(); });
  // Read whole before anything is shown: a read that fails leaves the editor
  // on the task it showed, with its edits and the counter the file holds.
  std::optional<TTaskRow> Row;
  bool DescriptionLost = false;
  try {
    Row = ReadRow(TaskId);
    if (Row) {
      if (Fresh) FParts.Description.Forget();
      DescriptionLost = !LoadDescription(TaskId, *Row);
    }
  } catch (...) {
    FQuery.Close();
    const std::exception_ptr Error = std::current_exception();
    LogError("Record load failed (" + Num(TaskId) + ", " + Num(Row ? Row->MemoId : FMemoId) +
             "): " + gui::ExceptionMessage(Error));
    if (std::optional<EUserFailure> Failure = UserFailureOf(Error, "The task was not loaded. ")) throw *Failure;
    RaiseMsgKeepingCause(EMsg("Load record failed!", MsgLoadRecordFailed, 0), Error);
  }
  if (!Row) {
    FParts.Prompts.Information("The record was deleted by another user.");
    DataNew(false);
    return false;
  }
  ShowRow(TaskId, *Row, DescriptionLost);
  const std::string Notice =
      DescriptionLost ? MissingDescriptionText(Row->Fields.IdText, Row->Fields.Subject) : std::string();
  FForm.DescriptionNotice(Notice);
  if (DescriptionLost && !std::exchange(FMissingBoxShown, true)) FForm.DescriptionMissing(Notice);
  return true;
}

std::optional<TDetailLogic::TTaskRow> TDetailLogic::ReadRow(std::int32_t TaskId) {
  SetQueryLines(FQuery, LoadTaskSql(TaskId));
  FQuery.SetRequestLive(true);
  const auto Closer = CloseOnExit(FQuery);
  FQuery.Open();
  // No row: the task, or its author, is gone.
  if (FQuery.RecordCount() == 0) return std::nullopt;
  TTaskRow Row;
  const qxl::TField& Counter = FQuery.FieldByName("UpdateCounter");
  if (Counter.IsNull()) throw platform::Exception("UpdateCounter is NULL");
  Row.UpdateCounter = Counter.AsInteger();
  Row.Fields.Subject = TextOr(FQuery.FieldByName("Subject"), "");
  Row.Fields.IdText = TextOr(FQuery.FieldByName("Id"), "!");
  Row.Fields.AuthorText = TextOr(FQuery.FieldByName("Name"), "!");
  const char* Lookups[] = {"Client_Id", "Category_Id", "Priority_Id", "Responsible_Id", "State_Id"};
  for (std::size_t i = 0; i < Row.LookupIds.size(); ++i) Row.LookupIds[i] = IntOr(FQuery.FieldByName(Lookups[i]), 0);
  const qxl::TField& Registered = FQuery.FieldByName("Registered");
  Row.Fields.Registered = Registered.IsNull() ? platform::Now() : Registered.AsDateTime();
  try {
    const qxl::TField& Target = FQuery.FieldByName("TargetDate");
    Row.Fields.TargetDate = Target.IsNull() ? platform::Now() : Target.AsDateTime();
    Row.Fields.TargetDateSet = IntOr(FQuery.FieldByName("TargetDateSet"), 0) == 1;
  } catch (const std::exception&) {
    Row.Fields.TargetDateSet = false;
  }
  const qxl::TField& Finished = FQuery.FieldByName("Finished");
  Row.Finished = Finished.IsNull() ? 0 : Finished.AsDateTime();
  Row.MemoId = IntOr(FQuery.FieldByName("Memo_Id"), 0);
  return Row;
}

bool TDetailLogic::LoadDescription(std::int32_t TaskId, TTaskRow& Row) {
  if (Row.MemoId == 0) {
    // No description row: an empty text, never the one shown before.
    LogError("Memo id = 0 for list item " + Num(TaskId));
    FParts.Description.New();
    return true;
  }
  try {
    FParts.Description.Load(static_cast<std::uint32_t>(Row.MemoId), static_cast<std::uint32_t>(Row.UpdateCounter));
  } catch (const gui::EMemoNotFound& E) {
    // The task is shown without its text; the next save makes a new row.
    LogError("Loading memo failed: " + E.Message);
    Row.MemoId = 0;
    FParts.Description.New();
    return false;
  } catch (...) {
    LogError("Loading memo failed: " + gui::ExceptionMessage(std::current_exception()));
    throw;
  }
  return true;
}

void TDetailLogic::ShowRow(std::int32_t TaskId, const TTaskRow& Row, bool DescriptionLost) {
  FTaskListId = TaskId;
  FUpdateCounter = Row.UpdateCounter;
  FMemoId = Row.MemoId;
  FDescriptionLost = DescriptionLost;
  FView = Row.Fields;
  const std::array<TLookupView*, 5> Shown = Frames();
  for (std::size_t i = 0; i < Shown.size(); ++i) Shown[i]->ItemShow(Row.LookupIds[i]);
  ShowFinished(Row.Finished);
  FTemplateShown = false;
  FNothingShown = false;
  ClearModified();
  FForm.ViewChanged();
}

std::int32_t TDetailLogic::DataSave() {
  RefuseUnstorable();
  RefuseMissingLookups();
  FParts.Wait.Show();
  const qxl::TQXLScopeExit Restore([this]() noexcept { FParts.Wait.Restore(); });
  FSaveFailure = nullptr;
  const bool Ok = FTaskListId == 0 ? DataInsert() : DataUpdate();
  if (!Ok) {
    if (std::optional<EUserFailure> Failure = UserFailureOf(FSaveFailure, "The task was not saved. ")) throw *Failure;
    if (std::optional<EUserFailure> Failure = RepairFailureOf(FSaveFailure, NotSavedDamagedText)) throw *Failure;
    RaiseMsgKeepingCause(EMsg("Save record failed!", MsgSaveRecordFailed, 0), FSaveFailure);
  }
  // The description shown is what its row holds under the task's new
  // counter, whether the save stored it or left it alone: finding the saved
  // task again reads nothing of it.
  if (FMemoId != 0)
    FParts.Description.Stored(static_cast<std::uint32_t>(FMemoId), static_cast<std::uint32_t>(FUpdateCounter));
  FLastClientId = FParts.Client.ItemId();
  FTemplateShown = false;
  // The save gave the task a description row: nothing is missing any more.
  if (std::exchange(FDescriptionLost, false)) FForm.DescriptionNotice("");
  ClearModified();
  return FTaskListId;
}

void TDetailLogic::RefuseUnstorable() const {
  if (FNothingShown) throw EUserFailure(NothingShownText);
  if (FReadOnly) throw EUserFailure(ReadOnlyFileText);
  const std::string Characters = UnstorableCharacters(FView.Subject);
  if (!Characters.empty()) throw EUserFailure(UnstorableText("The subject", Characters));
}

void TDetailLogic::ReadMissingLists() {
  for (TLookupView* Frame : Frames()) {
    if (Frame->ListRead()) continue;
    try {
      Frame->ReadList();
    } catch (...) {
      const std::exception_ptr Error = std::current_exception();
      if (!ActionableCause(Error)) throw;
      LogError("Lookup list not read for a new task: " + gui::ExceptionMessage(Error));
    }
  }
}

void TDetailLogic::RefuseMissingLookups() {
  const std::array<TLookupView*, 5> Shown = Frames();
  for (std::size_t i = 0; i < Shown.size(); ++i) {
    TLookupView& Frame = *Shown[i];
    // A stored task keeps the rows the person did not change.
    if (FTaskListId != 0 && !Frame.Modified()) continue;
    if (!Frame.ListRead()) {
      ReadListForSave(Frame, LookupFieldNames[i]);
      // A new task's frame the person left shows what the new task chose.
      if (!Frame.Modified()) Frame.ItemReset(FResetIds[i]);
    }
    if (Frame.ItemId() < 0)
      throw EUserFailure(std::string("The task was not saved: no ") + LookupFieldNames[i] +
                         " is chosen, and there is none to choose. " + LookupOfferedBy[i] + ".");
  }
}

void TDetailLogic::ReadListForSave(TLookupView& Frame, const char* Field) {
  try {
    Frame.ReadList();
  } catch (...) {
    const std::exception_ptr Error = std::current_exception();
    LogError(std::string("Lookup list not read for a save (") + Field + "): " + gui::ExceptionMessage(Error));
    if (std::optional<EUserFailure> Failure =
            UserFailureOf(Error, std::string("The task was not saved: the ") + Field + " list was not read. "))
      throw *Failure;
    if (std::optional<EUserFailure> Failure = RepairFailureOf(Error, NotSavedDamagedText)) throw *Failure;
    throw;
  }
}

void TDetailLogic::SaveFailed(TSaveTransaction& Transaction, const char* What, bool Typed) {
  FSaveFailure = std::current_exception();
  LogError(std::string(What) + " (" + Num(FTaskListId) + ", " + Num(FMemoId) +
           "): " + gui::ExceptionMessage(FSaveFailure));
  Transaction.Rollback();
  // The text was written into the transaction taken back: it is still to
  // store, and the editor holds the counter the file holds.
  FParts.Description.SaveTakenBack(static_cast<std::uint32_t>(FUpdateCounter), Typed);
}

bool TDetailLogic::DataInsert() {
  const bool Typed = FParts.Description.TextModified();
  TSaveTransaction Transaction(FQuery);
  try {
    Transaction.Start();
    FMemoId = FParts.Description.InsertRecord();
    if (FMemoId == 0) throw EMsg("Insert record failed!", MsgInsertRecordFailed, 0);
    SetQueryLines(FQuery, InsertTaskSql(Values()));
    FQuery.ExecSQL();
    SetQueryLines(FQuery, {LastTaskIdSql()});
    FQuery.SetRequestLive(true);
    std::int32_t NewId = 0;
    {
      const auto Closer = CloseOnExit(FQuery);
      FQuery.Open();
      NewId = FQuery.FieldByName("LastId").AsInteger();
    }
    if (DescriptionToStore()) FParts.Description.Save(FMemoId, FUpdateCounter);
    Transaction.Commit();
    FTaskListId = NewId;
    return true;
  } catch (...) {
    FMemoId = 0;
    SaveFailed(Transaction, "Record insert failed", Typed);
    return false;
  }
}

std::optional<std::string> TDetailLogic::CheckCounter() {
  std::int64_t Rows = 0;
  std::int32_t Counter = 0;
  {
    SetQueryLines(FQuery, UpdateCounterSql(FTaskListId));
    FQuery.SetRequestLive(true);
    const auto Closer = CloseOnExit(FQuery);
    FQuery.Open();
    Rows = FQuery.RecordCount();
    if (Rows == 1) Counter = FQuery.FieldByName("UpdateCounter").AsInteger();
  }
  if (Rows != 1) LogError("Update counter check failed! (" + std::to_string(Rows) + ")");
  if (Rows == 0) return "Meanwhile an other user deleted the record!";
  if (Rows == 1 && Counter != FUpdateCounter) return "Meanwhile an other user changed the record!";
  return std::nullopt;
}

std::optional<std::string> TDetailLogic::RecheckCounter() {
  try {
    return CheckCounter();
  } catch (const std::exception& E) {
    LogError(std::string("Update counter check after a failed update failed: ") + E.what());
    return std::nullopt;
  }
}

bool TDetailLogic::DataUpdate() {
  // The check stays outside the transaction, whose reads would keep the
  // table from the other user until the commit; the update names the
  // counter it expects, so a change in between is still refused.
  std::optional<std::string> Refusal;
  try {
    if (DescriptionToStore()) ReadStoredDescription();
  } catch (...) {
    FSaveFailure = std::current_exception();
    LogError("Record update failed (" + Num(FTaskListId) + ", " + Num(FMemoId) +
             "): " + gui::ExceptionMessage(FSaveFailure));
    return false;
  }
  try {
    Refusal = CheckCounter();
  } catch (...) {
    FSaveFailure = std::current_exception();
    LogError("Update counter check failed! (" + Num(FTaskListId) + "): " + gui::ExceptionMessage(FSaveFailure));
    return false;
  }
  if (Refusal) throw platform::Exception(*Refusal);
  FForm.CounterChecked();
  const bool Typed = FParts.Description.TextModified();
  const std::int32_t Expected = FUpdateCounter;
  const std::int32_t OldMemoId = FMemoId;
  TSaveTransaction Transaction(FQuery);
  std::int64_t Rows = 0;
  try {
    Transaction.Start();
    Rows = WriteUpdate(Expected, OldMemoId);
    if (Rows == 1) Transaction.Commit();
  } catch (...) {
    // Nothing of the save is stored: the editor holds the file's counter and row.
    FUpdateCounter = Expected;
    FMemoId = OldMemoId;
    SaveFailed(Transaction, "Record update failed", Typed);
    // An update that waited for another user's transaction fails on the row
    // that user changed: that is the refusal of a change made meanwhile.
    if (std::optional<std::string> Meanwhile = RecheckCounter()) throw platform::Exception(*Meanwhile);
    return false;
  }
  if (Rows == 1) return true;
  FUpdateCounter = Expected;
  FMemoId = OldMemoId;
  Transaction.Rollback();
  RefuseUpdate();
}

std::int64_t TDetailLogic::WriteUpdate(std::int32_t Expected, std::int32_t OldMemoId) {
  // A task without a description row gets one for a text to store, and
  // one whose row was lost gets one in any case.
  if (FMemoId == 0 && (DescriptionToStore() || FDescriptionLost)) {
    FMemoId = FParts.Description.InsertRecord();
    if (FMemoId == 0) throw EMsg("Insert record failed!", MsgInsertRecordFailed, 0);
  }
  ++FUpdateCounter;
  TTaskChanges Changes = LookupChanges();
  if (FMemoId != OldMemoId) Changes.MemoId = FMemoId;
  SetQueryLines(FQuery, UpdateTaskSql(FTaskListId, Expected, Values(), Changes));
  FQuery.ExecSQL();
  const std::int64_t Rows = FQuery.RowsAffected();
  if (Rows == 1 && DescriptionToStore()) FParts.Description.Save(FMemoId, FUpdateCounter);
  return Rows;
}

void TDetailLogic::ReadStoredDescription() {
  if (FMemoId == 0) return;
  // A live query reads the row in place: a copied result would count up the
  // object numbers in the file's header.
  SetQueryLines(FQuery, {DescriptionSql(FMemoId)});
  FQuery.SetRequestLive(true);
  const auto Closer = CloseOnExit(FQuery);
  FQuery.Open();
  // A row gone is the save's own concern, as without this read.
  if (!FQuery.Eof()) ReadBlobText(FQuery, FQuery.FieldByName("Text"));
}

void TDetailLogic::RefuseUpdate() {
  SetQueryLines(FQuery, UpdateCounterSql(FTaskListId));
  const auto Closer = CloseOnExit(FQuery);
  FQuery.Open();
  if (FQuery.RecordCount() == 0) throw platform::Exception("Meanwhile an other user deleted the record!");
  throw platform::Exception("Meanwhile an other user changed the record!");
}

bool TDetailLogic::DataDelete() {
  if (FTaskListId == 0) {
    DataNew(false);
    return false;
  }
  if (FReadOnly) throw EUserFailure(ReadOnlyFileText);
  TSaveTransaction Transaction(FQuery);
  try {
    ReadStoredDescription();
    Transaction.Start();
    SetQueryLines(FQuery, DeleteTaskSql(FTaskListId, FMemoId));
    FQuery.ExecSQL();
    Transaction.Commit();
    return true;
  } catch (...) {
    const std::exception_ptr Error = std::current_exception();
    LogError("Record delete failed (" + Num(FTaskListId) + ", " + Num(FMemoId) + "): " + gui::ExceptionMessage(Error));
    Transaction.Rollback();
    if (std::optional<EUserFailure> Failure = UserFailureOf(Error, "The task was not deleted. ")) throw *Failure;
    if (std::optional<EUserFailure> Failure = RepairFailureOf(Error, NotDeletedDamagedText)) throw *Failure;
    RaiseMsgKeepingCause(EMsg("Delete record failed!", MsgDeleteRecordFailed, 0), Error);
  }
}

bool TDetailLogic::DataModified() const {
  if (FDataModified || FTemplateShown || FParts.Description.TextModified()) return true;
  for (const TLookupView* Frame : Frames())
    if (Frame->Modified()) return true;
  return false;
}

void TDetailLogic::CategoryChanged() {
  gui::TMemoView& Description = FParts.Description;
  if (!Description.IsEmpty() && (Description.TextModified() || FTaskListId != 0)) return;
  std::int32_t Template = -1;
  {
    SetQueryLines(FQuery, {TemplateSql(FParts.Category.ItemId())});
    FQuery.SetRequestLive(true);
    const auto Closer = CloseOnExit(FQuery);
    FQuery.Open();
    // 0 and NULL both mean: no template.
    if (FQuery.RecordCount() == 1) Template = IntOr(FQuery.FieldByName("Template_Id"), 0);
  }
  if (Template > 0) {
    Description.Load(Template, 0);
    FTemplateShown = true;
  } else if (Template == 0 && FTemplateShown) {
    Description.New();
    FTemplateShown = false;
  }
}

void TDetailLogic::StateChanged() { ShowFinished(FParts.State.ItemExtension() > 99999 ? platform::Now() : 0); }

void TDetailLogic::ShowFinished(platform::TDateTime Finished) {
  FFinished = Finished;
  try {
    FView.FinishedText = Finished <= 0 ? "-" : DateDisplay(Finished);
  } catch (const std::exception&) {
    FView.FinishedText = "!";
  }
  FForm.ViewChanged();
}

void TDetailLogic::SetSubject(const std::string& Subject) {
  FView.Subject = Truncated(Subject, SubjectMaxLength);
  FDataModified = true;
}

void TDetailLogic::SetRegistered(platform::TDateTime Value) {
  FView.Registered = Value;
  FDataModified = true;
}

void TDetailLogic::SetTargetDate(platform::TDateTime Value, bool Set) {
  FView.TargetDate = Value;
  FView.TargetDateSet = Set;
  FDataModified = true;
}

bool TDetailLogic::DescriptionToStore() const { return FParts.Description.TextModified() || FTemplateShown; }

TTaskValues TDetailLogic::Values() const {
  TTaskValues V;
  V.UpdateCounter = FUpdateCounter;
  V.Registered = FView.Registered;
  V.TargetDate = FView.TargetDate;
  V.TargetDateSet = FView.TargetDateSet;
  V.Finished = FFinished;
  V.Subject = FView.Subject;
  V.AuthorId = FAuthorId;
  V.MemoId = FMemoId;
  V.ClientId = FParts.Client.ItemId();
  V.CategoryId = FParts.Category.ItemId();
  V.PriorityId = FParts.Priority.ItemId();
  V.ResponsibleId = FParts.Responsible.ItemId();
  V.StateId = FParts.State.ItemId();
  return V;
}

TTaskChanges TDetailLogic::LookupChanges() const {
  TTaskChanges C;
  if (FParts.Client.Modified()) C.ClientId = FParts.Client.ItemId();
  if (FParts.Category.Modified()) C.CategoryId = FParts.Category.ItemId();
  if (FParts.Priority.Modified()) C.PriorityId = FParts.Priority.ItemId();
  if (FParts.Responsible.Modified()) C.ResponsibleId = FParts.Responsible.ItemId();
  if (FParts.State.Modified()) C.StateId = FParts.State.ItemId();
  return C;
}

void TDetailLogic::ClearModified() {
  FDataModified = false;
  for (TLookupView* Frame : Frames()) Frame->SetModified(false);
}

std::array<TLookupView*, 5> TDetailLogic::Frames() const {
  return {&FParts.Client, &FParts.Category, &FParts.Priority, &FParts.Responsible, &FParts.State};
}

}  // namespace kemu
