/*
 * Carries the table operations every engine shares, working through the four managers the table
 * owns. Each definition change (creating a manager, renaming a field, adding or dropping an index,
 * finding or making one) advances the definitions stamp, and new definitions get fresh object IDs
 * from the database data first. Index lookups and creation hold the database data's critical
 * section, and FindOrCreateIndex uses scope guards to restore the cursor, stamp the change and
 * cancel the session's page changes on failure. The cursor list filled by OpenTable and emptied by
 * CloseTable decides whether deleting or renaming the table is refused.
 */
#include "engine/core/abstract/QXLTableData.h"

#include <algorithm>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/abstract/QXLBasePageManager.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLFormEditorMode.h"

namespace qxl {

TQXLTableData::TQXLTableData(TQXLDatabaseData* aDatabaseData) : FDatabaseData(aDatabaseData) {}

// The managers are freed while the table is still listed in its database data. A table data
// without one skips the detaching.
TQXLTableData::~TQXLTableData() {
  FFieldManager.reset();
  FIndexManager.reset();
  FConstraintManager.reset();
  FRecordManager.reset();
  if (FDatabaseData) FDatabaseData->DetachTableData(this);
}

void TQXLTableData::Lock() { FDatabaseData->Lock(); }

void TQXLTableData::Unlock() { FDatabaseData->Unlock(); }

void TQXLTableData::AssignObjectIds(TQXLMetaObjectDefs& Defs) {
  // IDs are drawn in list order, overwriting any the definitions already held.
  for (std::int32_t i = 0; i < Defs.Count(); ++i) Defs.GetDef(i)->ObjectID = FDatabaseData->GetNewObjectId();
}

std::int32_t TQXLTableData::GetRecordBufferSize() const {
  // A missing field manager counts as no fields; in form editor mode such a table gets size 0
  // instead of error 10131.
  const bool noFields = !FFieldManager || FFieldManager->FieldDefs().Count() == 0;
  if (noFields && !FormEditorMode) throw EQXLException(10131, "Error creating table - no fields were specified");
  return noFields ? 0 : FFieldManager->FieldDefs().GetMemoryRecordBufferSize();
}

void TQXLTableData::EmptyIndex(std::int32_t IndexID, std::int32_t SessionID) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  FIndexManager->EmptyIndex(SessionID, IndexID);
}

void TQXLTableData::DeleteAllIndexes(TQXLCursor* Cursor) {
  // Reads definition 0 each round rather than counting up, since every DeleteIndex changes the
  // list; the loop ends when it is empty.
  if (!FIndexManager) return;
  while (FIndexManager->IndexDefs().Count() > 0) DeleteIndex(FIndexManager->IndexDefs().GetDef(0)->ObjectID, Cursor);
}

void TQXLTableData::EmptyAllIndexes(std::int32_t SessionID) {
  if (FIndexManager) FIndexManager->EmptyAllIndexes(SessionID);
}

std::string TQXLTableData::FindOrCreateIndex(TQXLCursor* Cursor, const TQXLNameList& FieldNamesList,
                                             const TQXLNameList& AscDescList,
                                             const TQXLNameList& CaseSensitivityList, bool& IsCreated) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // Runs on every exit, so the stamp moves whether the index was found, made or failed.
  TQXLScopeExit changed([this] { DefinitionsChanged(); });
  const std::unique_ptr<TQXLCursorPosition> saved = Cursor->SavePosition();
  TQXLScopeExit position([Cursor, &saved] { Cursor->RestorePosition(*saved); });
  const bool inTransaction = Cursor->Session() && Cursor->Session()->FInTransaction;
  // Scope guards run in reverse order: this one first, then the position restore, then the stamp,
  // then the lock's release. Only the Dismiss after ApplyChanges stops it, so a failure in the
  // index manager, the 10324 lookup or the apply cancels the session's page changes; inside a
  // transaction both apply and cancel do nothing.
  TQXLScopeExit cancelOnFailure([this, Cursor, inTransaction] { CancelChanges(Cursor->SessionID(), inTransaction); });
  const std::int32_t id =
      FIndexManager->FindOrCreateIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList, IsCreated);
  const TQXLIndexDef* def = FIndexManager->IndexDefs().GetIndexDefByObjectId(id);
  if (!def) throw EQXLException(10324, "Cannot find index by ID = %d", {id});
  std::string name = def->Name;
  ApplyChanges(Cursor->SessionID(), inTransaction);
  cancelOnFailure.Dismiss();
  return name;
}

bool TQXLTableData::IndexExists(TQXLCursor* Cursor, const TQXLNameList& FieldNamesList,
                                const TQXLNameList& AscDescList, const TQXLNameList& CaseSensitivityList) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  return FIndexManager->IsIndexExists(FieldNamesList, AscDescList, CaseSensitivityList, Cursor->SessionID(),
                                      Cursor->FieldDefs());
}

bool TQXLTableData::IsUniqueConstraintFailed(std::int32_t SessionID, std::int32_t IndexID,
                                             const std::uint8_t* NewRecordBuffer, const std::uint8_t* OldRecordBuffer,
                                             bool ToInsert, const TQXLPageItemID&) {
  // With no records no key can clash, so the index is not even opened.
  if (!FRecordManager || FRecordManager->RecordCount() <= 0) return false;
  TQXLIndex* index = FIndexManager->OpenIndex(IndexID);
  // An insert is checked on the new buffer alone; an update also gives the old one, so the
  // record's own key is not counted as a duplicate.
  return ToInsert ? !index->CanInsertRecord(SessionID, NewRecordBuffer)
                  : !index->CanUpdateRecord(SessionID, OldRecordBuffer, NewRecordBuffer);
}

void TQXLTableData::RebuildTemporaryIndexes(std::int32_t SessionID) {
  if (!FIndexManager) return;
  // A copy: a rebuild moves cursors but must not change the list it walks.
  const std::vector<TQXLCursor*> cursors = FCursorList;
  for (TQXLCursor* cursor : cursors) {
    // Cursors without a session, or of another session, keep their temporary indexes as they are.
    if (!cursor->Session() || cursor->Session()->FSessionID != SessionID) continue;
    bool changed = false;
    FIndexManager->SynchronizeTemporaryIndexes(cursor, changed);
  }
}

std::int64_t TQXLTableData::IndexPositionToBitNo(std::int32_t IndexID, const TQXLKeyPathBase& IndexPos) {
  return FIndexManager->OpenIndex(IndexID)->IndexPositionToBitNo(IndexPos);
}

void TQXLTableData::BitNoToIndexPosition(std::int32_t IndexID, TQXLKeyPathBase& IndexPos, std::int64_t BitNo) {
  FIndexManager->OpenIndex(IndexID)->BitNoToIndexPosition(BitNo, IndexPos);
}

void TQXLTableData::DefinitionsChanged() {
  // The database-wide counter keeps a stamp from being handed to other definitions; without a
  // database data the stamp just counts up locally.
  FDefinitionsStamp = FDatabaseData ? FDatabaseData->NextDefinitionsStamp() : FDefinitionsStamp + 1;
}

void TQXLTableData::CreateFieldManager(TQXLFieldDefs& FieldDefs) {
  // The stamp moves before anything else, so a failure part way still shows cursors that their
  // copies are stale.
  DefinitionsChanged();
  // The manager is made once and reused; later calls replace its definitions through Assign.
  if (!FFieldManager) FFieldManager = std::make_unique<TQXLBaseFieldManager>(this);
  AssignObjectIds(FieldDefs);
  FFieldManager->FieldDefs().Assign(FieldDefs);
  // Offsets are worked out for the list just assigned, before the auto-increment counters are set
  // up.
  FFieldManager->RecalcFieldOffsets();
  FFieldManager->InitLastAutoIncValues();
}

void TQXLTableData::CreateIndexManager(TQXLIndexDefs& IndexDefs) {
  DefinitionsChanged();
  if (!FIndexManager) FIndexManager = std::make_unique<TQXLBaseIndexManager>(this, nullptr, nullptr);
  AssignObjectIds(IndexDefs);
  FIndexManager->CreateIndexDefs(IndexDefs);
}

void TQXLTableData::CreateConstraintManager(TQXLConstraintDefs& ConstraintDefs) {
  DefinitionsChanged();
  if (!FConstraintManager) FConstraintManager = std::make_unique<TQXLBaseConstraintManager>(this);
  AssignObjectIds(ConstraintDefs);
  for (std::int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    TQXLConstraintDef* def = ConstraintDefs.GetDef(i);
    // Rejects foreign keys and any type past ctCheck. IDs were already assigned, and earlier
    // definitions of the list already took the table name.
    if (def->ConstraintType == ctFK || def->ConstraintType > ctCheck)
      throw EQXLException(30058, "Not implemented yet");
    // Every definition that passes the check is treated as a table constraint.
    static_cast<TQXLTableConstraintDef*>(def)->TableName = FTableName;
  }
  FConstraintManager->ConstraintDefs().Assign(ConstraintDefs);
  // Linking and automatic naming work on the assigned list, so they follow Assign.
  FConstraintManager->LinkObjectIds();
  FConstraintManager->FillConstraintAutoNames();
}

void TQXLTableData::InitCursorRecordSize(TQXLCursor* Cursor) {
  const bool fields = FFieldManager && FFieldManager->FieldDefs().Count() > 0;
  TQXLRecordLayout layout = Cursor->Layout();
  // Where field 0's bytes start in a memory record; 0 for a table without fields.
  layout.FieldValuesOffset = fields ? FFieldManager->FieldDefs().GetDef(0)->MemoryOffset : 0;
  // May raise 10131 before SetLayout, leaving the cursor's layout as it was.
  layout.RecordSize = GetRecordBufferSize();
  Cursor->SetLayout(layout);
}

void TQXLTableData::ApplyChanges(std::int32_t SessionID, bool InTransaction) {
  // Inside a transaction page changes wait for the transaction; without a page manager there is
  // nothing to apply.
  if (!InTransaction && FPageManager) FPageManager->ApplyChanges(SessionID);
}

void TQXLTableData::CancelChanges(std::int32_t SessionID, bool InTransaction) {
  if (!InTransaction && FPageManager) FPageManager->CancelChanges(SessionID);
}

void TQXLTableData::DeleteTable(TQXLCursor*, bool DesignMode) {
  // DesignMode allows deletion despite open cursors; the base itself deletes nothing.
  if (!DesignMode && !FCursorList.empty())
    throw EQXLException(20017, "Cannot delete table '%s'. Table is open by another dataset", {FTableName});
}

void TQXLTableData::EmptyTable(TQXLCursor* Cursor) {
  if (FFieldManager) FFieldManager->InitLastAutoIncValues();
  // Without a cursor the indexes are emptied under session -2, as DeleteIndex does.
  EmptyAllIndexes(Cursor ? Cursor->SessionID() : -2);
}

void TQXLTableData::RenameTable(const std::string& NewTableName, TQXLCursor*) {
  // Any registered cursor blocks the rename, the calling cursor too.
  if (!FCursorList.empty())
    throw EQXLException(10150, "Cannot rename table '%s'. Table is open by another dataset", {FTableName});
  FTableName = NewTableName;
}

void TQXLTableData::ReplaceTable(const std::string&, const std::string&, TQXLCursor*) {
  throw EQXLException(30040, "Not implemented yet");
}

void TQXLTableData::OpenTable(TQXLCursor* Cursor) {
  // Drops any walk the cursor kept from before, so none carries over into this table.
  Cursor->FWalk.reset();
  FCursorList.push_back(Cursor);
}

void TQXLTableData::CloseTable(TQXLCursor* Cursor) {
  if (Cursor) Cursor->FWalk.reset();
  // Closing an unregistered cursor changes nothing; only its first entry is removed.
  auto it = std::find(FCursorList.begin(), FCursorList.end(), Cursor);
  if (it != FCursorList.end()) FCursorList.erase(it);
}

void TQXLTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  // The stamp moves even when the rename then fails with 30343 or 30344.
  DefinitionsChanged();
  TQXLFieldDefs& fields = FFieldManager->FieldDefs();
  TQXLFieldDef* field = fields.GetFieldDefByName(FieldName);
  if (!field) throw EQXLException(30343, "Field '%s' not found", {FieldName});
  if (fields.GetFieldDefByName(NewFieldName))
    throw EQXLException(30344, "Cannot rename field '%s'. Field '%s' already exists", {FieldName, NewFieldName});
  // The duplicate test used the uncut name; the index manager gets the name as stored.
  field->Name = qxl::CutToAnsiLength(NewFieldName);
  if (FIndexManager) FIndexManager->RenameField(FieldName, field->Name);
}

void TQXLTableData::AddIndex(TQXLIndexDef& IndexDef, TQXLCursor* Cursor) {
  // Also when the index is not made: its definition was listed meanwhile.
  TQXLScopeExit changed([this] { DefinitionsChanged(); });
  // The cursor is left where it stood.
  const std::unique_ptr<TQXLCursorPosition> saved = Cursor ? Cursor->SavePosition() : nullptr;
  TQXLScopeExit position([Cursor, &saved] {
    if (saved) Cursor->RestorePosition(*saved);
  });
  FIndexManager->CreateIndex(Cursor, IndexDef);
  // Only a lasting index made through a lasting cursor gets a matching constraint.
  if (!IndexDef.Temporary && !(Cursor && Cursor->FTemporary) && FConstraintManager)
    FConstraintManager->AddConstraintFromIndex(IndexDef);
}

void TQXLTableData::DeleteIndex(std::int32_t IndexID, TQXLCursor* Cursor) {
  TQXLScopeExit changed([this] { DefinitionsChanged(); });
  std::int32_t session = -2;
  if (Cursor) {
    // The constraint is removed before the drop, while the definition can still be found. Without
    // a cursor the constraint stays and the drop runs under session -2.
    const TQXLIndexDef* def = FIndexManager->IndexDefs().GetIndexDefByObjectId(IndexID);
    if (def && !def->Temporary && !Cursor->FTemporary && FConstraintManager)
      FConstraintManager->DeleteConstraintForIndexID(IndexID);
    session = Cursor->SessionID();
  }
  FIndexManager->DropIndex(session, IndexID);
}

void TQXLTableData::ClearBLOBFieldsInRecordBuffer(std::uint8_t* RecordBuffer) {
  // Tables without BLOB fields skip the walk over the field list.
  if (!FFieldManager || !FFieldManager->BlobFieldsPresent()) return;
  const TQXLFieldDefs& fields = FFieldManager->FieldDefs();
  for (std::int32_t i = 0; i < fields.Count(); ++i) {
    const TQXLBaseFieldType t = fields.GetDef(i)->BaseFieldType;
    if (t == bftBlob || t == bftClob || t == bftWideClob) ClearBLOBFieldInRecordBuffer(RecordBuffer, i);
  }
}

// Only the session's cursors have their temporary indexes brought up to date.
void TQXLTableData::Rollback(std::int32_t SessionID) { RebuildTemporaryIndexes(SessionID); }

void TQXLTableData::KeepCountersOf(TQXLCursor*, const TQXLBaseFieldManager& Source) {
  // Without a field manager no counters are kept.
  if (FFieldManager) FFieldManager->KeepCountersOf(Source);
}

}  // namespace qxl
