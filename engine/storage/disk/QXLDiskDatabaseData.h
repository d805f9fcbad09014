#pragma once
// One database file as one process sees it under one session name: its own
// file handle and page cache (the disk page manager), the system directory,
// the sessions file, the table list and the table lock manager while the file
// is open; the connected sessions, single-user (all session bytes held by
// this object) or multi-user (one session byte each); commit and rollback of
// a session's pages with the transaction's table locks; the tables byte that
// orders changes of the table list between processes.
//
// Lifecycle: made closed by the local session with its settings; CreateDatabase
// writes a new file and leaves it closed; the first ConnectSession opens the
// file, the last DisconnectSession closes it; FreeIfNoSessionsConnected frees
// the object through the list of open databases.
//
// Thread rule: every operation that reads or changes the object's state holds
// the database lock (the base class's re-entrant critical section). The
// exceptions reach their component directly and hold no lock of this object:
// TruncateDatabase, GetDBFileConnectionsCount, LockTables, UnlockTables,
// FlushBuffers and the property accessors.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/coding/QXLPassword.h"
#include "engine/core/QXLRepairText.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/storage/btree/QXLBTreeRecordIndex.h"
#include "engine/storage/files/QXLLeftOverCounters.h"
#include "platform/FileSystem.h"

namespace qxl {

class TQXLActiveSessionsFile;
class TQXLBlobPageOwners;
class TQXLDatabaseTableLockManager;
class TQXLDiskPageManager;
class TQXLIndexFactory;
class TQXLSystemDirectory;
class TQXLTableListFile;

class TQXLDiskDatabaseData : public TQXLDatabaseData {
public:
  // The file is reached through FileSystem; IndexFactory makes the tables'
  // index objects (the B-tree record index when null). Both must outlive the object.
  explicit TQXLDiskDatabaseData(platform::FileSystem& FileSystem = platform::RealFileSystem(),
                                TQXLIndexFactory* IndexFactory = nullptr);
  // Frees the open tables, then closes the file. Raises nothing.
  ~TQXLDiskDatabaseData() override;

  // The first session opens the file (its Exclusive and MultiUser settings;
  // its RepairNeeded and MultiUser are set from the file); every session
  // takes a session byte (multi-user) or shares session 0 (single-user).
  void ConnectSession(TQXLBaseSession* Session) override;
  // A session leaves with its transaction rolled back and its locks
  // released before its number is; locks whose release runs out (another
  // process holds a table's locks file) are left to the process, which keeps
  // the number until they went (the lock manager's LeaveSession), or which
  // closes the file with them when the session was the last. The last
  // session closes the file.
  void DisconnectSession(TQXLBaseSession* Session) override;
  void FreeIfNoSessionsConnected() override;
  // Reloads the table list: the names of the database's tables.
  void GetTablesList(std::vector<std::string>& List) override;
  // The table list as its pages still hold it (TQXLTableListFile::Salvage),
  // for a repair of the file held alone.
  void SalvageTablesList(std::vector<std::string>& List, TQXLRepairTexts& Lost) override;
  // The list's salvage run without taking its result: its first line, if
  // any, is raised, and so is a table it gives back that the list as last
  // loaded does not name so, or the other way round. Reads every page
  // header of the file once.
  void CheckTablesList() override;
  // Kept for the salvage and the tables' repairing opens until the next call.
  void GiveDefinitions(const TQXLGivenDefinitions& Definitions) override;
  // Those of the table list as last salvaged; none before.
  std::vector<TQXLGivenAlternatives> GivenAlternatives() override;
  // The definition given under the table's name; nullptr without one.
  const TQXLGivenDefinition* GivenDefinition(const std::string& TableName) const;
  // Writes a new file named DatabaseName with this object's password, page
  // size, extent size and session count, and leaves it closed.
  void CreateDatabase() override;
  // A new disk table data named after the cursor's table, added to the list.
  TQXLTableData* CreateTableData(TQXLCursor* Cursor) override;
  std::int32_t GetNewObjectId() override;
  // Multi-user: RW locks on the transaction's tables first (20233 with nothing
  // committed when refused), the transaction's locks released afterwards
  // (CommittedWithLocksLeftCode when they cannot be: the lock manager keeps
  // them for the session's next try). A failing page commit keeps the locks
  // for the rollback that follows.
  void Commit(std::int32_t SessionID, bool DoFlushBuffers) override;
  // Drops the session's changes, then releases its transaction's locks;
  // RollbackWithLocksLeftCode, a refusal, when they cannot go yet. A drop
  // that fails raises its own error and keeps the changes and the locks.
  void Rollback(std::int32_t SessionID) override;
  void FlushBuffers() override;
  // Password, page size, extent size and session count; taken only while the
  // file is closed, since an open file has its own.
  void TakeSessionSettings(const qxl::TQXLSessionSettings& Settings) override;
  void GiveSessionSettings(qxl::TQXLSessionSettings& Settings) override;

  // Cuts the free pages at the end of the file off.
  void TruncateDatabase() override;
  // The sessions of every process connected to the file.
  std::int32_t GetDBFileConnectionsCount() override;
  // The tables byte, held around a change of the table list: 20210 when it
  // stays taken through every try, 20211 when it cannot be given back.
  void LockTables();
  void UnlockTables();
  bool GetSuppressDBHeaderErrors() const override;
  void SetSuppressDBHeaderErrors(bool Value) override;
  // Tables live in the file; the rest is read from the file open (nothing
  // while none is), and the file is held alone only when opened exclusively.
  bool KeepsTables() const override { return true; }
  std::optional<double> FileFormatVersion() const override;
  std::vector<std::uint8_t> StoredHeader(std::int64_t& Offset) override;
  bool HoldsFileAlone() const override;

  // The table list, each change saved at once. Find, Remove and Rename raise
  // 20129, 20130 and 20131 while no table list is open.
  void AddTableListItem(std::int32_t TableID, const std::string& TableName, std::int32_t MetadataFilePageNo,
                        std::int32_t MostUpdatedFilePageNo, std::int32_t LocksFilePageNo);
  // An item whose name or files are not sound, or whose files another item
  // names too, raises 30398 (the file needs repair).
  void FindTableListItem(const std::string& TableName, std::int32_t& TableID, std::int32_t& MetadataFilePageNo,
                         std::int32_t& MostUpdatedFilePageNo, std::int32_t& LocksFilePageNo);
  void RemoveTableListItem(const std::string& TableName);
  void RenameTableListItem(const std::string& TableName, const std::string& NewTableName);
  // Gives back the shared locks the session's table opens kept for their
  // statements (TQXLDiskTableData::OpenTable): a session about to wait for a
  // lock waits holding only its open locks, as it did before they were kept,
  // so that no other process waits on it meanwhile.
  void GiveBackOpenLocks(std::int32_t SessionID);
  // What the last repairing open of the table Name could not read or had to
  // rebuild (TQXLDiskTableData::TakeRepairLines); none when this process has
  // no object of the table.
  TQXLRepairTexts TakeRepairLines(const std::string& TableName) override;
  TQXLGivenCheck GivenDefinitionCheck(const std::string& TableName) override;
  // For a repair that salvaged the table list: the counters of the
  // most-updated files no table it gives back names, which a table given
  // back without counters of its own must not count below
  // (TQXLTableListFile::LeftOverCounters); none otherwise.
  std::vector<TQXLStoredCounters> LeftOverCounters();
  // For a repair that salvaged the table list: the shared BLOB pages its
  // tables' readable BLOB page indexes list
  // (TQXLTableListFile::BlobPageOwners); null otherwise.
  std::shared_ptr<const TQXLBlobPageOwners> BlobPageOwners();

  // Whether the file is open in this object.
  bool IsOpen() const { return FDiskPageManager != nullptr; }
  // nullptr while the file is closed.
  TQXLDiskPageManager* DiskPageManager() const { return FDiskPageManager.get(); }
  TQXLDatabaseTableLockManager* TableLockManager() const { return FTableLockManager.get(); }
  TQXLActiveSessionsFile* ActiveSessionsFile() const { return FActiveSessionsFile.get(); }
  TQXLTableListFile* TableListFile() const { return FTableListFile.get(); }
  TQXLSystemDirectory* SystemDirectory() const { return FSystemDir.get(); }
  platform::FileSystem& FileSystem() const { return LFileSystem; }
  // Makes the index objects of this database's tables.
  TQXLIndexFactory* IndexFactory() const { return LIndexFactory; }

  const TQXLPassword& Password() const { return FPassword; }
  void SetPassword(const TQXLPassword& Value) { FPassword = Value; }
  // The header's encrypted flag; false while the file is closed.
  bool Encrypted() const;
  std::int32_t MaxSessionCount() const { return FMaxSessionCount; }
  void SetMaxSessionCount(std::int32_t Value) { FMaxSessionCount = Value; }
  std::int32_t PageSize() const { return FPageSize; }
  void SetPageSize(std::int32_t Value) { FPageSize = Value; }
  std::int32_t PageCountInExtent() const { return FPageCountInExtent; }
  void SetPageCountInExtent(std::int32_t Value) { FPageCountInExtent = Value; }
  // Set by the first single-user connection that got every session byte.
  bool SingleUserConnected() const { return FSingleUserConnected; }

private:
  void OpenDatabaseFile(TQXLBaseSession* Session, bool Exclusive, bool& RepairNeeded);
  // Raises 30398 for a file that lost its last pages, unless the open is a
  // repair's.
  void RefuseCutShortFile(bool Salvage);
  // A repair's open reads around a system directory or a sessions file that
  // fails (the directory's two start pages found by the pages' kinds, the
  // file held alone without sessions of others) and says so at the
  // salvage; any other open raises the damage as 30398, a read error as it
  // is.
  void OpenComponents(bool Salvage);
  // The first maps are otherwise read by the first change that needs a page:
  // a file whose first maps fail opens for its repair alone, as one whose
  // directory does, before anything is written into it (30398). A repair
  // names every map page that fails instead (SalvageTablesList).
  void CheckFirstMaps();
  // Runs Read of the bookkeeping named What on page PageNo: true when it
  // read, false (a repair's open, the failure noted) when it did not.
  bool ReadBookkeeping(bool Salvage, const char* What, std::int32_t PageNo, const std::function<void()>& Read);
  void CloseDatabaseFile();
  // Checks the session's mode and gives it its session number.
  void JoinSession(TQXLBaseSession* Session);
  // Rolls back the session's transaction and releases its locks; false when
  // some stayed, left to the process with the session's number.
  bool EndSessionWork(TQXLBaseSession* Session, bool Last);
  // The number of a session that left locks to the process, given back once
  // they went; false when the sessions file refuses it yet.
  bool GiveBackLeftNumber(std::int32_t SessionID);
  // Releases the session's byte, or every byte for the last single-user session.
  void ReleaseSessionBytes(TQXLBaseSession* Session);
  // When no other process has the file open, cuts the free pages at its end
  // (the growth held in reserve) off the file, which stays valid whether or
  // not the cut succeeds.
  void ReleaseFreeEndIfAlone();
  TQXLTableListFile& OpenTableList(std::int32_t NilCode) const;
  // The session's page state forgets the transaction's locks and counters.
  void TransactionEnded(std::int32_t SessionID);

  platform::FileSystem& LFileSystem;
  // The B-tree record index, unless the maker of the database gives another.
  qxl::TQXLBTreeIndexFactory FBTreeIndexFactory;
  TQXLIndexFactory* LIndexFactory;
  std::unique_ptr<TQXLDiskPageManager> FDiskPageManager;
  std::unique_ptr<TQXLSystemDirectory> FSystemDir;
  std::unique_ptr<TQXLActiveSessionsFile> FActiveSessionsFile;
  std::unique_ptr<TQXLTableListFile> FTableListFile;
  std::unique_ptr<TQXLDatabaseTableLockManager> FTableLockManager;
  TQXLPassword FPassword;
  std::int32_t FMaxSessionCount = 500;
  std::int32_t FPageSize = 4096;
  std::int32_t FPageCountInExtent = 8;
  bool FSingleUserConnected = false;
  // Opened for a repair, marked as needing one or with a table list that
  // cannot be read: its free end is not cut, so that nothing is taken from
  // the file before the repair has read it.
  bool FKeepLength = false;
  // What a repair's open read around: the file's own bookkeeping that the
  // repaired file gets anew.
  TQXLRepairTexts FMadeAnew;
  // The definitions a repair was given, by upper-cased name.
  TQXLGivenDefinitions FGiven;
  // The header's commit count when the file was opened: a connection during
  // which nobody committed leaves the file as it found it, so that an open
  // that only reads (the rebuilds' test opens, a look at a file that turns
  // out to need repair) never changes what the repair is to keep.
  std::int32_t FStateAtOpen = 0;
};

}  // namespace qxl
