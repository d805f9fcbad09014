#include "user/logic/MainLogic.h"

#include "Common/MissingTables.h"
#include "Common/MsgExceptions.h"
#include "Common/MsgUtils.h"
#include "Common/StoredText.h"
#include "Common/TaskSchema.h"
#include "engine/core/QXLLockWait.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ExceptionGuard.h"
#include "gui/data/ColumnLayout.h"
#include "user/logic/ExceptionPolicy.h"
#include "user/logic/OptionsLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"
#include "user/sql/QueryText.h"
#include "user/sql/SqlText.h"
#include "user/texts/PrintSettingsText.h"
#include "user/texts/UserMsgIds.h"

namespace kemu {

namespace {

// Id to text of a two-column table.
std::map<int, std::string> ReadRows(const std::string& Sql) {
  qxl::TQXLQuery Query;
  Query.SetDatabaseName(TaskDatabaseName);
  SetQueryLines(Query, {Sql});
  Query.Open();
  std::map<int, std::string> Rows;
  for (Query.First(); !Query.Eof(); Query.Next())
    if (!Query.Fields(0).IsNull())
      Rows[Query.Fields(0).AsInteger()] = Query.Fields(1).IsNull() ? "" : Query.Fields(1).AsString();
  return Rows;
}

// The stored form is the grids' column layout; the list accepts or refuses
// what it holds when a view shows it.
gui::TColumnLayout ColumnsFromBytes(const TSettingBytes& Bytes) { return gui::DecodeColumnLayout(Bytes); }

// Why the client name cannot be stored; "" when it can.
std::string ClientNameProblem(const std::string& Name) {
  const std::string Characters = UnstorableCharacters(Name);
  if (!Characters.empty()) return UnstorableText("The client name", Characters);
  if (StoredLength(Name) > ClientNameMaxLength)
    return "The client name is too long: at most " + std::to_string(ClientNameMaxLength) + " characters.";
  return "";
}

TSettingBytes ColumnsToBytes(const gui::TColumnLayout& Columns) { return gui::EncodeColumnLayout(Columns); }

std::array<TSettingBytes*, 3> GridStreams(TUserSetting& Setting) {
  return {&Setting.GridColsAssigned(), &Setting.GridColsNotAssigned(), &Setting.GridColsFilter()};
}

}  // namespace

std::string ClientAddedListsNotReadText(const std::string& Cause) {
  return "The client was added. The client lists could not be read, so they do not offer it yet: " + Cause +
         " It will be offered once they can be read; a new task reads them again.";
}

TUserChoices ChoicesFromSetting(TUserSetting& Setting) {
  TUserChoices Choices;
  Choices.Options = OptionsFromSetting(Setting);
  Choices.WordWrap = Setting.WordWrap();
  Choices.WorkList.assign(Setting.WorkList().begin(), Setting.WorkList().end());
  const std::array<TSettingBytes*, 3> Streams = GridStreams(Setting);
  for (std::size_t i = 0; i < Streams.size(); ++i) Choices.GridColumns[i] = ColumnsFromBytes(*Streams[i]);
  return Choices;
}

void ChoicesIntoSetting(const TUserChoices& Choices, TUserSetting& Setting) {
  const TOptionsValues& O = Choices.Options;
  Setting.SetReloadOnActivate(O.ReloadOnActivate);
  Setting.SetAutoSave(O.AutoSave);
  Setting.SetLastSavedClient(O.LastSavedClient);
  Setting.SetCategoryItemId(O.CategoryItemId);
  Setting.SetPriorityItemId(O.PriorityItemId);
  Setting.SetResponsibleItemId(O.ResponsibleItemId);
  Setting.SetStateItemId(O.StateItemId);
  Setting.SetWordWrap(Choices.WordWrap);
  Setting.WorkList().assign(Choices.WorkList.begin(), Choices.WorkList.end());
  const std::array<TSettingBytes*, 3> Streams = GridStreams(Setting);
  for (std::size_t i = 0; i < Streams.size(); ++i) *Streams[i] = ColumnsToBytes(Choices.GridColumns[i]);
}

void TUserSettingChoices::Load(const TLoginAnswer& User, TUserChoices& Choices) {
  TUserSetting& Setting = TUserSetting::Instance();
  Setting.Load(User.UserId, User.SettingId);
  Choices = ChoicesFromSetting(Setting);
}

void TUserSettingChoices::Save(const TUserChoices& Choices) {
  TUserSetting& Setting = TUserSetting::Instance();
  ChoicesIntoSetting(Choices, Setting);
  if (!Setting.Save()) throw EUserFailure(SettingsNotStoredText);
}

TMainLogic::TMainLogic(TMainParts Parts, TMainView& View, TChoicesStore& Store)
    : FParts(Parts), FForm(View), FStore(Store) {}

bool TMainLogic::StartUp() {
  if (!FParts.Db.Connected()) return FTerminated = true, false;
  bool Usable = false;
  if (!UntilTablesFree([this, &Usable] { Usable = TaskTablesThere(); }) || !Usable) return FTerminated = true, false;
  bool Compatible = false;
  if (!UntilTablesFree([this, &Compatible] { Compatible = ReadAppInternals(); }) || !Compatible)
    return FTerminated = true, false;
  // Said before anything is typed: nothing can be stored.
  FParts.List.Detail().SetReadOnly(FParts.Db.ReadOnly);
  if (FParts.Db.ReadOnly) FForm.ShowReadOnly(ReadOnlyFileText);
  if (!UntilTablesFree([this] { FTexts = ReadAppTexts(); })) return FTerminated = true, false;
  FForm.AssignCaptions(FTexts);
  std::optional<TLoginAnswer> Answer;
  if (!UntilTablesFree([this, &Answer] { Answer = FForm.AskLogin(); }) || !Answer) return FTerminated = true, false;
  FUser = *Answer;
  if (!ReadUserData()) return FTerminated = true, false;
  FLoggedOn = true;
  ApplyOptions();
  FParts.Own.SetStoredWorkList(FChoices.WorkList);
  for (TViewKind Kind : {TViewKind::Own, TViewKind::Unassigned, TViewKind::All}) {
    View(Kind).SetUserId(FUser.UserId);
    View(Kind).Columns = FChoices.GridColumns[static_cast<std::size_t>(Kind)];
  }
  FParts.List.Detail().SetAuthor(FUser.UserId, FUser.UserName);
  // A list or task another user keeps from being read is said, and the
  // program starts all the same: F5 or a view reads them once it is free.
  try {
    ShowView(TViewKind::Own);
  } catch (...) {
    if (!ActionableCause(std::current_exception())) throw;
    HandleException(std::current_exception());
  }
  return true;
}

bool TMainLogic::ReadUserData() {
  // Logged on only once the settings are read: a log-on given up before
  // has nothing of the user's to store at close.
  if (!UntilTablesFree([this] { FStore.Load(FUser, FChoices); })) return false;
  // A lookup whose rows were not read would offer nothing to store.
  return UntilTablesFree([this] { ReadLookups(); });
}

void TMainLogic::ReadLookups() {
  for (TLookupView* Lookup : FLookups)
    if (!Lookup->ListRead()) Lookup->ReadList();
}

bool TMainLogic::UntilTablesFree(const std::function<void()>& Step) {
  for (;;) {
    try {
      Step();
      return true;
    } catch (...) {
      const std::exception_ptr Error = std::current_exception();
      if (!IsTableInUse(Error)) throw;
      TMsg::Error("Log-on step refused: " + gui::ExceptionMessage(Error), MsgMain);
      // The person waits where they are; nothing read so far is read again
      // and nothing is stored meanwhile.
      if (!FParts.Prompts.Confirm(LogOnTablesInUseText)) return false;
    }
  }
}

bool TMainLogic::TaskTablesThere() {
  const std::vector<std::string> Missing = MissingTaskTables(FParts.Db);
  if (Missing.empty()) return true;
  // KEMU runs no repair, so it does not know which file a repair kept: the
  // names beside the database would only guess it.
  const std::string Text = MissingTablesText(Missing, "");
  TMsg::Error(Text, MsgMain);
  FParts.Prompts.Error(Text);
  return false;
}

bool TMainLogic::ReadAppInternals() {
  const std::map<int, std::string> Rows = ReadRows("SELECT Id, Data FROM AppInternals");
  if (const auto Version = Rows.find(101);
      Version != Rows.end() && Version->second.find("V1.03") == std::string::npos) {
    FParts.Prompts.Error(IncompatibleVersionText);
    return false;
  }
  // A row that is not all integers leaves the defaults; the start goes on.
  const std::pair<int, void (*)(gui::TSheetLayout&, const std::string&)> Settings[] = {{920, ApplyPrintMargins},
                                                                                       {930, ApplyTabStops}};
  for (const auto& [Id, Apply] : Settings) {
    const auto Row = Rows.find(Id);
    if (Row == Rows.end()) continue;
    try {
      Apply(FSheetLayout, Row->second);
    } catch (const std::exception& E) {
      TMsg::Warning("AppInternals " + std::to_string(Id) + " ignored: " + E.what(), MsgMain);
    }
  }
  return true;
}

std::map<int, std::string> TMainLogic::ReadAppTexts() {
  if (!FParts.Db.Connected()) return {};
  return ReadRows("SELECT Id, Text FROM AppTexts");
}

void TMainLogic::DataNew() {
  if (FParts.Db.ReadOnly) throw EUserFailure(ReadOnlyFileText);
  FParts.List.SaveChanges();
  FParts.List.NewRecord(true);
  ReadFilterClientsIfNotRead();
}

std::int32_t TMainLogic::DataSave() { return FParts.List.SaveRecord(); }

void TMainLogic::DataReload() {
  TDetailLogic& Detail = FParts.List.Detail();
  if (Detail.TaskListId() == 0) {
    FParts.List.NewRecord(true);
    return;
  }
  if (!Detail.DataReload()) FParts.List.UpdateList();
}

void TMainLogic::DataDelete() {
  TDetailLogic& Detail = FParts.List.Detail();
  if (Detail.TaskListId() != 0 && !FParts.Prompts.Confirm("Delete record?")) return;
  if (Detail.DataDelete()) FParts.List.UpdateList();
}

void TMainLogic::UpdateList() { FParts.List.Reload(); }

void TMainLogic::ShowView(TViewKind Kind) {
  try {
    FParts.List.SaveChanges();
  } catch (...) {
    // The view shown stays; its button is checked again.
    if (FCurrentView) FForm.ViewShown(*FCurrentView);
    throw;
  }
  SaveGridColumns();
  FCurrentView = Kind;
  FForm.ViewShown(Kind);
  // The columns named again by the texts the log-on read: a read here
  // could be refused, and the texts would be the same.
  if (!View(Kind).Display()) FForm.AssignCaptions(FTexts);
}

void TMainLogic::PrintReport(const std::function<void(TOverviewLogic& View)>& Print) {
  if (!FCurrentView) throw EMsg(MsgNoReportView, TMsgParam(0), 0);
  Print(View(*FCurrentView));
}

void TMainLogic::AddClient(const std::string& Prompt) {
  if (FParts.Db.ReadOnly) throw EUserFailure(ReadOnlyFileText);
  std::optional<std::string> Name;
  // A name that cannot be stored is said before the insert, and offered
  // again to be changed.
  for (std::string Typed;;) {
    Name = FParts.Prompts.Input("New Record", Prompt, Typed);
    if (!Name || Name->empty()) return;
    const std::string Problem = ClientNameProblem(*Name);
    if (Problem.empty()) break;
    FParts.Prompts.Error(Problem);
    Typed = *Name;
  }
  {
    qxl::TQXLQuery Query;
    Query.SetDatabaseName(TaskDatabaseName);
    SetQueryLines(Query, {"INSERT INTO Clients(Client)", "VALUES (" + QuotedStr(*Name) + ")"});
    Query.ExecSQL();
  }
  FForm.ClientStored();
  ReadClientListsAfterAdd();
}

void TMainLogic::ReadClientListsAfterAdd() {
  // Each frame keeps its choice and whether the person made it; a frame
  // whose list is refused keeps what it showed, marked not read, so that a
  // new task or a save reads it again. After one refusal the other list is
  // tried once without the wait: the person waits for one lock, not two.
  std::exception_ptr Refused;
  const std::pair<TLookupListView*, bool> Lists[] = {{&FParts.FilterClient, true}, {&FParts.DetailClient, false}};
  for (const auto& [Frame, WithStar] : Lists) {
    std::optional<qxl::TQXLLockWaitLimit> OneTry;
    if (Refused) OneTry.emplace(1);
    try {
      Frame->ReadListOf(FilterClientListSql, WithStar);
    } catch (...) {
      if (!ActionableCause(std::current_exception())) throw;
      if (!Refused) Refused = std::current_exception();
    }
  }
  if (!Refused) return;
  TMsg::Error("Client lists not read after a new client: " + gui::ExceptionMessage(Refused), MsgMain);
  FParts.Prompts.Warning(
      ClientAddedListsNotReadText(IsTableInUse(Refused) ? ClientListsHeldText : *ActionableCause(Refused)));
}

void TMainLogic::ReadFilterClientsIfNotRead() {
  if (FParts.FilterClient.ListRead()) return;
  try {
    FParts.FilterClient.ReadList();
  } catch (...) {
    // Quiet, as the editor's own lists are read for a new task.
    const std::exception_ptr Error = std::current_exception();
    if (!ActionableCause(Error)) throw;
    TMsg::Warning("Filter client list not read for a new task: " + gui::ExceptionMessage(Error), MsgMain);
  }
}

void TMainLogic::Activated() {
  if (FChoices.Options.ReloadOnActivate) FParts.List.RefreshOnActivate();
}

void TMainLogic::SetOptions(const TOptionsValues& Values) {
  // The record is written whole: with the work list as it stands, not as
  // it was read at the log-on. Only a stored record puts the options in
  // force, so that a refused OK and then Cancel leave them as they were,
  // and the close stores those.
  TUserChoices Chosen = FChoices;
  Chosen.Options = Values;
  Chosen.WorkList = FParts.Own.StoreWorkList();
  try {
    FStore.Save(Chosen);
  } catch (...) {
    if (std::optional<EUserFailure> Failure = UserFailureOf(std::current_exception(), OptionsNotSavedText))
      throw *Failure;
    throw;
  }
  FChoices = std::move(Chosen);
  ApplyOptions();
}

void TMainLogic::ApplyOptions() {
  const TOptionsValues& O = FChoices.Options;
  FParts.List.SetOptions(O);
  FParts.List.Detail().SetDefaults(
      {O.LastSavedClient, O.CategoryItemId, O.PriorityItemId, O.ResponsibleItemId, O.StateItemId});
}

bool TMainLogic::CloseQuery() {
  if (!FLoggedOn) return true;
  // The settings and the task are stored apart: settings another program
  // keeps from being written leave the changed task still offered to save.
  if (!CloseStep([this] { CloseSettings(); })) return false;
  if (!CloseStep([this] {
        if (FParts.Db.Connected()) FParts.List.SaveChangesAtClose();
      }))
    return false;
  // Only a finished close lets the settings go: a kept-open program still needs them.
  TUserSetting::InstanceRelease();
  FLoggedOn = false;
  return true;
}

bool TMainLogic::CloseStep(const std::function<void()>& Step) {
  try {
    Step();
    return true;
  } catch (...) {
    const std::exception_ptr Error = std::current_exception();
    TMsg::Fatal("Exception while main closing: " + gui::ExceptionMessage(Error), MsgMain);
    // The person sees, in the words of a save, why the task or the settings
    // were not saved, and may stay: one question says both.
    return FParts.Prompts.Confirm(CloseFailureText(Error) + CloseAnywayText);
  }
}

void TMainLogic::CloseSettings() {
  FForm.CollectClose(FChoices);
  FChoices.WorkList = FParts.Own.StoreWorkList();
  FForm.SaveWindow();
  if (!FParts.Db.Connected()) return;
  SaveGridColumns();
  SaveChoices();
}

void TMainLogic::SaveChoices() {
  // Nothing can be written to a file open read-only; the close stays quiet.
  if (FParts.Db.ReadOnly) {
    TMsg::Info("The settings are not saved: the database file is read-only", MsgMain);
    return;
  }
  try {
    FStore.Save(FChoices);
  } catch (...) {
    const std::exception_ptr Error = std::current_exception();
    if (std::optional<EUserFailure> Failure = UserFailureOf(Error, "Your settings were not saved. ")) throw *Failure;
    // Said as the settings', so that the task's question after it is not
    // taken as already answered.
    if (std::optional<EUserFailure> Failure = RepairFailureOf(Error, SettingsNotSavedDamagedText)) throw *Failure;
    throw;
  }
}

void TMainLogic::HandleException(std::exception_ptr Error) {
  const TExceptionVerdict Verdict = JudgeException(Error);
  if (!Verdict.Fatal) {
    TMsg::Error(Verdict.LogText, MsgMain);
    FParts.Prompts.Error(Verdict.BoxText);
    return;
  }
  FParts.Db.Close();
  TMsg::Fatal(Verdict.LogText, MsgMain);
  FParts.Prompts.Error(Verdict.BoxText);
  FParts.Db.Close();
  FTerminated = true;
  FForm.CloseWindow();
}

TOverviewLogic& TMainLogic::View(TViewKind Kind) {
  switch (Kind) {
    case TViewKind::Own: return FParts.Own;
    case TViewKind::Unassigned: return FParts.Unassigned;
    case TViewKind::All: break;
  }
  return FParts.All;
}

void TMainLogic::SaveGridColumns() {
  if (!FCurrentView) return;
  TOverviewLogic& Shown = View(*FCurrentView);
  Shown.SaveGridColumns();
  FChoices.GridColumns[static_cast<std::size_t>(*FCurrentView)] = Shown.Columns;
}

int WheelListIndex(int ItemIndex, int Count, int Delta) {
  if (Delta > 0) {
    if (ItemIndex > 0) return ItemIndex - 1;
    if (Count > 0 && ItemIndex != 0) return Count - 1;
    return ItemIndex;
  }
  // Past the last item nothing is selected (-1); the next step takes the first.
  if (ItemIndex >= Count - 1) return ItemIndex == Count - 1 ? -1 : ItemIndex;
  return ItemIndex + 1;
}

}  // namespace kemu
