// The disk table's life: its managers, and creating, opening, closing,
// deleting, emptying and renaming the table in the database file.
#include "engine/storage/disk/QXLDiskTableData.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/storage/pager/QXLDatabaseFile.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableChange.h"
#include "engine/storage/disk/QXLDiskTableDataGuards.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "engine/storage/memory/QXLMemoryPageManager.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "engine/storage/records/QXLRecordPageRules.h"
#include "engine/storage/temporary/QXLTemporaryPageManager.h"

namespace qxl {

TQXLDiskTableData::TQXLDiskTableData(TQXLDatabaseData* aDatabaseData, TQXLIndexFactory* IndexFactory)
    : TQXLTableData(aDatabaseData),
      FIndexFactory(IndexFactory ? IndexFactory : static_cast<TQXLDiskDatabaseData*>(aDatabaseData)->IndexFactory()) {
  SetPageManager(aDatabaseData->PageManager());
}

TQXLDiskTableData::~TQXLDiskTableData() { FreeManagers(); }

void TQXLDiskTableData::FreeIfNoCursorsConnected() {
  if (FCursorList.empty() && !KeepsClosedState()) FDatabaseData->FreeTableData(this);
}

TQXLDiskDatabaseData& TQXLDiskTableData::Database() const { return static_cast<TQXLDiskDatabaseData&>(*FDatabaseData); }

TQXLDiskPageManager& TQXLDiskTableData::DiskPageManager() const {
  TQXLDiskPageManager* Manager = Database().DiskPageManager();
  if (!Manager) throw platform::Exception(platform::Format("The database of table '%s' is closed", FTableName));
  return *Manager;
}

TQXLDiskTablePagesCacheManager& TQXLDiskTableData::PageState() const {
  return DiskPageManager().TablePagesCacheManager();
}

bool TQXLDiskTableData::IsMultiUser() const { return FDatabaseData->MultiUser(); }

TQXLDiskRecordManager* TQXLDiskTableData::DiskRecordManager() const {
  return static_cast<qxl::TQXLDiskRecordManager*>(FRecordManager.get());
}

std::int32_t TQXLDiskTableData::DiskRecordSize() const {
  if (!FFieldManager || FFieldManager->FieldDefs().Count() == 0)
    throw EQXLException(20142, "Error creating table - no fields were specified");
  return FFieldManager->FieldDefs().GetDiskRecordBufferSize();
}

void TQXLDiskTableData::CreateRecordManager() {
  FRecordManager.reset();
  FRecordPageRules = std::make_unique<qxl::TQXLDiskRecordPageRules>(DiskPageManager(), FTableID);
  auto Records = std::make_unique<qxl::TQXLDiskRecordManager>(DiskPageManager(), *FFieldManager, *FRecordPageRules);
  Records->Init(GetRecordBufferSize(), DiskRecordSize(), FFieldManager->FieldDefs().Count());
  FRecordManager = std::move(Records);
}

void TQXLDiskTableData::CreateFieldManager(TQXLFieldDefs& FieldDefs) {
  FFieldManager.reset();
  FFieldManager = std::make_unique<TQXLBaseFieldManager>(this);
  TQXLTableData::CreateFieldManager(FieldDefs);
}

void TQXLDiskTableData::NewTemporaryPageManager() {
  FTemporaryPageManager =
      std::make_unique<qxl::TQXLTemporaryPageManager>(DisableTempFiles(), QXLMemoryManager().GetFreeMemorySize());
}

void TQXLDiskTableData::CreateIndexManager(TQXLIndexDefs& IndexDefs) {
  // The old indexes use the old temporary pages: they go first.
  FIndexManager.reset();
  NewTemporaryPageManager();
  FIndexManager = std::make_unique<TQXLBaseIndexManager>(this, FTemporaryPageManager.get(), FIndexFactory);
  TQXLTableData::CreateIndexManager(IndexDefs);
}

void TQXLDiskTableData::CreateConstraintManager(TQXLConstraintDefs& ConstraintDefs) {
  for (std::int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    const TQXLConstraintType Kind = ConstraintDefs.GetDef(i)->ConstraintType;
    if (Kind == ctFK || Kind > ctCheck) throw EQXLException(30040, "Not implemented yet");
  }
  FConstraintManager.reset();
  TQXLTableData::CreateConstraintManager(ConstraintDefs);
}

void TQXLDiskTableData::NewBlobManager() {
  FBlobManager.reset();
  FBlobManager = std::make_unique<qxl::TQXLDiskBlobManager>(DiskPageManager(), *FFieldManager, *FRecordManager);
}

void TQXLDiskTableData::BuildManagersForOpen() {
  DefinitionsChanged();
  FFieldManager = std::make_unique<TQXLBaseFieldManager>(this);
  NewTemporaryPageManager();
  FIndexManager = std::make_unique<TQXLBaseIndexManager>(this, FTemporaryPageManager.get(), FIndexFactory);
  FConstraintManager = std::make_unique<TQXLBaseConstraintManager>(this);
  FRecordPageRules = std::make_unique<qxl::TQXLDiskRecordPageRules>(DiskPageManager(), FTableID);
  FRecordManager = std::make_unique<qxl::TQXLDiskRecordManager>(DiskPageManager(), *FFieldManager, *FRecordPageRules);
  NewBlobManager();
}

void TQXLDiskTableData::FreeManagers() {
  DefinitionsChanged();
  // Each goes before what it refers to: BLOB values to records and fields,
  // indexes to their temporary pages, records to their page rules.
  FBlobManager.reset();
  FConstraintManager.reset();
  FIndexManager.reset();
  FTemporaryPageManager.reset();
  FRecordManager.reset();
  FRepairedIndexPages.reset();
  FRecordPageRules.reset();
  FFieldManager.reset();
}

void TQXLDiskTableData::ApplyChanges(std::int32_t SessionID, bool InTransaction) {
  TQXLTableData::ApplyChanges(SessionID, InTransaction);
  if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(SessionID);
}

void TQXLDiskTableData::CancelChanges(std::int32_t SessionID, bool InTransaction) {
  TQXLTableData::CancelChanges(SessionID, InTransaction);
  if (FTemporaryPageManager) FTemporaryPageManager->CancelChanges(SessionID);
}

void TQXLDiskTableData::ApplyForCursor(TQXLCursor* Cursor) {
  ApplyChanges(Cursor->SessionID(), Cursor->Session() && Cursor->Session()->FInTransaction);
}

void TQXLDiskTableData::CreateTable(TQXLCursor* Cursor, TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                                    TQXLConstraintDefs& ConstraintDefs) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  // What a close kept belongs to a table of this name that is gone.
  if (FCursorList.empty()) DropClosedState();
  if (FieldDefs.Count() == 0) throw EQXLException(20128, "Error creating table - no fields were specified");
  SetTableName(Cursor->TableName());
  SetDisableTempFiles(Cursor->TempFilesDisabled());
  FTableID = FDatabaseData->GetNewObjectId();
  TDiskTablesLock Tables(Database());
  TSystemPagesGuard SystemPages(DiskPageManager());
  DoCreateTable(Cursor, FieldDefs, IndexDefs, ConstraintDefs);
  SystemPages.Commit();
  Tables.Release();
}

void TQXLDiskTableData::DoCreateTable(TQXLCursor*, TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                                      TQXLConstraintDefs& ConstraintDefs) {
  TQXLScopeExit FreeFiles([this] { FreeTableFiles(); });
  CreateTableFiles();
  CreateFieldManager(FieldDefs);
  CreateIndexManager(IndexDefs);
  CreateConstraintManager(ConstraintDefs);
  CreateRecordManager();
  NewBlobManager();
  FSchemaVersion = 0;
  SaveMostUpdated(QXLSystemSessionID);
  DiskRecordManager()->CreateRecordPageIndex();
  if (FFieldManager->BlobFieldsPresent()) FBlobManager->CreateBlobPageIndex();
  // The table is empty and nobody can open it yet: its indexes are built
  // empty, in the system session that commits the rest of the table.
  FIndexManager->CreateIndexesByIndexDefs(nullptr);
  SaveMetadata(QXLSystemSessionID);
  Database().AddTableListItem(FTableID, FTableName, FTableMetadataFile->StartPageNo(),
                              FTableMostUpdatedFile->StartPageNo(), FTableLocksFile->StartPageNo());
}

void TQXLDiskTableData::OpenTable(TQXLCursor* Cursor) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  // A shared open refused its table lock waits without the tables byte: the
  // process that holds the table exclusively (a restructure) may need the
  // byte to finish, and the open that comes after may find another table
  // under the name.
  const bool Waits = !FIsChangingTableList && IsMultiUser() && !Cursor->IsExclusive();
  const bool Opened = Waits ? TryRepeatedly(OpenLockTries, OpenLockDelayMS, [&] { return OpenOnce(Cursor, 1); })
                            : OpenOnce(Cursor, OpenLockTries);
  if (!Opened) throw EQXLException(20209, "Cannot open table '%s'. Table is locked", {FTableName});
}

bool TQXLDiskTableData::OpenOnce(TQXLCursor* Cursor, std::int32_t SharedTries) {
  // A session that holds the table needs neither the tables byte nor the
  // table list. So a transaction that changed the table opens it for its
  // next statement, and can end, while another process waits under the
  // tables byte for the table exclusively, which it can only have once the
  // transaction has ended.
  const bool Held = SessionHoldsTable(Cursor->SessionID());
  std::optional<TDiskTablesLock> Tables;
  if (!FIsChangingTableList && !Held) Tables.emplace(Database());
  if (!FCursorList.empty() && Cursor->IsExclusive() && !FExclusive)
    throw EQXLException(20242, "Cannot access table '%s' in exclusive mode. Table is open by another cursors",
                        {FTableName});
  const bool First = FCursorList.empty();
  const bool Kept = First && OpenOrKeepTableFiles(Cursor, Held);
  TQXLTableData::OpenTable(Cursor);
  TQXLScopeExit UndoListed([this, Cursor] { UndoOpen(Cursor); });
  bool HoldsS = false;
  if (!LockForCursor(Cursor, First, SharedTries, HoldsS)) return false;
  // Until the load takes it over, the S taken along goes on a way out.
  TQXLScopeExit DropS(QXLQuietly([this, Cursor, HoldsS] {
    if (HoldsS) UnlockTable(Cursor->SessionID(), ltS, false);
  }));
  UndoListed.Dismiss();
  Cursor->MarkTableLockedByCursor(true);
  // The cursor's lock keeps the table from being deleted or renamed: the
  // tables byte is not held while the load below waits for other writers.
  if (Tables) Tables->Release();
  DropS.Dismiss();
  if (!First) return true;
  TQXLScopeExit UndoLocked([this, Cursor] {
    // The open's own failure is the one to report.
    QXLRunQuietly([&] { UnlockTable(Cursor->SessionID(), Cursor->IsExclusive() ? ltX : ltIS, false); });
    Cursor->MarkTableLockedByCursor(false);
    UndoOpen(Cursor);
  });
  LoadForOpen(Cursor, Kept, HoldsS);
  UndoLocked.Dismiss();
  return true;
}

void TQXLDiskTableData::LoadForOpen(TQXLCursor* Cursor, bool Kept, bool HoldsS) {
  const std::int32_t SessionID = Cursor->SessionID();
  const bool Shared = IsMultiUser() && !Cursor->IsExclusive();
  bool Holds = Shared && HoldsS;
  // The load's outcome is the one to report; the session's next release takes
  // the lock.
  TQXLScopeExit Unlock(QXLQuietly([this, SessionID, &Holds] {
    if (Holds) UnlockTable(SessionID, ltS, false);
  }));
  // A statement that opens the table reads or writes it next: its scope
  // takes this S over, in the lock period the counters were loaded in, and
  // neither locks nor loads again.
  const auto KeepForStatement = [&] {
    if (!Holds || !Cursor->KeepsOpenLock()) return;
    const TScopes* Held = ScopesOf(SessionID);
    if (Held && (Held->OpenS || Held->Reads > 0 || Held->Writes > 0)) return;
    FScopes[SessionID].OpenS = true;
    Holds = false;
  };
  if (Kept && (FRepairedIndexPages || PageState().GetIsMostUpdatedLoaded(SessionID, FTableID))) {
    // The session holds a lock that keeps other writers out since it loaded
    // the counters (a transaction's write lock, a statement's scope): nobody
    // changed the table or its definitions since. A table repaired in memory
    // stays as its repair found it.
    FExclusive = Cursor->IsExclusive();
    KeepForStatement();
    return;
  }
  if (Shared && !Holds) {
    if (!LockTable(SessionID, ltS, ReadLockTries, ReadLockDelayMS, true))
      throw EQXLException(20209, "Cannot open table '%s'. Table is locked", {FTableName});
    Holds = true;
  }
  FExclusive = Cursor->IsExclusive();
  if (Kept && !MetadataChanged(SessionID)) {
    // The counters carry the definitions' version: a newer one brings the
    // definitions other processes stored.
    LoadMostUpdated(SessionID);
    KeepForStatement();
    return;
  }
  FreeManagers();
  // The counters, read after the definitions, say which version these are.
  FSchemaVersion = -1;
  BuildManagersForOpen();
  LoadMetadata(SessionID);
  DiskRecordManager()->Init(GetRecordBufferSize(), DiskRecordSize(), FFieldManager->FieldDefs().Count());
  if (FIsRepairing) {
    OpenForRepair(Cursor);
    return;
  }
  LoadMostUpdated(SessionID);
  CheckRecordOwner(SessionID);
  KeepForStatement();
}

bool TQXLDiskTableData::LockForCursor(TQXLCursor* Cursor, bool First, std::int32_t SharedTries, bool& HoldsS) {
  const std::int32_t SessionID = Cursor->SessionID();
  HoldsS = false;
  if (Cursor->IsExclusive()) {
    if (!LockTable(SessionID, ltX, OpenLockTries, OpenLockDelayMS, true))
      throw EQXLException(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user",
                          {FTableName});
    return true;
  }
  const bool Along = First && Cursor->KeepsOpenLock() && IsMultiUser();
  if (Along) {
    // A wait is made without the S (LockTable).
    if (Database().TableLockManager()->LockTableWith(SessionID, ltIS, ltS, *FTableLocksFile, 1, 0, HoldsS)) {
      if (HoldsS) PageState().TableIsLocked(SessionID, FTableID, ltS);
      return true;
    }
  }
  return LockTable(SessionID, ltIS, SharedTries, OpenLockDelayMS, true);
}

void TQXLDiskTableData::UndoOpen(TQXLCursor* Cursor) {
  TQXLTableData::CloseTable(Cursor);
  if (!FCursorList.empty()) return;
  FreeManagers();
  FreeTableFiles();
}

void TQXLDiskTableData::CloseTable(TQXLCursor* Cursor) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  const bool Listed = std::find(FCursorList.begin(), FCursorList.end(), Cursor) != FCursorList.end();
  // What the open kept for its statement goes before the open lock: each
  // holds its own byte, so neither release hands anything over.
  if (Listed && FTableLocksFile) GiveBackOpenLock(Cursor->SessionID());
  if (Listed && FTableLocksFile && Cursor->TableLockedByCursor()) {
    UnlockTable(Cursor->SessionID(), Cursor->IsExclusive() ? ltX : ltIS, false);
    Cursor->MarkTableLockedByCursor(false);
  }
  TQXLTableData::CloseTable(Cursor);
  if (!FCursorList.empty() || MayKeepClosedState()) return;
  FreeManagers();
  FreeTableFiles();
}

void TQXLDiskTableData::DeleteTable(TQXLCursor* Cursor, bool DesignMode) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  TQXLTableData::DeleteTable(Cursor, DesignMode);
  RefuseChangeAfterRepair();
  TDiskTablesLock Tables(Database());
  TSystemPagesGuard SystemPages(DiskPageManager());
  TQXLRestore Changing(FIsChangingTableList, true);
  const auto Exclusive = Cursor->ExclusiveForScope();
  // A refused exclusive lock means somebody uses the table: it stays whole.
  OpenTable(Cursor);
  // Once the table is ours, a failure part way leaves no usable table, so it
  // leaves the list in any case.
  TQXLScopeExit Unlist([&] {
    CloseTable(Cursor);
    Database().RemoveTableListItem(FTableName);
    SystemPages.Commit();
    Tables.Release();
  });
  DropTableContents(Cursor);
}

void TQXLDiskTableData::DropTableContents(TQXLCursor* Cursor) {
  DeleteAllIndexes(nullptr);
  FBlobManager->Delete(QXLSystemSessionID);
  DiskRecordManager()->Delete(QXLSystemSessionID);
  UnlockTable(Cursor->SessionID(), ltX, false);
  Cursor->MarkTableLockedByCursor(false);
  DeleteTableFiles();
  FreeTableFiles();
}

void TQXLDiskTableData::EmptyTable(TQXLCursor* Cursor) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  RefuseChangeAfterRepair();
  const auto Exclusive = Cursor->ExclusiveForScope();
  OpenTable(Cursor);
  // Made before the change, so that the change's pages go back before the close.
  TQXLScopeExit Close([this, Cursor] { CloseTable(Cursor); });
  const std::int32_t SessionID = Cursor->SessionID();
  qxl::TQXLDiskTableChange Change(*this, SessionID, nullptr, nullptr);
  TQXLTableData::EmptyTable(Cursor);
  FBlobManager->Empty(SessionID);
  DiskRecordManager()->Empty(SessionID);
  SaveMostUpdated(SessionID);
  ApplyForCursor(Cursor);
  Change.Done();
}

void TQXLDiskTableData::RenameUnderProof(TQXLCursor* Cursor, const std::function<void()>& Rename) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  TDiskTablesLock Tables(Database());
  TSystemPagesGuard SystemPages(DiskPageManager());
  const auto Exclusive = Cursor->ExclusiveForScope();
  {
    TQXLRestore Changing(FIsChangingTableList, true);
    OpenTable(Cursor);
    CloseTable(Cursor);
  }
  DropClosedState();
  Rename();
  SystemPages.Commit();
  Tables.Release();
}

void TQXLDiskTableData::RenameTable(const std::string& NewTableName, TQXLCursor* Cursor) {
  RenameUnderProof(Cursor, [&] { Database().RenameTableListItem(FTableName, NewTableName); });
}

void TQXLDiskTableData::ReplaceTable(const std::string& Replacement, const std::string& Aside, TQXLCursor* Cursor) {
  // Held on to the new name, so that no thread of the process finds the
  // object under the name between the swap and the rename.
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  RenameUnderProof(Cursor, [&] {
    ForgetClosedTable(Replacement);
    Database().RenameTableListItem(FTableName, Aside);
    Database().RenameTableListItem(Replacement, FTableName);
  });
  // Whoever opens the name from now on meets the replacement.
  SetTableName(Aside);
}

void TQXLDiskTableData::ForgetClosedTable(const std::string& Name) {
  for (std::int32_t i = 0; i < FDatabaseData->TableDataCount(); ++i) {
    auto* Table = dynamic_cast<TQXLDiskTableData*>(FDatabaseData->TableData(i));
    if (!Table || Table == this || !SameNameIgnoringCase(Table->TableName(), Name)) continue;
    if (!Table->FCursorList.empty())
      throw EQXLException(10150, "Cannot rename table '%s'. Table is open by another dataset", {Name});
    // What its last close kept describes the table under its old name.
    Table->DropClosedState();
    Table->FreeIfNoCursorsConnected();
    return;
  }
}

void TQXLDiskTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  RefuseChangeAfterRepair();
  TSystemPagesGuard SystemPages(DiskPageManager());
  // The counters written back with the new version are those stored now, and
  // the name changes in the newest definitions.
  if (IsMultiUser()) LoadMostUpdated(QXLSystemSessionID);
  TQXLTableData::RenameField(FieldName, NewFieldName);
  // The stored definitions keep the old name, and so does the table.
  TQXLScopeExit NameBack([this, Version = FSchemaVersion, &FieldName, &NewFieldName] {
    FSchemaVersion = Version;
    const TQXLFieldDef* Renamed = FFieldManager->FieldDefs().GetFieldDefByName(NewFieldName);
    if (Renamed) TQXLTableData::RenameField(Renamed->Name, FieldName);
  });
  ++FSchemaVersion;
  DiskRecordManager()->AdvanceTableState();
  SaveMostUpdated(QXLSystemSessionID);
  SaveMetadata(QXLSystemSessionID);
  SystemPages.Commit();
  NameBack.Dismiss();
}

void TQXLDiskTableData::ChangeDefinitions(TQXLCursor* Cursor, const std::function<void()>& Step) {
  RefuseChangeAfterRepair();
  TQXLScopeExit Changed([this] { DefinitionsChanged(); });
  const std::int32_t SessionID = Cursor->SessionID();
  const bool InTransaction = Cursor->Session() && Cursor->Session()->FInTransaction;
  const TQXLLockType Lock = InTransaction ? ltXIRW : ltRW;
  const bool MultiUser = IsMultiUser();
  if (MultiUser && !LockTable(SessionID, Lock, OpenLockTries, OpenLockDelayMS, true))
    throw EQXLException(20209, "Cannot change the definitions of table '%s'. Table is locked", {FTableName});
  // The change's own outcome is the one to report; the session's next release
  // takes the lock.
  TQXLScopeExit Unlock(QXLQuietly([this, SessionID, Held = MultiUser && !InTransaction] {
    if (Held) UnlockTable(SessionID, ltRW, false);
  }));
  if (MultiUser) LoadMostUpdated(SessionID);
  // Made before the change, so that it runs once the pages went back: the
  // definitions in memory then follow the stored ones.
  TQXLScopeExit Reload([this, SessionID] { ReloadDefinitions(SessionID); });
  qxl::TQXLDiskTableChange Change(*this, SessionID, nullptr, nullptr);
  Step();
  ++FSchemaVersion;
  // An index dropped gives its pages back and one made takes pages, perhaps
  // the same: pages other processes cached must not pass as current.
  DiskRecordManager()->AdvanceTableState();
  SaveMostUpdated(SessionID);
  SaveMetadata(SessionID);
  ApplyForCursor(Cursor);
  Change.Done();
  Reload.Dismiss();
}

void TQXLDiskTableData::AddIndex(TQXLIndexDef& IndexDef, TQXLCursor* Cursor) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  ChangeDefinitions(Cursor, [&] { TQXLTableData::AddIndex(IndexDef, Cursor); });
}

void TQXLDiskTableData::DeleteIndex(std::int32_t IndexID, TQXLCursor* Cursor) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  const TQXLIndexDef* Def = FIndexManager ? FIndexManager->IndexDefs().GetIndexDefByObjectId(IndexID) : nullptr;
  if (!Def) throw EQXLException(20018, "Index not found");
  const bool Temporary = Def->Temporary;
  if (!Cursor) {
    TQXLTableData::DeleteIndex(IndexID, Cursor);
    return;
  }
  if (!Temporary) {
    ChangeDefinitions(Cursor, [&] { TQXLTableData::DeleteIndex(IndexID, Cursor); });
    return;
  }
  qxl::TQXLDiskTableChange Change(*this, Cursor->SessionID(), nullptr, nullptr);
  TQXLTableData::DeleteIndex(IndexID, Cursor);
  ApplyForCursor(Cursor);
  Change.Done();
}

std::int64_t TQXLDiskTableData::LastAutoincValue(std::int32_t FieldNo, TQXLBaseSession* Session) {
  return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

void TQXLDiskTableData::Rollback(std::int32_t SessionID) {
  // A table nobody has open has no counters to bring back; what a close kept
  // may hold the session's changes that went back, and is read again.
  if (FCursorList.empty()) DropClosedState();
  if (!FTableMostUpdatedFile) return;
  LoadMostUpdated(SessionID);
  // A definition change the session made inside the transaction went with it.
  if (FStoredSchemaVersion != FSchemaVersion) ReloadDefinitions(SessionID);
  FTemporaryPageManager->CancelChanges(SessionID);
  TQXLTableData::Rollback(SessionID);
  FTemporaryPageManager->ApplyChanges(SessionID);
}

}  // namespace qxl
