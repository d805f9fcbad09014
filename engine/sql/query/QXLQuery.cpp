/*
 * Implements the query dataset. The text's change hook parses the parameters again, and the data
 * link runs the query again when the master moves. ExecuteStep hands the text and the parameter
 * values to an SQL processor, and the cursor it opens becomes the dataset's handle. PrepareStep
 * governs the processor's life: it reuses a kept processor whose text and options match, and when
 * the last database use ends it parks a reusable processor in FKeptHandle. Open reaches
 * ExecuteStep(true) through CreateCursorHandle; ExecSQL calls ExecuteStep(false).
 */
#include "engine/sql/query/QXLQuery.h"

#include <optional>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLFormEditorMode.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/lexer/QXLSQLParams.h"
#include "engine/sql/statements/QXLSQLProcessor.h"
#include "engine/sql/statements/QXLSubqueryStatement.h"

namespace qxl {

namespace {

// A colon between two double quotes is no parameter: hidden from the
// parameter parser and put back in its output.
constexpr std::string_view QuotedColon = "\":\"";
constexpr std::string_view CutColon = "\"<cut colon>\"";

// The search resumes just past the inserted To, so a To that contains From (CutColon put back as
// QuotedColon, or the reverse) is not scanned again.
std::string ReplaceAll(std::string Text, std::string_view From, std::string_view To) {
  for (std::size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
    Text.replace(At, From.size(), To);
  return Text;
}

}  // namespace

// ---- Data link ------------------------------------------------------------------

TDataSet* TQXLQueryDataLink::DetailDataSet() const { return &FQuery; }

void TQXLQueryDataLink::ActiveChanged() {
  // The query runs again whenever the master's active state changes while the query is open;
  // RefreshParams then checks the master itself.
  if (FQuery.Active()) FQuery.RefreshParams();
}

void TQXLQueryDataLink::RecordChanged(TField* Field) {
  // Only a record-wide notice (Field null) runs the query again; a notice for a single field is
  // ignored.
  if (!Field && FQuery.Active()) FQuery.RefreshParams();
}

void TQXLQueryDataLink::CheckBrowseMode() {
  if (FQuery.Active()) FQuery.CheckBrowseMode();
}

// ---- Life -----------------------------------------------------------------------

TQXLQuery::TQXLQuery(const TComponent* Owner, bool OwnerInDesignMode)
    : TQXLDataSet(Owner, OwnerInDesignMode), FParams(this), FDataLink(std::make_unique<TQXLQueryDataLink>(*this)) {
  // Every edit of the lines reaches SQLChanged through this hook.
  FSQL.OnChange = [this] { SQLChanged(); };
}

TQXLQuery::~TQXLQuery() {
  try {
    CloseByDatabase();
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
  // The base's destructor no longer reaches this class's steps: whatever
  // is still held is let go here.
  FExternalHandle = nullptr;
  FStmtHandle.reset();
  FKeptHandle.reset();
  FDataLink.reset();
}

void TQXLQuery::CloseByDatabase() {
  CloseAndUnprepare();
  // A kept result table does not outlive the use of the database.
  FKeptResult.Drop();
}

void TQXLQuery::CloseAndUnprepare() {
  Close();
  UnPrepare();
}

void TQXLQuery::SetDatabaseUse(std::int32_t Reason, bool On) {
  // A closed result is not shown again: the next open runs the text with
  // the parameter values it has then.
  if (!On && Reason == duOpenCursor) FExternalHandle = nullptr;
  // Reasons are the bits 0 to 15. When the reason being switched off is the last one still in use,
  // the statement is unprepared with KeepParse, so an implicit prepare ends but a processor that
  // can run again is parked.
  if (!On && Reason >= 0 && Reason <= 15 && DatabaseInUse(Reason)) {
    bool Last = true;
    for (std::int32_t Other = 0; Other < 16; ++Other)
      if (Other != Reason && DatabaseInUse(Other)) Last = false;
    if (Last) {
      try {
        PrepareStep(false, true);
      } catch (...) {
        // If unpreparing throws, the base still records the use as ended before the error goes on.
        TQXLDataSet::SetDatabaseUse(Reason, On);
        throw;
      }
    }
  }
  TQXLDataSet::SetDatabaseUse(Reason, On);
}

// ---- SQL text and parameters ------------------------------------------------------

void TQXLQuery::SetSQL(const std::vector<std::string>& Lines) {
  // Comparing with the current lines first avoids closing an open dataset when the same text is
  // assigned again.
  if (Lines == FSQL.Lines()) return;
  CloseAndUnprepare();
  FSQL.BeginUpdate();
  FSQL.Assign(Lines);
  FSQL.EndUpdate();
}

void TQXLQuery::SQLChanged() {
  // A kept result table serves the next text too.
  CloseAndUnprepare();
  const std::string Whole = FSQL.Text();
  // The fresh list takes the values of the old parameters that have the same names, so values
  // survive an edit of the text. Names no longer in the text are dropped when FParams is replaced.
  if (FParamCheck || FormEditorMode) {
    TParams Fresh(this);
    FText = ReplaceAll(Fresh.ParseSQL(ReplaceAll(Whole, QuotedColon, CutColon), true), CutColon, QuotedColon);
    Fresh.AssignValues(FParams);
    FParams.Assign(Fresh);
  } else {
    // Without ParamCheck the parameter list is left as it was.
    FText = Whole;
  }
  DataEvent(dePropertyChange);
}

void TQXLQuery::SetDataSource(TDataSource* Value) {
  CheckDataSourceLink(*this, Value);
  FDataLink->SetDataSource(Value);
}

// Only master fields named like a parameter count, and a detail field is added only when the query
// has a field of that name, so the two lists can differ in length.
void TQXLQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSet* Master = DataSource() ? DataSource()->DataSet() : nullptr;
  if (!Master) return;
  for (std::int32_t I = 0; I < FParams.Count(); ++I) {
    TField* MasterField = Master->FindField(FParams[I].Name);
    if (!MasterField) continue;
    MasterFields.push_back(MasterField);
    if (TField* Own = FindField(FParams[I].Name)) DetailFields.push_back(Own);
  }
}

void TQXLQuery::PSSetParams(const TParams& Values) {
  // An empty Values keeps the current parameters. Either way the dataset closes, so the next open
  // runs with them.
  if (Values.Count() > 0) FParams.Assign(Values);
  Close();
}

void TQXLQuery::PSSetCommandText(const std::string& CommandText) {
  // A non-empty text goes through the lines, so SQLChanged closes, unprepares and parses the
  // parameters again; an empty one changes nothing.
  if (!CommandText.empty()) FSQL.SetText(CommandText);
}

void TQXLQuery::RefreshParams() {
  DisableControls();
  // The controls are enabled again on every exit, including when Open throws.
  const TQXLScopeExit enable([this] { EnableControls(); });
  TDataSet* Master = DataSource() ? DataSource()->DataSet() : nullptr;
  // A master in the dsSetKey state does not make the query run again.
  if (Master && Master->Active() && Master->State() != dsSetKey) {
    Close();
    Open();
  }
}

void TQXLQuery::SetParamsFromMaster() {
  // Called only when DataSource() is set, as ExecuteStep checks.
  TDataSet* Master = DataSource()->DataSet();
  if (!Master) return;
  for (std::int32_t I = 0; I < FParams.Count(); ++I) {
    TParam& P = FParams[I];
    // Bound parameters keep the value the program gave. A null master value is typed ftInteger, so
    // the parameter still has a known type.
    if (P.Bound) continue;
    const TField& Field = Master->FieldByName(P.Name);
    P.DataType = Field.DataType();
    P.Value = Field.AsVariant();
    if (P.IsNull()) P.DataType = ftInteger;
  }
}

void TQXLQuery::TransferParams() {
  // With no parameters, the processor's own list is left untouched.
  if (FParams.Count() == 0) return;
  TQXLSQLParams& Target = FStmtHandle->SQLParams();
  Target.Clear();
  for (std::int32_t I = 0; I < FParams.Count(); ++I) {
    const TParam& P = FParams[I];
    TQXLSQLParam* Value = Target.AddCreated();
    Value->Name = P.Name;
    // An untyped parameter passes its value as it is; a null untyped one is added with no value.
    if (P.DataType == ftUnknown) {
      if (!P.IsNull()) Value->SetAsVariant(P.Value);
      continue;
    }
    // A typed parameter is first cleared to the base type matching its field type, so a null value
    // still carries that type.
    Value->Clear(AdvancedToBaseFieldType(FieldTypeToAdvancedFieldType(P.DataType)));
    if (P.IsNull()) continue;
    switch (P.DataType) {
      case ftTime: {
        TQXLVariant DateTime;
        DateTime.SetAsVariant(P.Value);
        Value->SetAsTTime(DateTime.GetAsTDateTime());
        break;
      }
      case ftBlob:
      case ftGraphic: {
        TQXLVariant Bytes;
        Bytes.SetAsVariant(P.Value);
        // A string variant is taken directly as raw bytes; any other variant is converted through
        // TQXLVariant.
        const std::string Data = P.Value.VType() == varString ? P.Value.Get<std::string>() : Bytes.GetAsAnsiString();
        Value->Clear(bftBlob);
        Value->SetData(Data.data(), static_cast<std::int32_t>(Data.size()), bftBlob, true);
        break;
      }
      case ftMemo:
      case ftFmtMemo:
        Value->Clear(bftVarchar);
        Value->SetAsVariant(P.Value);
        break;
      case ftWideMemo:
        Value->Clear(bftWideVarchar);
        Value->SetAsVariant(P.Value);
        break;
      default:
        Value->SetAsVariant(P.Value);
        break;
    }
  }
}

// ---- Preparing and running ---------------------------------------------------------

void TQXLQuery::SetPrepared(bool Value) {
  if (Value)
    Prepare();
  else
    UnPrepare();
}

void TQXLQuery::Prepare() {
  SetDatabaseUse(duPrepared, true);
  try {
    PrepareStep(true);
  } catch (...) {
    SetDatabaseUse(duPrepared, false);
    throw;
  }
}

void TQXLQuery::UnPrepare() {
  PrepareStep(false);
  SetDatabaseUse(duPrepared, false);
  FKeptHandle.reset();
}

void TQXLQuery::PrepareStep(bool Value, bool KeepParse) {
  if (Handle()) {
    if (Value) throw EQXLException(30141, "Cannot perform this operation on an open dataset");
    FHandle = nullptr;
    FExternalHandle = nullptr;
  }
  // When already in the wanted state nothing more is done, though an open handle was released
  // above when unpreparing.
  if (FPrepared == Value) return;
  if (Value) {
    FRowsAffected = -1;
    FCheckRowsAffected = true;
    const std::string Text = FSQL.Text();
    // A text shorter than two characters counts as no statement.
    if (Text.size() < 2) throw EQXLException(30142, "No SQL statement available");
    std::unique_ptr<TQXLSQLProcessor> Kept = std::move(FKeptHandle);
    // The kept processor is reused only if the text, RequestLive and InMemory all match. Otherwise
    // the local Kept frees it when this block ends.
    if (Kept && Kept->SqlText() == Text && Kept->FRequestLive == FRequestLive && Kept->FInMemory == InMemory()) {
      FStmtHandle = std::move(Kept);
    } else {
      auto Processor = std::make_unique<TQXLLocalSQLProcessor>(this);
      Processor->FRequestLive = FRequestLive;
      Processor->FInMemory = InMemory();
      // FKeptResult is declared before the processor members, so it outlives the processors that
      // point to it.
      Processor->FKeptResult = &FKeptResult;
      Processor->PrepareStatement(Text);
      FStmtHandle = std::move(Processor);
    }
    // A new prepare has not run yet, so RowsAffected falls back to FRowsAffected, which is -1.
    FHandleRan = false;
  } else {
    // The result cursor belongs to the processor: the dataset lets go of it first.
    FExternalHandle = nullptr;
    // The count of a run that opened no cursor is saved before the processor goes, so RowsAffected
    // can still return it.
    if (FStmtHandle && FCheckRowsAffected && FHandleRan) FRowsAffected = static_cast<std::int32_t>(FStmtHandle->FRowsAffected);
    if (KeepParse && FStmtHandle && FStmtHandle->KeepsStatement()) {
      // The result is released, but the parsed statement stays with the processor for the next
      // prepare of the same text.
      FStmtHandle->ReleaseResult();
      FKeptHandle = std::move(FStmtHandle);
    } else {
      FStmtHandle.reset();
    }
  }
  FPrepared = Value;
}

std::int32_t TQXLQuery::RowsAffected() const {
  if (FStmtHandle && FHandleRan) return static_cast<std::int32_t>(FStmtHandle->FRowsAffected);
  return FRowsAffected;
}

TQXLCursor* TQXLQuery::ExecuteStep(bool ForOpen) {
  if (FSQL.Count() == 0) throw EQXLException(20034, "No SQL statement available");
  PrepareStep(true);
  // Parameters are filled from the master, then copied into the processor's list, before every
  // run.
  if (DataSource()) SetParamsFromMaster();
  TransferParams();
  FHandleRan = true;
  TQXLCursor* Cursor = nullptr;
  if (ForOpen) {
    Cursor = FStmtHandle->OpenQuery();
    if (Cursor) {
      Cursor->KeepProjection(true);
      // The statement opened the cursor on its table in this run: its
      // definitions are not copied from the table a second time.
      HandleDefinitionsAreFresh();
      FExternalHandle = Cursor;
      TakeReadOnly(FStmtHandle->FReadOnly || (Database() && Database()->ReadOnly));
    }
  } else {
    FStmtHandle->ExecuteQuery();
  }
  // A run that opened a cursor has no row count to save. After a run without a result, the count
  // is saved when the processor is unprepared.
  FCheckRowsAffected = Cursor == nullptr;
  return Cursor;
}

void TQXLQuery::ExecSQL() {
  CheckInactive();
  // The scope marks the database as used for ExecSQL while the call lasts.
  TDatabaseUseScope Use(*this, duExecSQL);
  ExecuteStep(false);
}

TQXLCursor* TQXLQuery::CreateCursorHandle() {
  std::optional<TQXLRestore<bool>> silent;
  // The database's SilentMode is held true through silent, which lives until the method returns.
  if (TQXLDatabase* Db = Database()) silent.emplace(Db->SilentMode, true);
  // A cursor that ExecuteStep already opened is handed over instead of running the text again.
  if (FExternalHandle) return FExternalHandle;
  return ExecuteStep(true);
}

void TQXLQuery::Refresh() {
  if (Active() && ReadOnly()) {
    Close();
    Open();
    return;
  }
  TQXLDataSet::Refresh();
}

std::unique_ptr<TQXLSubqueryCommand> TQXLQuery::CreateSubqueryCommand(TQXLLexer& Lexer) {
  return std::make_unique<TQXLSubqueryStatement>(Lexer, this);
}

}  // namespace qxl
