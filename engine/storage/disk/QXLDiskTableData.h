#pragma once
// One table of a database file, shared by every cursor of one disk database
// data that has it open. It keeps the table's three internal files (the
// metadata, the most-updated counters and the table locks), builds the
// table's managers from the metadata when the first cursor opens the table,
// creates, deletes, empties and renames the table in the file under the
// database's tables byte, keeps the record count, table state and
// auto-increment counters in the most-updated file, and wraps the database's
// table lock manager for this table. Records go through the disk record
// manager, BLOB values through the disk BLOB manager; reads in multi-user mode
// run under a shared table lock after the counters are reloaded. The counters
// carry the version of the table's stored definitions: a definition change
// raises it under a lock that keeps other writers out, and a process that
// reloads the counters and meets a newer version reloads the definitions
// (its indexes, field names and constraints) before it goes on. When the
// last cursor closes, the managers and files stay with the object, holding
// no lock, so that the next statement on the table does not read them again:
// its open takes them once the table list still names the same table (a
// table dropped and made again, or renamed, has another identifier and
// files) and the stored definitions were not rewritten meanwhile; a
// rollback, a rename, a repairing open or temporary indexes let them go. A
// repairing open that read the table from its record pages (its index
// rebuilt in memory, nothing written) keeps what it found instead, for the
// repair's copy that opens the table next: only a repair, which reads the
// table, opens it so.
//
// Thread rule: the table operations and the record and BLOB changes hold the
// table lock (the database data's re-entrant lock) for their whole run; the
// lock wrappers and LoadMostUpdated take none of their own and are called by
// cursors that hold it. Between processes the tables byte orders changes of
// the table list and openings, and the table's IS and X locks keep an
// exclusive open, a deletion or a rename from meeting another user.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/schema/QXLGivenDefinitions.h"

namespace qxl {

class TQXLBTreeRecordIndex;
class TQXLDiskDatabaseData;
class TQXLDiskPageManager;
class TQXLDiskTablePagesCacheManager;
class TQXLIndexFactory;
class TQXLInternalDBTransactedAccessFile;
class TQXLTableLocksFile;

class TQXLDiskBlobManager;
class TQXLDiskRecordManager;
class TQXLDiskRecordPageRules;
class TQXLDiskTableChange;
class TTableWorkGuard;
class TQXLTemporaryPageManager;
class TQXLMemoryPageManager;

class TQXLDiskTableData : public TQXLTableData {
public:
  // The tries and pauses of the table lock taken by an open; a read's, the
  // open's load of the counters included, are the read scope's
  // (ReadLockTries, ReadLockDelayMS).
  static constexpr std::int32_t OpenLockTries = 50;
  static constexpr std::int32_t OpenLockDelayMS = 100;

  // aDatabaseData is a TQXLDiskDatabaseData with its file open. IndexFactory
  // makes the table's index objects and must outlive the table; without one
  // the table uses its database's.
  explicit TQXLDiskTableData(TQXLDatabaseData* aDatabaseData, TQXLIndexFactory* IndexFactory = nullptr);
  // Frees the managers; the table's files stay in the database. Raises nothing.
  ~TQXLDiskTableData() override;

  // Frees the object through its database data when no cursor has it open
  // and it keeps no state for the next open; the caller must not touch it
  // afterwards.
  void FreeIfNoCursorsConnected();
  // Whether the managers and files of the last open are kept while no cursor
  // has the table open, for the next open to check and reuse.
  bool KeepsClosedState() const { return FCursorList.empty() && FTableMostUpdatedFile != nullptr; }

  void CreateRecordManager() override;
  void CreateFieldManager(TQXLFieldDefs& FieldDefs) override;
  void CreateIndexManager(TQXLIndexDefs& IndexDefs) override;
  // Only PRIMARY KEY, UNIQUE, NOT NULL and CHECK (30040).
  void CreateConstraintManager(TQXLConstraintDefs& ConstraintDefs) override;
  void ApplyChanges(std::int32_t SessionID, bool InTransaction) override;
  void CancelChanges(std::int32_t SessionID, bool InTransaction) override;

  // Writes the table's files, managers and table list item for the system
  // session and commits them, or leaves nothing behind (20128 without fields).
  void CreateTable(TQXLCursor* Cursor, TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                   TQXLConstraintDefs& ConstraintDefs) override;
  // Opens the table exclusively and removes its pages, files and table list
  // item, committed at once. A refused exclusive lock (20208) changes nothing.
  void DeleteTable(TQXLCursor* Cursor, bool DesignMode) override;
  void EmptyTable(TQXLCursor* Cursor) override;
  // Fails with 20208 or 20242 while anybody has the table open; the object
  // keeps its old name.
  void RenameTable(const std::string& NewTableName, TQXLCursor* Cursor) override;
  // Both names change in one commit of the table list. The caller's session
  // holds this table exclusively (20208 otherwise) and nobody has the
  // replacement open; this object takes the name Aside.
  void ReplaceTable(const std::string& Replacement, const std::string& Aside, TQXLCursor* Cursor) override;
  // The first cursor builds the managers, or reuses those the last close
  // kept once the table list still names the same table and the stored
  // definitions did not change since; each cursor holds IS (exclusive: X)
  // until it closes, and a closed table holds no lock. 20242 for an exclusive open among other cursors, 20208
  // or 20209 when the table lock is refused; a refused open leaves the
  // cursor out of the list. The shared lock under which a first open loads
  // the counters stays with the session for the statement that opened the
  // table: its read or write scope, or the cursor's first read, takes it
  // over instead of locking again; the cursor's close, and any lock of the
  // session that must be waited for, give it back.
  void OpenTable(TQXLCursor* Cursor) override;
  void CloseTable(TQXLCursor* Cursor) override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
  void AddIndex(TQXLIndexDef& IndexDef, TQXLCursor* Cursor) override;
  // An IndexID that names no index: 20018.
  void DeleteIndex(std::int32_t IndexID, TQXLCursor* Cursor) override;

  // Bits are numbered by page and slot.
  std::int64_t GetRecordBitmapSize(std::int32_t SessionID) override;
  std::int64_t RecordIDToBitNo(const TQXLPageItemID& RecordID) override;
  TQXLPageItemID BitNoToRecordID(std::int64_t BitNo) override;

  // Reads; in multi-user mode each runs under S on the table after the
  // counters (and, where the cursor's order needs them, its temporary
  // indexes) are brought up to date. A refused S lock: grrError from
  // GetRecordBuffer, "Table is locked" from the others.
  void ClearBlobsCacheInRecordBuffer(std::uint8_t* Buffer) override;
  TQXLGetRecordResult GetRecordBuffer(TQXLCursor* Cursor, TQXLGetRecordMode GetRecordMode,
                                      std::uint8_t* Record) override;
  bool Locate(TQXLCursor* Cursor, TQXLBaseExpression* SearchExpression, std::uint8_t* Record) override;
  bool FindKey(TQXLCursor* Cursor, TQXLSearchCondition SearchCondition) override;
  bool StepKeySeek(TQXLCursor* Cursor, TQXLKeySeek& Seek, bool Restart, std::uint8_t* Record) override;
  void SetRecNo(TQXLCursor* Cursor, std::int64_t RecNo) override;
  std::int64_t GetRecNo(TQXLCursor* Cursor) override;
  void InternalSetRecNo(TQXLCursor* Cursor, std::int64_t RecNo) override;
  std::int64_t InternalGetRecNo(TQXLCursor* Cursor) override;
  std::int64_t InternalGetRecordCount(TQXLCursor* Cursor) override;
  // A restricted view is counted by reading its records, under the read
  // protocol as every read (20218 when the shared lock is refused).
  std::int64_t GetRecordCount(TQXLCursor* Cursor) override;
  // A temporary index is filled by reading the table: within the session's
  // work with it, so that under a statement's scope the pages already
  // validated in its lock period are not read again.
  std::string FindOrCreateIndex(TQXLCursor* Cursor, const TQXLNameList& FieldNamesList,
                                const TQXLNameList& AscDescList, const TQXLNameList& CaseSensitivityList,
                                bool& IsCreated) override;

  // BLOB values. Streams are compressed BLOB streams over a work stream they own.
  void WriteBLOBFieldToRecordBuffer(TQXLCursor* Cursor, std::int32_t FieldNo, TQXLStream& BLOBStream,
                                    std::uint8_t* Record) override;
  void ClearBLOBFieldInRecordBuffer(std::uint8_t* RecordBuffer, std::int32_t FieldNo) override;
  // Block size 0: 20149; a stored value of negative size: 20248.
  std::unique_ptr<TQXLStream> InternalCreateBlobStream(TQXLCursor* Cursor, bool ToInsert, std::int32_t FieldNo,
                                                       TQXLBLOBOpenMode OpenMode, std::uint8_t* Record) override;
  // pBlobData points into the field's cache until FreeDirectBlobData.
  void GetDirectBlobData(TQXLCursor* Cursor, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                         TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) override;
  void SetDirectBlobData(TQXLCursor* Cursor, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                         TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) override;
  void FreeDirectBlobData(TQXLCursor* Cursor, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                          TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) override;
  // Drops every BLOB value of the buffer, changed ones not yet stored included.
  void ClearModifiedBLOBFieldsInRecordBuffer(std::uint8_t* RecordBuffer);

  // Record changes: false when the record manager refuses, with the counters
  // and the most-updated file unchanged and nothing committed.
  // Within the table's work, as a change is: under a lock that keeps other
  // writers out, its pages checked at the loaded state are not looked at again.
  bool IsUniqueConstraintFailed(std::int32_t SessionID, std::int32_t IndexID, const std::uint8_t* NewRecordBuffer,
                                const std::uint8_t* OldRecordBuffer, bool ToInsert,
                                const TQXLPageItemID& CurrentRecordID) override;
  bool InsertRecord(TQXLCursor*& Cursor, std::uint8_t* Record) override;
  bool DeleteRecord(TQXLCursor* Cursor, std::uint8_t* Record) override;
  bool UpdateRecord(TQXLCursor* Cursor, std::uint8_t* Record) override;

  std::int64_t LastAutoincValue(std::int32_t FieldNo, TQXLBaseSession* Session) override;
  // Stored in the most-updated file as a record change stores them.
  void KeepCountersOf(TQXLCursor* Cursor, const TQXLBaseFieldManager& Source) override;
  void Rollback(std::int32_t SessionID) override;
  // Statement scopes: only a session of a shared file holds anything.
  bool BeginReadScope(TQXLCursor* Cursor, std::int32_t TryCount, std::int32_t Delay) override;
  void EndReadScope(TQXLCursor* Cursor) override;
  bool BeginWriteScope(TQXLCursor* Cursor, std::int32_t TryCount, std::int32_t Delay) override;
  void EndWriteScope(TQXLCursor* Cursor) override;

  // Reloads the counters from the most-updated file (20176 while it is not
  // open), rereading the file only when the session has not loaded it in its
  // current lock period, or it changed since; and the definitions, when
  // another process stored newer ones.
  void LoadMostUpdated(std::int32_t SessionID);
  // The page the counters were loaded from is current for the rest of the
  // lock period: the statement's own change of them reads no page state.
  void MarkCountersPageCurrent(std::int32_t SessionID);
  // The version of the stored definitions this object works with: another
  // process's change of them reaches a kept statement only through it.
  std::int32_t SchemaVersion() const override { return FSchemaVersion; }

  // Gives back the shared lock the session's open kept (OpenTable), if any.
  // Raises what releasing the lock raises.
  void GiveBackOpenLock(std::int32_t SessionID);

  // The table's locks; in single-user mode every request is granted at once
  // and IsRecordLocked is false. A request that is not granted at its first
  // try gives back the open locks the session kept before it waits.
  bool LockTable(std::int32_t SessionID, TQXLLockType LockType, std::int32_t TryCount, std::int32_t Delay,
                 bool AllowXIRWAfterSIRW) override;
  // Its first try takes Along in the same step when the table allows it;
  // the tries after it ask LockType alone.
  bool LockTableWith(std::int32_t SessionID, TQXLLockType LockType, TQXLLockType Along, std::int32_t TryCount,
                     std::int32_t Delay, bool AllowXIRWAfterSIRW, bool& AlongGranted) override;
  bool UnlockTable(std::int32_t SessionID, TQXLLockType LockType, bool IgnoreIfNoLock) override;
  bool LockRecord(std::int32_t SessionID, const TQXLPageItemID& RecordID, std::int32_t TryCount,
                  std::int32_t Delay) override;
  bool UnlockRecord(std::int32_t SessionID, const TQXLPageItemID& RecordID) override;
  bool IsRecordLocked(std::int32_t SessionID, const TQXLPageItemID& RecordID) override;

  // The cursor's questions, answered by the file the table lives in.
  void ReloadSharedCounters(std::int32_t SessionID) override { LoadMostUpdated(SessionID); }
  void ClearModifiedBLOBFields(std::uint8_t* RecordBuffer) override {
    ClearModifiedBLOBFieldsInRecordBuffer(RecordBuffer);
  }
  void ClearUnmodifiedBLOBField(std::uint8_t* RecordBuffer, std::int32_t FieldNo) override {
    ClearBLOBFieldInRecordBuffer(RecordBuffer, FieldNo);
  }
  void ReleaseIfUnused() override { FreeIfNoCursorsConnected(); }
  bool DefersCommits() const override { return true; }

  std::int32_t TableID() const { return FTableID; }
  bool Exclusive() const { return FExclusive; }
  std::int32_t LastUsedTableState() const { return FLastUsedTableState; }
  TQXLTableLocksFile* TableLocksFile() const { return FTableLocksFile.get(); }
  TQXLInternalDBTransactedAccessFile* TableMetadataFile() const { return FTableMetadataFile.get(); }
  TQXLInternalDBTransactedAccessFile* TableMostUpdatedFile() const { return FTableMostUpdatedFile.get(); }
  qxl::TQXLDiskBlobManager* BlobManager() const { return FBlobManager.get(); }
  qxl::TQXLTemporaryPageManager* TemporaryPageManager() const { return FTemporaryPageManager.get(); }
  qxl::TQXLDiskRecordManager* DiskRecordManager() const;
  // What the last repairing open of the table could not read or had to
  // rebuild, one line each for the repair's log; taken once.
  TQXLRepairTexts TakeRepairLines();
  // What the last repairing open found against the definition the repair
  // was given for the table; not Given where the table has its own.
  TQXLGivenCheck GivenDefinitionCheck() const { return FGivenCheck; }
  // Whether a repairing open rebuilt the record page index in memory: the
  // object then gives the table as its record pages hold it, and never
  // reads the stored counters, until it is freed.
  bool RepairedInMemory() const { return FRepairedIndexPages != nullptr; }

private:
  friend class qxl::TQXLDiskTableChange;

  TQXLDiskDatabaseData& Database() const;
  TQXLDiskPageManager& DiskPageManager() const;
  TQXLDiskTablePagesCacheManager& PageState() const;
  bool IsMultiUser() const;

  // The three internal files.
  void CreateTableFiles();
  void OpenTableFiles(std::int32_t MetadataPageNo, std::int32_t MostUpdatedPageNo, std::int32_t LocksPageNo);
  void DeleteTableFiles();
  void FreeTableFiles();
  void SaveMetadata(std::int32_t SessionID);
  void LoadMetadata(std::int32_t SessionID);
  // The managers' definitions from the one the repair was given under the
  // table's name (FDefinitionGiven).
  void LoadGivenDefinition();
  // Raises 30398 where the table's first record page carries another
  // table's ID: the list's entry names another table's files.
  void CheckRecordOwner(std::int32_t SessionID);
  void SaveMostUpdated(std::int32_t SessionID);
  // Takes the stored definitions of indexes, constraints and field names in
  // place of those in memory; open indexes are opened again when next used.
  void ReloadDefinitions(std::int32_t SessionID);
  // Lets go of this process's closed object of the table Name, if any.
  void ForgetClosedTable(const std::string& Name);
  // Under the tables byte, proves that nobody has the table open by opening
  // it exclusively for the cursor's session (20208 or 20242 otherwise), lets
  // go of what the last close kept, and runs Rename, a change of the names
  // in the table list, committed with the system session's pages in one step.
  void RenameUnderProof(TQXLCursor* Cursor, const std::function<void()>& Rename);
  // Runs Step, a change of the stored definitions by the cursor's session,
  // with the definitions' version raised, whole or not at all, under RW (in
  // a transaction XIRW, kept until it ends) in multi-user mode: no other
  // process writes the table meanwhile, and each meets the new version at
  // its next change or read. A refused lock: 20209.
  void ChangeDefinitions(TQXLCursor* Cursor, const std::function<void()>& Step);
  // The counters in their stored form, and back from it without the file.
  std::vector<std::uint8_t> MostUpdatedBytes() const;
  void SetMostUpdatedBytes(const std::vector<std::uint8_t>& Bytes);
  // After counters were loaded: the BLOB page index learns its room again
  // when the table state is not StateBefore, the one this object had.
  void ForgetBlobRoomUnlessReached(std::int32_t StateBefore);
  std::int32_t DiskRecordSize() const;

  // Managers.
  void NewTemporaryPageManager();
  void NewBlobManager();
  void BuildManagersForOpen();
  void FreeManagers();
  // Opening for repair: writes nothing into the file. Where the counters or
  // the record page index do not hold, or a page the index lists cannot be
  // read, or the table has no most-updated file, the index is rebuilt in
  // memory from the record pages and the record count taken from it; the
  // lines say what was found, every page listed that could not be read, and
  // that the rows could not be counted where neither the index nor a record
  // count can be read.
  void OpenForRepair(TQXLCursor* Cursor);
  // The same for a table whose definition is the one given: its record page
  // index went with its definition and is rebuilt from the record pages; its
  // own counters, where they read, must be one for each of its fields, and
  // are raised above every key of its rows; its index pages must hold the
  // keys its rows give (FGivenCheck says what did not hold).
  void OpenGivenForRepair(std::int32_t SessionID);
  // 10512 where a record fills a page, which a rebuild cannot place.
  void RebuildInMemory(std::int32_t SessionID);
  // For a table whose counters cannot be read (OwnFileFailed: its own
  // most-updated file failed to load or was lost; else it has none, its
  // start page -1): rebuilt in memory, each counter made from the keys the
  // file still holds for it, and a line says from what, and which keys may
  // be given again, where the salvage's line does not. LeftOut: the rows its
  // record page index lists on pages that could not be read, none where
  // that index cannot be read (they cannot be counted).
  void MakeCountersAnew(std::int32_t SessionID, bool OwnFileFailed, std::optional<std::int64_t> LeftOut);
  // What each step of MakeCountersAnew made of the counters.
  struct TCounterSources {
    std::vector<std::int64_t> Rows, Indexes;
    // The values left-over files offered that the fields cannot hold, said.
    std::string Unfit;
    // The stored indexes some page of which could not be read, said.
    std::vector<std::string> NotWhole;
    // Every auto-increment field is a key of an index read whole, which kept
    // the keys of rows whose record pages are lost.
    bool KeysKept = false;
  };
  // Each auto-increment counter raised to the largest key of the rows the
  // record pages hold.
  void RaiseToRows(std::int32_t SessionID);
  // ... to the largest key the entries of the table's stored indexes hold,
  // as far as their pages read.
  void RaiseToIndexEntries(std::int32_t SessionID, TCounterSources& Sources);
  // The fields of auto-increment keys of the index whose keys it handed,
  // every one of them where all its pages read.
  std::vector<std::int32_t> RaiseToKeys(std::int32_t SessionID, TQXLBTreeRecordIndex& Index, bool& Whole);
  // ... to the largest value a most-updated file left over by the repair's
  // salvage that can be the table's own holds for it
  // (TQXLDiskDatabaseData::LeftOverCounters).
  void RaiseToLeftOverCounters(TCounterSources& Sources);
  void SayCountersMadeAnew(const TCounterSources& Sources, bool OwnFileFailed, std::optional<std::int64_t> LeftOut);
  // A table a repair read from its record pages takes no change: its index
  // lives in memory, and a change would reach record pages that the index
  // stored in the file does not list (30398, the file needs repair).
  void RefuseChangeAfterRepair() const;
  // Takes the cursor's open lock; false when a shared open's IS was refused
  // in SharedTries tries. The first open of a statement that keeps its load's
  // S (TQXLCursor::KeepsOpenLock) takes that S along when it can be had at
  // once: HoldsS then, and the S is the caller's.
  bool LockForCursor(TQXLCursor* Cursor, bool First, std::int32_t SharedTries, bool& HoldsS);
  // One open under the tables byte, or without it for a session that holds
  // the table (SessionHoldsTable); false, with nothing of it left, when the
  // shared lock was refused.
  bool OpenOnce(TQXLCursor* Cursor, std::int32_t SharedTries);
  // Whether the session holds a lock on the table whose files this object
  // has open, for cursors or kept from the last close. Nobody can rename,
  // delete or replace that table before the lock goes, so the files stay
  // the ones the table list names.
  bool SessionHoldsTable(std::int32_t SessionID) const;
  // The first open's files: those kept from the last close when the table
  // list item names them still (or Held: the session holds the table), else
  // opened anew. True when kept.
  bool OpenOrKeepTableFiles(TQXLCursor* Cursor, bool Held);
  // Whether the last close may keep the managers and files: not for a
  // repairing open that found the table sound or a change of the table list,
  // nor with temporary indexes, which belong to the cursors that asked for
  // them.
  bool MayKeepClosedState() const;
  // Forgets what the last close kept; the next open reads everything again.
  void DropClosedState();
  // Whether anybody rewrote the stored definitions since this object read
  // them: the metadata file's first page, which every rewrite changes, was
  // read again from the file. Under a lock that keeps writers out.
  bool MetadataChanged(std::int32_t SessionID);
  // Builds the managers from the stored definitions and loads the counters
  // for the first cursor, which holds its lock already. Another process
  // commits the table's pages under RW at any moment: unless the cursor's X
  // keeps it out, the reads run under S, waited for as every read waits
  // (20209 when refused), so that they never meet a commit half-way through
  // its writes.
  // With Kept, the kept managers stay unless the definitions were rewritten.
  // HoldsS: the open holds S already (LockForCursor), which the load takes.
  void LoadForOpen(TQXLCursor* Cursor, bool Kept, bool HoldsS);
  // Takes the cursor back out after a refused open.
  void UndoOpen(TQXLCursor* Cursor);
  void DoCreateTable(TQXLCursor* Cursor, TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                     TQXLConstraintDefs& ConstraintDefs);
  void DropTableContents(TQXLCursor* Cursor);
  void ApplyForCursor(TQXLCursor* Cursor);

  // Reads.
  // Runs Core under S with the counters reloaded (multi-user), or as it is;
  // false when S was refused and Core did not run.
  bool RunRead(TQXLCursor* Cursor, bool BeginWork, bool SyncIndexes, const std::function<void()>& Core);
  void SynchronizeTemporaryIndexes(TQXLCursor* Cursor);

  // Records and BLOBs.
  // The record manager; NilCode "Nil pointer occured" without one.
  qxl::TQXLDiskRecordManager& Records(std::int32_t NilCode) const;
  // The record manager of an open table.
  qxl::TQXLDiskRecordManager& OpenRecords() const;
  qxl::TQXLDiskBlobManager& Blobs() const;
  void PrepareChange(TQXLCursor* Cursor);
  // Saves the counters within the change's work with the table, then ends
  // that work and commits outside a batch.
  void AfterChange(TQXLCursor* Cursor, std::optional<TTableWorkGuard>& Work);
  void ShowChangedRecord(TQXLCursor* Cursor, std::uint8_t* Record);
  bool FindNeighbour(TQXLCursor* Cursor, TQXLPageItemID& Neighbour);
  void CheckBlobField(std::int32_t FieldNo) const;

  TQXLIndexFactory* FIndexFactory;
  std::int32_t FTableID = -1;
  std::unique_ptr<TQXLTableLocksFile> FTableLocksFile;
  std::unique_ptr<TQXLInternalDBTransactedAccessFile> FTableMetadataFile;
  std::unique_ptr<TQXLInternalDBTransactedAccessFile> FTableMostUpdatedFile;
  std::unique_ptr<qxl::TQXLDiskRecordPageRules> FRecordPageRules;
  std::unique_ptr<qxl::TQXLDiskBlobManager> FBlobManager;
  std::unique_ptr<qxl::TQXLTemporaryPageManager> FTemporaryPageManager;
  // The record page index a repairing open rebuilt; freed after the record
  // manager, whose index lives in it.
  std::unique_ptr<qxl::TQXLMemoryPageManager> FRepairedIndexPages;
  TQXLRepairTexts FRepairLines;
  // The salvaged list says that the table's own most-updated file was lost
  // (LostMostUpdatedPageNo): its open has none to read, and makes them anew.
  bool FCountersFileLost = false;
  // The salvaged list says that the table's definition is the one the
  // repair was given under its name (GivenMetadataPageNo): its open builds
  // the managers from that one, with every index root lost.
  bool FDefinitionGiven = false;
  TQXLGivenCheck FGivenCheck;
  bool FExclusive = false;
  bool FIsChangingTableList = false;
  std::int32_t FLastUsedTableState = -1;
  // The definitions' version this object loaded (-1 until the counters are
  // read after an open), and the one the counters held when last read.
  std::int32_t FSchemaVersion = -1;
  // The statement scopes each session has open, and the locks they took.
  // OpenS: the S under which the session's open loaded the counters, kept
  // for the statement's first scope or read to take over.
  struct TScopes {
    std::int32_t Reads = 0;
    std::int32_t Writes = 0;
    bool HoldsS = false;
    bool HoldsWrite = false;
    bool OpenS = false;
    TQXLLockType WriteLock = ltRW;
    bool Idle() const { return Reads == 0 && Writes == 0 && !OpenS; }
  };
  std::map<std::int32_t, TScopes> FScopes;
  const TScopes* ScopesOf(std::int32_t SessionID) const;
  void ForgetIfIdle(std::int32_t SessionID);
  // The open's S becomes the caller's to release: true when there was one.
  bool TakeOverOpenLock(std::int32_t SessionID);
  std::int32_t FStoredSchemaVersion = -1;
};

}  // namespace qxl
