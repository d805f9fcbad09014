// The table component's cursor and settings: the local cursor opened on the
// named table with the component's and its database's settings, the active
// index by name or by fields, the definitions read from the table, and the
// answers it passes on from its cursor.
#include "engine/datasets/table/QXLTable.h"

#include <algorithm>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/schema/QXLConstraintDef.h"
#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/QXLSession.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/abstract/QXLFormEditorMode.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLFieldDefConversion.h"
#include "engine/datasets/QXLIndexDefConversion.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/QXLWaitForm.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/export/QXLExportToSqlOptions.h"

namespace qxl {

namespace {

// Strips only spaces, not tabs: "  ab " gives first 2 and last 3, so the result is "ab"; an empty
// text or one of only spaces gives an empty string.
std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

// Two column lists name the same columns in the same order, in any letter case.
bool SameColumns(const std::string& A, const std::string& B) {
  std::vector<std::string> left, right;
  SplitFieldList(left, A);
  SplitFieldList(right, B);
  // Lists of different lengths never match, so "ID" does not match "ID;NAME".
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (!SameNameIgnoringCase(left[i], right[i])) return false;
  return true;
}

}  // namespace

TQXLTable::TQXLTable(const TComponent* Owner, bool OwnerInDesignMode)
    : TQXLDataSet(Owner, OwnerInDesignMode),
      FMasterLink(std::make_unique<TMasterDataLink>(this)),
      FExportToSqlOptions(std::make_unique<TQXLExportToSqlOptions>()) {
  // The link owned by this component sends master changes back to it, capturing this.
  FMasterLink->OnMasterChange = [this] { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
}

TQXLTable::~TQXLTable() {
  try {
    Close();
  } catch (...) {
    // A failed close at destruction cannot be reported.
  }
  // The link is released explicitly after Close, before the other members are destroyed.
  FMasterLink.reset();
}

// ---- Settings ----------------------------------------------------------------

void TQXLTable::SetTableName(const std::string& Value) {
  // Raises while the table is open; marking the index definitions outdated makes the next open or
  // fields-based index choice read them again.
  CheckInactive();
  FTableName = Value;
  FIndexDefsOutdated = true;
  DataEvent(dePropertyChange);
}

void TQXLTable::SetExclusive(bool Value) {
  CheckInactive();
  FExclusive = Value;
}

void TQXLTable::SetTemporary(bool Value) {
  CheckInactive();
  FTemporary = Value;
  // Clearing the flag leaves the database name as it was.
  if (Value) SetDatabaseName("TEMP");
}

void TQXLTable::CheckTableName() const {
  if (Trimmed(FTableName).empty()) DatabaseError("Missing TableName property", this);
}

void TQXLTable::CheckNotInTransaction(std::int32_t Code, const char* Operation) const {
  TQXLDatabase* database = Database();
  TQXLBaseSession* session = database ? database->Handle() : nullptr;
  // With no database or no session handle the check passes without a word.
  if (session && session->FInTransaction)
    throw EQXLException(Code, "Cannot perform '%s' operation on a database in transaction", {std::string(Operation)});
}

// ---- Cursors -------------------------------------------------------------------

std::unique_ptr<TQXLLocalCursor> TQXLTable::OpenLocalCursor(bool KeepOpenLock) {
  std::unique_ptr<TQXLLocalCursor> cursor = NewMaintenanceCursor();
  // The maintenance cursor's settings (exclusive, writable) are replaced here by the component's
  // own settings for an ordinary open.
  MarkCursorForOpen(*cursor, KeepOpenLock);
  // Field objects made by the program name columns the definitions must show.
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields(i);
    // A data field object with no matching definition is added, so the opened table shows that
    // column.
    if (field.FieldKind == fkData && !FieldDefsContainName(FieldDefs(), field.FieldName))
      FieldDefs().Add(field.FieldName, field.DataType(), field.Size, field.Required);
  }
  if (FTemporary || InMemory()) {
    // Such a table is made from the component's definitions when a designer opens it.
    if (FieldDefs().Count() == 0) AdvFieldDefsToFieldDefs(AdvFieldDefs(), FieldDefs());
    if (FieldDefs().Count() > 0) FieldDefsToQXLFieldDefs(FieldDefs(), QXLFieldDefs());
    if (IndexDefs().Count() > 0) {
      IndexDefsToAdvIndexDefs(IndexDefs(), AdvIndexDefs());
      AdvIndexDefsToQXLIndexDefs(AdvIndexDefs(), QXLIndexDefs(), QXLFieldDefs());
    }
  }
  // The table is opened by the QXL-level definitions, so every conversion above must run before
  // this line.
  cursor->OpenTableByFieldDefs(&QXLFieldDefs(), &QXLIndexDefs(), &QXLConstraintDefs());
  return cursor;
}

void TQXLTable::MarkCursorForOpen(TQXLLocalCursor& Cursor, bool KeepOpenLock) {
  Cursor.MarkExclusive(FExclusive);
  Cursor.MarkKeepOpenLock(KeepOpenLock);
  // Read-only when either the component or its database is read-only.
  Cursor.MarkReadOnly(ReadOnly() || Database()->ReadOnly);
  Cursor.MarkRepairing(FIsRepairing);
}

std::unique_ptr<TQXLLocalCursor> TQXLTable::NewMaintenanceCursor() {
  TQXLDatabase* database = Database();
  // Raises 10282 when there is no database component or it has no session handle.
  if (!database || !database->Handle()) throw EQXLException(10282, "Nil pointer occured");
  auto cursor = std::make_unique<TQXLLocalCursor>();
  cursor->SetSession(database->Handle());
  cursor->SetTableName(FTableName);
  cursor->MarkExclusive(true);
  cursor->MarkReadOnly(false);
  cursor->MarkInMemory(InMemory());
  cursor->MarkTemporary(FTemporary);
  // In memory, temp files are always disabled; a temporary database uses this component's
  // DisableTempFiles, and any other uses the database's setting.
  if (InMemory())
    cursor->MarkTempFilesDisabled(true);
  else
    cursor->MarkTempFilesDisabled(database->Temporary() ? DisableTempFiles : database->DisableTempFiles);
  if (!FIgnoreDesignMode) cursor->MarkDesignMode(FormEditorMode);
  return cursor;
}

TQXLCursor* TQXLTable::CreateCursorHandle() {
  CheckTableName();
  FIndexDefsOutdated = true;
  // An external cursor comes first; a parked cursor is reattached only when there is none.
  TQXLCursor* cursor = FExternalHandle;
  if (!cursor && FHandleParked) {
    cursor = ReattachParkedHandle();
  } else {
    if (!cursor) {
      // An open that does not read is its owner's, which reads under a scope
      // of its own next (see SetReadOnOpen).
      std::unique_ptr<TQXLLocalCursor> local = OpenLocalCursor(!ReadOnOpen());
      // The read-only state the cursor actually got is taken back into the component.
      TakeReadOnly(local->IsReadOnly());
      FLocalHandle = local.get();
      // Ownership moves to AdoptHandle, and FLocalHandle is only a non-owning pointer to the same
      // cursor.
      cursor = AdoptHandle(std::move(local));
      HandleDefinitionsAreFresh();
    }
    // Runs for both an external and a new local cursor, but not for a reattached parked one.
    ReadIndexDefsFrom(*cursor);
  }
  const std::string name = ResolveIndexName(FIndexName, FFieldsIndex, cursor);
  // An empty resolved name leaves the cursor on the index it opened with; a missing named index
  // raises inside ResolveIndexName.
  if (!name.empty()) cursor->SetIndexName(name);
  return cursor;
}

void TQXLTable::RepairOpen() {
  TDatabaseUseScope use(*this, duRepairOpen);
  FIsRepairing = true;
  // The flag is cleared even when the open raises, and the cursor is discarded at once.
  TQXLScopeExit reset([this] { FIsRepairing = false; });
  OpenLocalCursor().reset();
}

// ---- Definitions -------------------------------------------------------------

void TQXLTable::UpdateFieldDefs() {
  // Does nothing while the table has a cursor; otherwise a short-lived cursor is opened just to
  // read the definitions.
  if (Handle()) return;
  TDatabaseUseScope use(*this, duFieldDefs);
  std::unique_ptr<TQXLLocalCursor> cursor = OpenLocalCursor();
  ReadFieldDefsFrom(*cursor);
}

void TQXLTable::UpdateIndexDefs() {
  if (!FIndexDefsOutdated) return;
  TDatabaseUseScope use(*this, duIndexDefs);
  // Field definitions come first, because the index conversions below look fields up in them.
  UpdateFieldDefs();
  if (Handle()) {
    ReadIndexDefsFrom(*Handle());
    return;
  }
  std::unique_ptr<TQXLLocalCursor> temporary = OpenLocalCursor();
  ReadIndexDefsFrom(*temporary);
}

void TQXLTable::ReadIndexDefsFrom(TQXLCursor& Cursor) {
  TQXLIndexDefs* indexes = Cursor.GetIndexDefs();
  if (!indexes) throw EQXLException(10283, "Nil pointer occured");
  // The definitions pass cursor to QXLIndexDefs to AdvIndexDefs to IndexDefs, and
  // RestructureIndexDefs is reset to match, so a restructure starts from the table's current
  // indexes.
  QXLIndexDefs().Assign(*indexes);
  QXLIndexDefsToAdvIndexDefs(*indexes, AdvIndexDefs());
  AdvIndexDefsToIndexDefs(AdvIndexDefs(), IndexDefs());
  RestructureIndexDefs().Assign(AdvIndexDefs(), false);
  FIndexDefsOutdated = false;
}

// ---- Index selection ---------------------------------------------------------

std::string TQXLTable::ResolveIndexName(const std::string& Value, bool FieldsIndex, TQXLCursor* Cursor) {
  // A name of only spaces selects no index.
  if (Trimmed(Value).empty()) return {};
  if (!FieldsIndex) {
    // A named index is checked only when a cursor with index definitions is at hand; the name is
    // returned as given, untrimmed.
    if (Cursor && Cursor->GetIndexDefs() && !Cursor->GetIndexDefs()->GetIndexDefByName(Value))
      throw EQXLException(10325, "Cannot find index %s", {Value});
    return Value;
  }
  if (FIndexDefsOutdated && Cursor)
    ReadIndexDefsFrom(*Cursor);
  else
    UpdateIndexDefs();
  for (std::int32_t i = 0; i < IndexDefs().Count(); ++i)
    if (SameColumns(IndexDefs()[i].Fields, Value)) return IndexDefs()[i].Name;
  DatabaseErrorFmt(this, "No index for fields '%s'", Value);
}

void TQXLTable::SetIndex(const std::string& Value, bool FieldsIndex) {
  if (Active()) CheckBrowseMode();
  if (Active() && (Value != FIndexName || FieldsIndex != FFieldsIndex)) {
    // The name is resolved before anything is stored, so a bad value raises while FIndexName keeps
    // its old value.
    const std::string name = ResolveIndexName(Value, FieldsIndex, Handle());
    SwitchToIndex(name);
    ApplyMasterRange();
  }
  // While inactive, the value is only stored; CreateCursorHandle resolves it at the next open.
  FIndexName = Value;
  FFieldsIndex = FieldsIndex;
  if (Active()) Resync(false, false);
}

TField& TQXLTable::GetIndexField(std::int32_t Index) const {
  if (Index < 0 || Index >= IndexFieldCount()) DatabaseError("Field index out of range", this);
  // The map holds field numbers, which start at 1, so a definition is found at number - 1.
  const std::int32_t number = IndexFieldMap()[static_cast<std::size_t>(Index)];
  for (std::int32_t i = 0; i < FieldCount(); ++i)
    if (Fields(i).FieldNo() == number) return Fields(i);
  // Without a cursor, or for number 0, the message names the bare number.
  const std::string name =
      Handle() && number > 0 ? Handle()->VisibleFieldDefs()->GetDef(number - 1)->Name : std::to_string(number);
  DatabaseErrorFmt(this, "Cannot access index field '%s'", name);
}

// ---- Passed on to the cursor ---------------------------------------------------

std::string TQXLTable::FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                         const std::vector<std::string>& AscDescList,
                                         const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) {
  return Cursor(10284).FindOrCreateIndex(FieldNamesList, AscDescList, CaseSensitivityList, IsCreated);
}

bool TQXLTable::IndexExists(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                            const std::vector<std::string>& CaseSensitivityList) {
  return Cursor(10285).IndexExists(FieldNamesList, AscDescList, CaseSensitivityList);
}

void TQXLTable::ApplyDistinct(const std::vector<std::string>& FieldNamesList,
                              const std::vector<std::string>& AscDescList,
                              const std::vector<std::string>& CaseSensitivityList) {
  TQXLCursor& cursor = Cursor(10286);
  cursor.ApplyDistinct(FieldNamesList, AscDescList, CaseSensitivityList);
  // The component takes the index the cursor chose, through SetIndex, which checks it and resyncs
  // when active.
  SetIndexName(cursor.IndexName());
}

void TQXLTable::ApplyDistinct(TQXLDataSet& DataSet) {
  // Without a cursor on the other dataset this table's own cursor is used, so its index name is
  // set to itself.
  TQXLCursor& other = DataSet.Handle() ? *DataSet.Handle() : Cursor(10287);
  TQXLCursor& cursor = Cursor(10287);
  SetIndexName(other.IndexName());
  cursor.SetDistinctFieldCount(other.DistinctFieldCount());
  cursor.DisableRecordBitmap();
}

std::int64_t TQXLTable::LastAutoincValue(std::int32_t FieldIndex) {
  return Cursor(10311).LastAutoincValue(FieldIndex);
}

std::int64_t TQXLTable::LastAutoincValue(const std::string& FieldName) {
  // FieldNo starts at 1, while the cursor takes a zero-based field index.
  return LastAutoincValue(FieldByName(FieldName).FieldNo() - 1);
}

bool TQXLTable::IsRecordLocked() {
  // Answers false when there is no cursor or no current record buffer.
  if (!Handle() || !ActiveBuffer()) return false;
  return Handle()->IsRecordLocked(ActiveBuffer());
}

bool TQXLTable::Exists() {
  // An empty database name gives false without trying.
  if (DatabaseName().empty()) return false;
  try {
    TQXLDatabase* database = Database();
    if (database) return database->TableExists(FTableName);
    database = OpenDatabase();
    // A database opened only for this question is closed on every way out.
    TQXLScopeExit close(QXLQuietly([this, database] { CloseDatabase(database); }));
    return database->TableExists(FTableName);
  } catch (...) {
    // Any failure reads as a table that does not exist.
    return false;
  }
}

}  // namespace qxl
