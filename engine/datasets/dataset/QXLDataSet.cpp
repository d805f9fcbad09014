// The engine dataset's life: its database held through its reasons, the
// cursor made and freed with the dataset, the definitions read from the open
// table, the index field map and the key buffers.
#include "engine/datasets/dataset/QXLDataSet.h"

#include <cstring>
#include <utility>

#include "engine/core/schema/QXLConstraintDef.h"
#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableScope.h"
#include "engine/core/abstract/QXLFormEditorMode.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLEngineError.h"
#include "engine/datasets/QXLFieldDefConversion.h"
#include "engine/datasets/QXLUserInterface.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLSessionComponent.h"

namespace qxl {

// Every definition container is made here and never replaced, so the accessors that dereference
// them never meet a null pointer.
TQXLDataSet::TQXLDataSet(const TComponent* Owner, bool OwnerInDesignMode)
    : FOwner(Owner),
      FQXLFieldDefs(std::make_unique<TQXLFieldDefs>()),
      FQXLIndexDefs(std::make_unique<TQXLIndexDefs>()),
      FQXLConstraintDefs(std::make_unique<TQXLConstraintDefs>()),
      FAdvFieldDefs(std::make_unique<TQXLAdvFieldDefs>()),
      FAdvIndexDefs(std::make_unique<TQXLAdvIndexDefs>()),
      FRestructureFieldDefs(std::make_unique<TQXLAdvFieldDefs>()),
      FRestructureIndexDefs(std::make_unique<TQXLAdvIndexDefs>()) {
  if (OwnerInDesignMode) FormEditorMode = true;
}

TQXLDataSet::~TQXLDataSet() {
  try {
    Close();
  } catch (...) {
    // A failed close at destruction cannot be reported.
  }
  // A close that failed half-way leaves nothing held.
  try {
    FreeKeyBuffers();
    DestroyCursorHandle();
    // All sixteen reasons are cleared; SetDatabaseUse skips reasons not held, and clearing the
    // last held one releases the database.
    for (std::int32_t reason = 0; reason < 16; ++reason) SetDatabaseUse(reason, false);
  } catch (...) {
  }
}

// ---- Database use ----------------------------------------------------------

TQXLSession* TQXLDataSet::DBSession() const {
  if (FDatabase) return FDatabase->Session();
  TQXLSession* named = SessionList().FindSession(FSessionName);
  return named ? named : DefaultSession();
}

TQXLDatabase* TQXLDataSet::OpenDatabase() {
  TQXLSession* session = SessionList().FindSession(FSessionName);
  if (!session) DatabaseErrorFmt(this, "Invalid session name '%s'", FSessionName);
  // A database component left in the default session joins the session the
  // dataset names, when that one has none of the name.
  if (!FSessionName.empty() && !FDatabaseName.empty() && !session->FindDatabase(FDatabaseName)) {
    TQXLSession* fallback = DefaultSession();
    TQXLDatabase* stray = fallback && fallback != session ? fallback->FindDatabase(FDatabaseName) : nullptr;
    // Only a non-temporary database of that name in the default session is moved over, and only
    // when the named session lacks one; OpenDatabaseForOwner then finds it there.
    if (stray && !stray->Temporary()) {
      stray->SetSessionName(FSessionName);
      stray->AttachSession(true);
    }
  }
  return session->OpenDatabaseForOwner(FDatabaseName, FOwner);
}

void TQXLDataSet::CloseDatabase(TQXLDatabase* Database) {
  if (Database && Database->Session()) Database->Session()->CloseDatabase(Database);
}

void TQXLDataSet::SetDatabaseUse(std::int32_t Reason, bool On) {
  if (Reason < 0 || Reason > 15) DatabaseErrorFmt(this, "Invalid database use %d", Reason);
  // Each reason is one bit of FDBFlags: reason 10 (duTransaction) is 0x0400; reasons 0 and 10 held
  // together give 0x0401.
  const auto bit = static_cast<std::uint16_t>(1u << Reason);
  if (On) {
    if (FDBFlags & bit) return;
    // Only the first reason opens the database, and its bit is set only after OpenDatabase and
    // AddDataSet return, so a failing open leaves no reason recorded.
    if (FDBFlags == 0) {
      FDatabase = OpenDatabase();
      FDatabase->AddDataSet(this);
    }
    FDBFlags = static_cast<std::uint16_t>(FDBFlags | bit);
    return;
  }
  if (!(FDBFlags & bit)) return;
  FDBFlags = static_cast<std::uint16_t>(FDBFlags & ~bit);
  // The database is released only when no bit is left; FDatabase is cleared before the dataset
  // leaves the database's list, and the close runs under the session's lock.
  if (FDBFlags != 0 || !FDatabase) return;
  TQXLDatabase* database = FDatabase;
  FDatabase = nullptr;
  database->RemoveDataSet(this);
  if (TQXLSession* session = database->Session()) {
    TQXLSessionLock lock(*session);
    CloseDatabase(database);
  }
}

void TQXLDataSet::CloseByDatabase() { Close(); }

void TQXLDataSet::GetDatabaseNameList(std::vector<std::string>& List) const {
  List.clear();
  if (TQXLSession* session = DBSession()) session->GetDatabaseNames(List);
}

// ---- Properties ------------------------------------------------------------

void TQXLDataSet::SetDatabaseName(const std::string& Value) {
  if (Value != FDatabaseName) {
    CheckInactive();
    if (FDatabase) DatabaseError("Cannot perform this operation on an open database", this);
    FDatabaseName = Value;
    DataEvent(dePropertyChange);
  }
  // Recomputed even when the name did not change, so "memory" or "Memory" both turn InMemory on
  // and any other name turns it off.
  FInMemory = SameNameIgnoringCase(FDatabaseName, "MEMORY");
}

void TQXLDataSet::SetSessionName(const std::string& Value) {
  CheckInactive();
  FSessionName = Value;
  DataEvent(dePropertyChange);
}

void TQXLDataSet::SetInMemory(bool Value) {
  CheckInactive();
  if (Value)
    SetDatabaseName("MEMORY");
  else
    FInMemory = false;
}

void TQXLDataSet::SetReadOnly(bool Value) {
  CheckInactive();
  FReadOnly = Value;
}

bool TQXLDataSet::CanModify() const { return TDataSet::CanModify() && !FReadOnly; }

// ---- Cursor ------------------------------------------------------------------

TQXLCursor& TQXLDataSet::Cursor(std::int32_t Code) const {
  if (!FHandle) throw EQXLException(Code, "Nil pointer occured");
  return *FHandle;
}

TQXLCursor* TQXLDataSet::AdoptHandle(std::unique_ptr<TQXLCursor> Cursor) {
  FOwnedHandle = std::move(Cursor);
  return FOwnedHandle.get();
}

// FHandle is dropped first; the owned cursor is freed unless it is the external handle, which this
// dataset never frees.
void TQXLDataSet::DestroyCursorHandle() {
  FHandle = nullptr;
  if (FOwnedHandle && FOwnedHandle.get() != FExternalHandle) {
    // A projection's visible fields go with the cursor.
    FOwnedHandle->KeepProjection(false);
    FOwnedHandle.reset();
  }
}

void TQXLDataSet::CheckCursorError() const {
  CheckEngineError(FHandle->ErrorCode(), FHandle->ErrorMessage());
}

std::int32_t TQXLDataSet::BookmarkOffset() const { return Cursor(10034).Layout().BookmarkOffset; }

void TQXLDataSet::InternalOpen() {
  if (FDatabaseName.empty()) DatabaseError("DatabaseName property is blank", this);
  // The database is held before the cursor is made, because the cursor needs it; the catch block
  // undoes the steps in reverse order.
  SetDatabaseUse(duOpenCursor, true);
  try {
    if (!FHandle) FHandle = CreateCursorHandle();
    if (!FHandle) throw EQXLException(20001, "Error creating table handle");
    // The bookmark is the 7 bytes behind the cursor's record, the identity bytes and the flag
    // byte.
    BookmarkSize = BookmarkBytes;
    InternalInitFieldDefs();
    BuildIndexFieldMap();
    FHandle->ReleaseEditRecord();
    // GUID fields get a fixed Size of 38 after the definitions are read, overriding whatever the
    // conversion gave them.
    for (std::int32_t i = 0; i < FieldDefs().Count(); ++i)
      if (FieldDefs()[i].DataType == ftGuid) FieldDefs()[i].Size = 38;
    FHandle->SetFilterDataset(this);
    // The calculated fields live behind the bookmark of every record buffer.
    std::int32_t calculated = 0;
    // Each calculated field takes 1 + DataSize bytes: calculated fields of 4 and 8 bytes make 1+4
    // + 1+8 = 14 extra bytes, so the record buffer is RecordSize + 14.
    for (std::int32_t i = 0; i < FieldCount(); ++i)
      if (Fields(i).Calculated()) calculated += 1 + Fields(i).DataSize();
    TQXLRecordLayout layout = FHandle->Layout();
    layout.RecordBufferSize = layout.RecordSize + calculated;
    FHandle->SetLayout(layout);
    if (Filtered())
      ActivateFilters();
    else
      DeactivateFilters();
    ResetCursorRange();
    ApplyMasterRange();
  } catch (...) {
    // Both flags are reset so that the next open reads the definitions afresh instead of trusting
    // a handle that failed.
    FHandleDefinitionsFresh = false;
    FDefinitionsKept = false;
    FreeKeyBuffers();
    DestroyCursorHandle();
    SetDatabaseUse(duOpenCursor, false);
    throw;
  }
}

void TQXLDataSet::InternalClose() {
  // The fetch scope and key buffers go while FHandle is still set, so the cursor frees the buffers
  // it allocated.
  FFetchScope.reset();
  FreeKeyBuffers();
  if (FHandle) {
    FHandle->ReleaseEditRecord();
    FHandle->SetFilterRecord(nullptr);
    FHandle->SetFilterDataset(nullptr);
  }
  FIndexFieldMap.clear();
  FKeySize = 0;
  // A parked handle keeps the definitions for the next open: FHandle is dropped but the cursor is
  // not destroyed, and only the database reason is released.
  if (!FReopening && ParkCursorHandle()) {
    FHandle = nullptr;
    SetDatabaseUse(duOpenCursor, false);
    return;
  }
  FAdvFieldDefs->Clear();
  FQXLFieldDefs->Clear();
  FAdvIndexDefs->Clear();
  FQXLIndexDefs->Clear();
  // On a reopen the definitions are cleared but the cursor and the duOpenCursor reason stay for
  // the open that follows.
  if (FReopening) return;
  DestroyCursorHandle();
  SetDatabaseUse(duOpenCursor, false);
}

void TQXLDataSet::InternalInitFieldDefs() {
  TQXLCursor& cursor = Cursor(10266);
  // std::exchange reads and clears the flag in one step, so kept definitions skip the read for
  // exactly one open.
  if (std::exchange(FDefinitionsKept, false)) return;
  FieldDefs().Clear();
  if (!FIgnoreDesignMode) cursor.MarkDesignMode(FormEditorMode);
  // A cursor opened just now already holds the table's definitions, so its own
  // InternalInitFieldDefs runs only when the flag was not set.
  if (!std::exchange(FHandleDefinitionsFresh, false)) cursor.InternalInitFieldDefs();
  ReadFieldDefsFrom(cursor);
}

void TQXLDataSet::ReadFieldDefsFrom(TQXLCursor& Cursor) {
  if (!Cursor.VisibleFieldDefs() || !Cursor.FieldDefs()) throw EQXLException(10267, "Nil pointer occured");
  // A cursor with no constraint definitions is treated as one with an empty set, so the
  // conversions below always get a valid reference.
  static const TQXLConstraintDefs NoConstraints;
  const TQXLConstraintDefs& constraints = Cursor.ConstraintDefs() ? *Cursor.ConstraintDefs() : NoConstraints;
  FQXLFieldDefs->Assign(*Cursor.VisibleFieldDefs());
  FQXLConstraintDefs->Assign(constraints);
  QXLFieldDefsToFieldDefs(*Cursor.VisibleFieldDefs(), constraints, FieldDefs());
  QXLFieldDefsToAdvFieldDefs(*Cursor.VisibleFieldDefs(), *Cursor.FieldDefs(), constraints, *FAdvFieldDefs);
  // The restructure definitions start as a copy of the converted ones and are edited separately
  // from them.
  FRestructureFieldDefs->Assign(*FAdvFieldDefs);
}

// ---- Index field map and key buffers -------------------------------------

void TQXLDataSet::BuildIndexFieldMap() {
  FIndexFieldMap.clear();
  FKeySize = 0;
  // With no index name the map stays empty and KeySize stays 0.
  if (!FHandle || FHandle->IndexName().empty()) return;
  TQXLIndexDefs* indexes = FHandle->GetIndexDefs();
  const TQXLIndexDef* index = indexes ? indexes->GetIndexDefByName(FHandle->IndexName()) : nullptr;
  if (!index) throw EQXLException(10325, "Cannot find index %s", {FHandle->IndexName()});
  for (std::int32_t i = 0; i < index->ColumnCount(); ++i) {
    const std::string& name = index->GetIndexColumn(i).FieldName;
    const std::int32_t visible = FHandle->VisibleFieldDefs()->GetDefNumberByName(name);
    // Stored 1-based to match TField::FieldNo: a column at visible position 2 is stored as 3.
    FIndexFieldMap.push_back(static_cast<std::uint16_t>(visible + 1));
    // KeySize sums MemoryDataSize from the full definitions; a column missing there adds nothing.
    if (const TQXLFieldDef* field = FHandle->FieldDefs()->GetFieldDefByName(name)) FKeySize += field->MemoryDataSize;
  }
}

bool TQXLDataSet::IsIndexField(const TField& Field) const {
  // A field numbered 0 or less never counts as an index field, whatever the map holds.
  if (Field.FieldNo() <= 0) return false;
  for (std::uint16_t n : FIndexFieldMap)
    if (n == Field.FieldNo()) return true;
  return false;
}

void TQXLDataSet::SwitchToIndex(const std::string& Name) {
  // The current range is cleared and the position saved before the index changes, and the map is
  // rebuilt after it, so IsIndexField and KeySize follow the new index.
  ResetCursorRange();
  UpdateCursorPos();
  Cursor(10268).SetIndexName(Name);
  BuildIndexFieldMap();
}

void TQXLDataSet::InitKeyBuffer(TRecordBuffer Buffer) {
  Cursor(10269).InternalInitKeyBuffer(Buffer);
  // When Buffer is one of the six key buffers, its given values are cleared with its bytes; any
  // other buffer is only initialised.
  if (const std::int32_t index = KeyIndexOf(Buffer); index >= 0) FGivenKeys[static_cast<std::size_t>(index)].Clear();
}

std::int32_t TQXLDataSet::KeyIndexOf(const std::uint8_t* Buffer) const {
  for (std::size_t i = 0; Buffer && i < FKeyBuffers.size(); ++i)
    if (FKeyBuffers[i] == Buffer) return static_cast<std::int32_t>(i);
  return -1;
}

void TQXLDataSet::CopyKeyBuffer(TKeyIndex From, TKeyIndex To) {
  // Both buffers come through KeyBuffer, so either is made on demand; the copy width is the
  // cursor's KeyBufferSize.
  std::memcpy(KeyBuffer(To), KeyBuffer(From), static_cast<std::size_t>(Cursor(10269).Layout().KeyBufferSize));
  GivenKeys(To) = GivenKeys(From);
}

TRecordBuffer TQXLDataSet::KeyBuffer(TKeyIndex Index) const {
  TRecordBuffer& Key = FKeyBuffers[static_cast<std::size_t>(Index)];
  // The array is mutable, so this const accessor can allocate and initialise a buffer on its first
  // use.
  if (!Key) {
    TQXLCursor& Handle = Cursor(10269);
    Key = Handle.AllocateKeyRecordBuffer();
    Handle.InternalInitKeyBuffer(Key);
  }
  return Key;
}

void TQXLDataSet::FreeKeyBuffers() {
  for (TQXLGivenKeys& given : FGivenKeys) given.Clear();
  for (TRecordBuffer& key : FKeyBuffers) {
    if (!key) continue;
    // With a cursor the buffer is handed back to it; without one the pointer is only forgotten.
    if (FHandle)
      FHandle->FreeRecordBuffer(key);
    else
      key = nullptr;
  }
  // FKeyBuffer points at one of these buffers, so it is cleared with them.
  FKeyBuffer = nullptr;
}

bool TQXLDataSet::ResetCursorRange() {
  // A range buffer not made yet holds no range.
  TRecordBuffer start = FKeyBuffers[kiCurRangeStart], end = FKeyBuffers[kiCurRangeEnd];
  TQXLCursor& cursor = Cursor(10270);
  const std::int32_t at = cursor.Layout().KeyOffset;
  // The byte at KeyOffset marks a key buffer that holds a range; when neither current-range buffer
  // holds one, only the cursor's range is reset and the answer is false.
  if ((!start || !start[at]) && (!end || !end[at])) {
    cursor.ResetRange();
    return false;
  }
  InitKeyBuffer(start);
  InitKeyBuffer(end);
  cursor.ResetRange();
  return true;
}

// ---- Exceptions ------------------------------------------------------------

void TQXLDataSet::InternalHandleException(const std::exception& Error) {
  // An assigned handler replaces the warning entirely.
  if (OnHandleException) {
    OnHandleException(*this, Error);
    return;
  }
  UserInterface().Warn(Error.what());
}

}  // namespace qxl
