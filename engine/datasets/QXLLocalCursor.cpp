/*
 * A cursor over one table of the engine's own storage. It opens and closes the table object under
 * its database's critical section, copies the table's field, index and constraint definitions, and
 * derives the record layout. Table-level changes (create, delete, empty, rename, replace) run
 * through RunTableOperation, which closes the cursor first and releases the table object if nobody
 * uses it. Between statements, Park detaches a cursor with unchanged definitions and Reattach
 * reopens it, reusing the copies when FCopiedFrom and FCopiedStamp still match the table. It also
 * copies field values into other cursors' buffers, and fills new records with defaults.
 */
#include "engine/datasets/QXLLocalCursor.h"

#include <cstring>
#include <mutex>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/QXLSession.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLFieldBytesCopy.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/abstract/QXLWideText.h"
#include "engine/datasets/QXLLocalBLOBStream.h"
#include "engine/datasets/QXLLocalSession.h"

namespace qxl {

namespace {

bool IsBlobField(const TQXLFieldDef& f) {
  return f.BaseFieldType == bftBlob || f.BaseFieldType == bftClob || f.BaseFieldType == bftWideClob;
}

// A field whose value moves as its memory bytes: the same type and size, and
// not a BLOB (its bytes are a descriptor) or a one-byte text (an empty value
// writes nothing there).
bool SameMemoryForm(const TQXLFieldDef& Source, const TQXLFieldDef& Target) {
  return Source.BaseFieldType == Target.BaseFieldType && Source.MemoryDataSize == Target.MemoryDataSize &&
         Source.MemoryDataSize > 1 && !IsBlobField(Source);
}

}  // namespace

TQXLLocalCursor::TQXLLocalCursor() {
  FIndexID = -1;
  FIndexPositionCache = std::make_unique<TQXLIndexPositionCache>();
}

TQXLLocalCursor::~TQXLLocalCursor() {
  try {
    // The call is qualified, so this class's CloseTable runs even when it is overridden.
    TQXLLocalCursor::CloseTable();
  } catch (...) {
    // A close that fails at destruction cannot be reported.
  }
  try {
    // A refetch buffer that is still held when no table is open is not freed by CloseTable, so it
    // is freed here.
    if (FRefetchBuffer) QXLMemoryManager().FreeAndNillMem(FRefetchBuffer);
  } catch (...) {
    // A damaged guard block cannot be reported from a destructor.
  }
}

TQXLTableData& TQXLLocalCursor::Table() const {
  // Raises 10436 whenever no table data is attached, whether the table was never opened or has
  // been closed.
  if (!FTableData) throw EQXLException(10436, "Table '%s' is not open", {FTableName});
  return *FTableData;
}

// The one type test of the session: the base cursor may be given any
// session, and only the engine's own one names a database data.
TQXLLocalSession* TQXLLocalCursor::LocalSession() const { return dynamic_cast<TQXLLocalSession*>(FSession); }

TQXLDatabaseData& TQXLLocalCursor::Database() const {
  // Once a table is open, the database it was opened in wins over whatever the session names now.
  if (FDatabaseData) return *FDatabaseData;
  TQXLLocalSession* session = LocalSession();
  if (!session || !session->DatabaseData())
    throw EQXLException(10435, "Session is not connected to database '%s'", {FSession ? FSession->FDatabaseName : ""});
  return *session->DatabaseData();
}

bool TQXLLocalCursor::OpenTable(TQXLTableData* TableData, bool KeepDefinitions) {
  TQXLLocalSession* session = LocalSession();
  // The session's database is preferred; a session that names none falls back to the table
  // object's own database.
  TQXLDatabaseData* database = session && session->DatabaseData() ? session->DatabaseData() : TableData->DatabaseData();
  std::lock_guard guard(database->CriticalSection());
  // FDatabaseData is set before the open, so Database() and its lock refer to this database during
  // the open and until CloseTable.
  FDatabaseData = database;
  // A repairing open reads the table from its record pages where its
  // counters or index do not hold; the table object learns it from the cursor.
  TableData->SetIsRepairing(FIsRepairing);
  TableData->OpenTable(this);
  FTableData = TableData;
  MarkFirstPosition(true);
  MarkLastPosition(false);
  // The stamp is read after the open, which loads what other processes changed.
  const bool kept = KeepDefinitions && FFieldDefs && FCopiedFrom == TableData &&
                    FCopiedStamp == TableData->DefinitionsStamp();
  // Open BLOB streams are dropped on every open, even when the definitions are kept.
  FBLOBStreams.clear();
  if (!kept) {
    // The constraints come with the index definitions; they are copied once.
    RefreshDefinitions();
    CopyFieldDefs();
    FCopiedFrom = TableData;
    FCopiedStamp = TableData->DefinitionsStamp();
  }
  FRecordBitmap = std::make_unique<TQXLRecordBitmap>(TableData);
  FIsOpen = true;
  // Returns whether the earlier copies were kept, so the caller can tell that the definitions it
  // holds are still current.
  return kept;
}

void TQXLLocalCursor::RefreshDefinitions() {
  FIndexDefs = std::make_unique<TQXLIndexDefs>();
  // A table without an index manager or constraint manager gets empty definitions, never null
  // ones.
  if (Table().IndexManager()) FIndexDefs->Assign(Table().IndexManager()->IndexDefs());
  FConstraintDefs = std::make_unique<TQXLConstraintDefs>();
  if (Table().ConstraintManager()) FConstraintDefs->Assign(Table().ConstraintManager()->ConstraintDefs());
}

void TQXLLocalCursor::InternalInitFieldDefs() {
  // Reloads fields and constraints only; the index definitions are left for the caller to refresh.
  CopyFieldDefs();
  FConstraintDefs = std::make_unique<TQXLConstraintDefs>();
  if (Table().ConstraintManager()) FConstraintDefs->Assign(Table().ConstraintManager()->ConstraintDefs());
}

void TQXLLocalCursor::CopyFieldDefs() {
  FFieldDefs = std::make_unique<TQXLFieldDefs>();
  if (Table().FieldManager()) FFieldDefs->Assign(Table().FieldManager()->FieldDefs());
  FFieldDefs->RecalcFieldOffsets();
  const std::int32_t count = FFieldDefs->Count();
  FHasAutoincs = false;
  for (std::int32_t i = 0; i < count; ++i)
    FHasAutoincs = FHasAutoincs || IsAutoincFieldType(FFieldDefs->GetDef(i)->AdvancedFieldType);
  const TQXLFieldDef* last = count > 0 ? FFieldDefs->GetDef(count - 1) : nullptr;
  TQXLRecordLayout layout;
  layout.FieldValuesOffset = count > 0 ? FFieldDefs->GetDef(0)->MemoryOffset : 0;
  // The bookmark starts right after the last field's memory bytes. For example, a last field at
  // offset 20 of size 8 puts the bookmark at 28.
  layout.BookmarkOffset = last ? last->MemoryOffset + last->MemoryDataSize : 0;
  layout.KeyOffset = layout.BookmarkOffset;
  // The key buffer puts its key info where the bookmark is. With 3 fields and KeyOffset 28, it is
  // 28 + 6 + 3 = 37 bytes.
  layout.KeyBufferSize = KeyBufferSizeFor(layout.KeyOffset, count);
  // The record, its buffer and the calculated-field offset all end 7 bytes past the bookmark, so
  // no space follows them for calculated fields.
  layout.RecordSize = layout.RecordBufferSize = layout.CalculatedFieldsOffset = layout.BookmarkOffset + 7;
  SetLayout(layout);
  // While a projection is being set, the visible definitions are the projection's and are kept;
  // otherwise every field is shown in table order.
  if (!FSettingProjection) {
    FVisibleFieldDefs = std::make_unique<TQXLFieldDefs>();
    FVisibleFieldDefs->Assign(*FFieldDefs);
    for (std::int32_t i = 0; i < count; ++i) FVisibleFieldDefs->GetDef(i)->FieldNoReference = i;
  }
}

// A table object made only for a table operation would otherwise stay in its
// database's list with nobody to free it.
void TQXLLocalCursor::ReleaseUnusedTableObject(TQXLTableData* Table) {
  // The cursor's own open table is never released here.
  if (Table && Table != FTableData) Table->ReleaseIfUnused();
}

// NilCode picks the message: 20151 is raised as a nil pointer, and every other code as a table
// that is not found.
void TQXLLocalCursor::RunTableOperation(std::int32_t NilCode, const std::function<void(TQXLTableData&)>& Operation) {
  CloseTable();
  TQXLTableData* table = Database().FindOrCreateTableData(this);
  if (!table) throw EQXLException(NilCode, NilCode == 20151 ? "Pointer is nil" : "Table not found, table name = %s",
                                  {FTableName});
  try {
    Operation(*table);
  } catch (...) {
    // The object released is the one the database lists for this cursor after the operation, which
    // may differ from table when the operation changed the entry.
    ReleaseUnusedTableObject(Database().FindTableData(this));
    throw;
  }
  ReleaseUnusedTableObject(Database().FindTableData(this));
}

void TQXLLocalCursor::CheckTableExists(std::int32_t Code) {
  if (!Database().TableExists(FTableName)) throw EQXLException(Code, "Table '%s' not found", {FTableName});
}

void TQXLLocalCursor::CreateTable(TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                                  TQXLConstraintDefs& ConstraintDefs) {
  std::lock_guard guard(Database().CriticalSection());
  // An existing table of the same name is deleted first, so a create always starts from an empty
  // table.
  if (Database().TableExists(FTableName)) DeleteTable();
  RunTableOperation(20151, [&](TQXLTableData& Table) { Table.CreateTable(this, FieldDefs, IndexDefs, ConstraintDefs); });
}

void TQXLLocalCursor::DeleteTable() {
  std::lock_guard guard(Database().CriticalSection());
  CloseTable();
  CheckTableExists(20132);
  RunTableOperation(10027, [&](TQXLTableData& Table) {
    if (FSession && Table.FieldManager()) {
      const TQXLFieldDefs& fields = Table.FieldManager()->FieldDefs();
      // Every field's object is removed from the session before the table itself is deleted.
      for (std::int32_t i = 0; i < fields.Count(); ++i) FSession->DeleteObject(fields.GetDef(i)->ObjectID);
    }
    Table.DeleteTable(this, false);
  });
}

void TQXLLocalCursor::EmptyTable() {
  std::lock_guard guard(Database().CriticalSection());
  CloseTable();
  CheckTableExists(20133);
  RunTableOperation(10073, [&](TQXLTableData& Table) { Table.EmptyTable(this); });
}

void TQXLLocalCursor::RenameTable(const std::string& NewTableName) {
  std::lock_guard guard(Database().CriticalSection());
  CloseTable();
  CheckTableExists(20134);
  // The existence check is skipped when the names differ only in case. So "Orders" may become
  // "ORDERS", while "Orders" to "Orders" raises 30452.
  if (!SameNameIgnoringCase(NewTableName, FTableName) && Database().TableExists(NewTableName))
    throw EQXLException(30451, "Table %s already exists", {NewTableName});
  if (NewTableName == FTableName) throw EQXLException(30452, "Cannot rename table '%s' into itself", {FTableName});
  RunTableOperation(10151, [&](TQXLTableData& Table) {
    Table.RenameTable(NewTableName, this);
    // The name changes only after the rename succeeds, so the lookup that follows uses the new
    // name.
    FTableName = NewTableName;
  });
}

void TQXLLocalCursor::ReplaceTable(const std::string& Replacement, const std::string& Aside) {
  std::lock_guard guard(Database().CriticalSection());
  CloseTable();
  CheckTableExists(20134);
  // The replacement must already exist and the aside name must be free; both the current table and
  // the replacement are checked before anything is touched.
  if (!Database().TableExists(Replacement)) throw EQXLException(20134, "Table '%s' not found", {Replacement});
  if (Database().TableExists(Aside)) throw EQXLException(30451, "Table %s already exists", {Aside});
  RunTableOperation(10151, [&](TQXLTableData& Table) { Table.ReplaceTable(Replacement, Aside, this); });
}

TQXLTableData* TQXLLocalCursor::TableForOpen(TQXLFieldDefs* FieldDefs, TQXLIndexDefs* IndexDefs,
                                             TQXLConstraintDefs* ConstraintDefs) {
  TQXLTableData* table = Database().FindTableData(this);
  // An existing table object is shared with the other cursors that have it open.
  if (table) return table;
  if (Database().KeepsTables()) return Database().CreateTableData(this);
  // Tables of the in-memory and temporary databases live only while a
  // designer shows them, made from the definitions it hands over.
  if (!FIsDesignMode || !FieldDefs || !IndexDefs || !ConstraintDefs)
    throw EQXLException(10028, "Table not found, table name = %s", {FTableName});
  table = Database().CreateTableData(this);
  // The designer's table is created here from its definitions; CloseTable deletes it again in
  // design mode.
  table->CreateTable(this, *FieldDefs, *IndexDefs, *ConstraintDefs);
  return table;
}

void TQXLLocalCursor::OpenTableByFieldDefs(TQXLFieldDefs* FieldDefs, TQXLIndexDefs* IndexDefs,
                                           TQXLConstraintDefs* ConstraintDefs) {
  // A second open of an already open cursor does nothing, even when it is given other definitions.
  if (FIsOpen) return;
  std::lock_guard guard(Database().CriticalSection());
  TQXLTableData* table = TableForOpen(FieldDefs, IndexDefs, ConstraintDefs);
  try {
    OpenTable(table, false);
  } catch (...) {
    // A table object made for this open is released if the open fails.
    ReleaseUnusedTableObject(table);
    throw;
  }
}

bool TQXLLocalCursor::Park() {
  if (!FTableData) return false;
  std::lock_guard guard(Database().CriticalSection());
  // Only a plain view of a table the database keeps may be parked. A projection that hides fields,
  // a distinct view, design mode, temporary or in-memory use, or a repair refuse, and return
  // false.
  if ((FSettingProjection && !ShowsEveryField()) || IsDistinctApplied() || FIsDesignMode ||
      FTemporary || FInMemory || FIsRepairing || !Database().KeepsTables())
    return false;
  // Copies made before a change through another cursor of the process would
  // be taken for the table's own at the next open.
  if (FCopiedFrom != FTableData || FCopiedStamp != FTableData->DefinitionsStamp()) return false;
  // What the statement set up goes: the next one sets up its own view.
  ResetRange();
  SetSQLFilterExpression(nullptr);
  SetIndexName(std::string());
  SetKeyBuffer(nullptr);
  SetKeyFieldCount(0);
  KeepProjection(false);
  // A fresh position cache is made, because positions cached for the old index and range do not
  // hold for the next statement.
  FIndexPositionCache = std::make_unique<TQXLIndexPositionCache>();
  CloseTable();
  return true;
}

bool TQXLLocalCursor::ShowsEveryField() const {
  // True only for the identity projection: the same count, with each visible def at its own
  // position and of the same name.
  if (!FFieldDefs || !FVisibleFieldDefs || FVisibleFieldDefs->Count() != FFieldDefs->Count()) return false;
  for (std::int32_t i = 0; i < FFieldDefs->Count(); ++i) {
    const TQXLFieldDef& Shown = *FVisibleFieldDefs->GetDef(i);
    if (Shown.FieldNoReference != i || Shown.Name != FFieldDefs->GetDef(i)->Name) return false;
  }
  return true;
}

bool TQXLLocalCursor::Reattach() {
  std::lock_guard guard(Database().CriticalSection());
  // Without definitions, only an existing table object, or a database that keeps its tables, can
  // serve the reopen.
  TQXLTableData* table = TableForOpen(nullptr, nullptr, nullptr);
  try {
    return OpenTable(table, true);
  } catch (...) {
    ReleaseUnusedTableObject(table);
    throw;
  }
}

void TQXLLocalCursor::CloseTable() {
  if (!FTableData) {
    // A cursor without a table still ends up marked closed.
    FIsOpen = false;
    return;
  }
  std::lock_guard guard(Database().CriticalSection());
  // Streams write into the current record when they close, and the buffers
  // hold BLOB caches of the table object: both go before the table object.
  try {
    ClearBLOBStreams(false);
  } catch (...) {
    FBLOBStreams.clear();
  }
  ReleaseCurrentRecord();
  // Each buffer is freed through FreeRecordBuffer, which clears its BLOB cache while the table
  // object still exists.
  for (std::uint8_t** buffer : {&FDistinctRecordBuffer, &FEditRecordBuffer, &FRefetchBuffer})
    if (*buffer) FreeRecordBuffer(*buffer);
  FRecordBitmap.reset();
  FFilterExpression.reset();
  TQXLTableData* table = FTableData;
  // The cursor is detached before the table's close, so a close that raises still leaves it
  // closed.
  FTableData = nullptr;
  FIsOpen = false;
  table->CloseTable(this);
  // A design-mode table of a database that keeps no tables was made only for the designer, so it
  // is deleted here.
  if (FIsDesignMode && !table->DatabaseData()->KeepsTables())
    table->DeleteTable(this, true);
  else
    ReleaseUnusedTableObject(table);
  // FDatabaseData is reset last, after the lock taken through Database() above.
  FDatabaseData = nullptr;
}

void TQXLLocalCursor::LockTableData() {
  if (!FTableData) throw EQXLException(10260, "Nil pointer occured");
  FTableData->Lock();
}

void TQXLLocalCursor::UnlockTableData() {
  if (!FTableData) throw EQXLException(10261, "Nil pointer occured");
  FTableData->Unlock();
}

void TQXLLocalCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  std::lock_guard guard(Database().CriticalSection());
  Table().RenameField(FieldName, NewFieldName);
  // Field definitions and constraints are reloaded first, then the indexes, whose definitions name
  // the renamed field.
  InternalInitFieldDefs();
  RefreshDefinitions();
}

TQXLIndexDefs* TQXLLocalCursor::GetIndexDefs() {
  // A closed cursor returns its last copy, which may be null.
  if (FTableData) {
    std::lock_guard guard(Database().CriticalSection());
    RefreshDefinitions();
  }
  return FIndexDefs.get();
}

void TQXLLocalCursor::AddIndex(TQXLIndexDef& IndexDef) {
  std::lock_guard guard(Database().CriticalSection());
  // A duplicate is judged against the cursor's copy of the index definitions, not the table's.
  if (FIndexDefs && FIndexDefs->GetIndexDefByName(IndexDef.Name))
    throw EQXLException(20022, "Cannot create index '%s'. Index already exists", {IndexDef.Name});
  Table().AddIndex(IndexDef, this);
  RefreshDefinitions();
}

void TQXLLocalCursor::DeleteIndex(const std::string& Name) {
  std::lock_guard guard(Database().CriticalSection());
  const TQXLIndexDef* def = Table().IndexManager() ? Table().IndexManager()->IndexDefs().GetIndexDefByName(Name) : nullptr;
  if (!def) throw EQXLException(20021, "Cannot delete index '%s'. Index not found", {Name});
  // The index is deleted by its object ID, found in the table's own current definitions.
  Table().DeleteIndex(def->ObjectID, this);
  RefreshDefinitions();
}

void TQXLLocalCursor::DeleteAllIndexes() {
  std::lock_guard guard(Database().CriticalSection());
  Table().DeleteAllIndexes(this);
  RefreshDefinitions();
}

std::string TQXLLocalCursor::FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                               const std::vector<std::string>& AscDescList,
                                               const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) {
  std::string name = Table().FindOrCreateIndex(this, FieldNamesList, AscDescList, CaseSensitivityList, IsCreated);
  std::lock_guard guard(Database().CriticalSection());
  // The definitions are refreshed even when nothing was created.
  RefreshDefinitions();
  return name;
}

bool TQXLLocalCursor::IndexExists(const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AscDescList,
                                  const std::vector<std::string>& CaseSensitivityList) {
  return Table().IndexExists(this, FieldNamesList, AscDescList, CaseSensitivityList);
}

void TQXLLocalCursor::CopyFieldValue(std::int32_t SrcFieldNo, bool DirectAccess, std::int32_t DestFieldNo,
                                     TQXLCursor* DestCursor, std::uint8_t* Record, std::uint8_t* DestRecord) {
  std::int32_t bit = 0;
  // The source and target bits are both found before any value moves; they are used for the NULL
  // bitmap and for the BLOB data.
  const TQXLFieldDef& source = ChooseField(SrcFieldNo, DirectAccess, 10317, 20191, bit);
  // The slot takes any cursor; a copy writes into the other cursor's buffer
  // directly, which only a cursor of this layout has.
  auto* dest = dynamic_cast<TQXLLocalCursor*>(DestCursor);
  // Raises 10437 when the destination is not a local cursor.
  if (!dest) throw EQXLException(10437, "Cannot copy field values to a cursor of another engine");
  std::int32_t destBit = 0;
  const TQXLFieldDef& target = dest->ChooseField(DestFieldNo, false, 20193, 20192, destBit);
  // The target is recorded as given before any branch, so a copied NULL also stops its default
  // being applied.
  dest->FUnheldDefaults.Given(destBit, DestRecord);
  // A set bit means NULL, because InternalInitRecord sets every bit, making every field NULL until
  // a value is written.
  if (GetBitInBuffer(bit, Record)) {
    SetBitInBuffer(true, destBit, DestRecord);
    return;
  }
  if (SameMemoryForm(source, target)) {
    // What a value's cast to the same type and size would write, without it.
    const std::uint8_t* from = Record + source.MemoryOffset;
    if (IsWideTextField(target))
      ReplaceWideText(target, DestRecord + target.MemoryOffset, from,
                      HeldTextBytes(source.BaseFieldType, from, source.MemoryDataSize));
    else
      std::memcpy(DestRecord + target.MemoryOffset, from, static_cast<std::size_t>(source.MemoryDataSize));
    SetBitInBuffer(false, destBit, DestRecord);
    return;
  }
  if (!IsBlobField(source)) {
    TQXLVariant value;
    GetFieldValue(value, SrcFieldNo, DirectAccess, Record);
    // Different types or sizes go through a variant, so the target's SetFieldValue does the
    // conversion.
    dest->SetFieldValue(value, DestFieldNo, false, DestRecord);
    return;
  }
  TQXLPartialTemporaryBLOBDescriptor descriptor;
  void* data = nullptr;
  Table().GetDirectBlobData(this, bit, Record, descriptor, data);
  try {
    // The source's BLOB data is freed on both paths, whether the target takes it or raises.
    dest->Table().SetDirectBlobData(dest, destBit, DestRecord, descriptor, data);
  } catch (...) {
    Table().FreeDirectBlobData(this, bit, Record, descriptor, data);
    throw;
  }
  Table().FreeDirectBlobData(this, bit, Record, descriptor, data);
}

bool TQXLLocalCursor::FieldBytesCopy(std::int32_t SrcFieldNo, bool DirectAccess, std::int32_t DestFieldNo,
                                     const TQXLCursor& DestCursor, TQXLFieldBytesCopy& Copy) const {
  std::int32_t bit = 0, destBit = 0;
  const TQXLFieldDef& source = ChooseField(SrcFieldNo, DirectAccess, 10317, 20191, bit);
  // Every cursor's record holds a field where SetFieldValue writes it, so
  // the destination's engine does not matter to bytes that are no BLOB.
  const TQXLFieldDef& target = DestCursor.WrittenField(DestFieldNo, false, destBit);
  // False when the forms differ; Copy is then left as it was.
  if (!SameMemoryForm(source, target)) return false;
  Copy = TQXLFieldBytesCopy{bit, source.MemoryOffset, source.MemoryDataSize, destBit, target.MemoryOffset};
  return true;
}

void TQXLLocalCursor::InternalInitRecord(std::uint8_t* RecordBuffer, bool InsertMode) {
  const std::int32_t bitmap = FFieldDefs ? FFieldDefs->NullBitmapSize() : 0;
  // Every bit of the NULL bitmap is set, so every field starts NULL.
  std::memset(RecordBuffer, 0xFF, static_cast<std::size_t>(bitmap));
  // Only the memory record: a key buffer keeps its key information where a
  // record buffer has its bookmark, and ends before the bookmark flag.
  const std::int32_t bookmark = Layout().BookmarkOffset;
  if (FFieldDefs)
    ClearRecordBytes(*FFieldDefs, RecordBuffer, bitmap, bookmark);
  else if (bookmark > bitmap)
    std::memset(RecordBuffer + bitmap, 0, static_cast<std::size_t>(bookmark - bitmap));
  if (!InsertMode) return;
  // Tracking of defaults starts on this buffer before any default is applied to it.
  FUnheldDefaults.Begin(RecordBuffer);
  // A temporary cursor's records get no defaults.
  if (!FTemporary && Table().FieldManager())
    Table().FieldManager()->ApplyDefaultValuesToRecordBuffer(FSession, RecordBuffer, &FUnheldDefaults);
}

void TQXLLocalCursor::FreeRecordBuffer(std::uint8_t*& Buffer) {
  // The table object's BLOB cache for this buffer is cleared before the memory goes.
  if (FTableData && Buffer) FTableData->ClearBlobsCacheInRecordBuffer(Buffer);
  TQXLCursor::FreeRecordBuffer(Buffer);
}

TQXLGetRecordResult TQXLLocalCursor::GetRecordBuffer(TQXLGetRecordMode GetRecordMode, std::uint8_t* Record) {
  std::lock_guard guard(Database().CriticalSection());
  return Table().GetRecordBuffer(this, GetRecordMode, Record);
}

std::int64_t TQXLLocalCursor::LastAutoincValue(std::int32_t FieldNo) {
  LockTableData();
  struct Unlock {
    TQXLLocalCursor* Cursor;
    // The unlock runs in a destructor, so the table is unlocked even when the read raises.
    ~Unlock() { Cursor->UnlockTableData(); }
  } unlock{this};
  return Table().LastAutoincValue(FieldNo, FSession);
}

}  // namespace qxl
