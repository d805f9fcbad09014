// Creating, opening and closing the database file and the structures that
// live in it while it is open.
#include "engine/storage/disk/QXLDiskDatabaseData.h"

#include <functional>
#include <mutex>
#include <set>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLFreeSpaceManager.h"
#include "engine/storage/files/QXLActiveSessionsFile.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLSystemDirectory.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"

namespace qxl {

namespace {

// A page size or extent size that the file's header field cannot hold.
std::uint16_t HeaderSize(std::int32_t Value) {
  if (Value < 0 || Value > 0xFFFF) throw EQXLException(20237, "Invalid database format");
  return static_cast<std::uint16_t>(Value);
}

// The start page of the only file of that kind the pages hold; -1 where
// none or several start.
std::int32_t OnlyFileStart(TQXLStoredHeaders& Headers, std::uint16_t PageType) {
  const std::set<std::int32_t> Starts = FileStartPages(Headers, PageType);
  return Starts.size() == 1 ? *Starts.begin() : -1;
}

}  // namespace

TQXLDiskDatabaseData::TQXLDiskDatabaseData(platform::FileSystem& FileSystem, TQXLIndexFactory* IndexFactory)
    : LFileSystem(FileSystem), LIndexFactory(IndexFactory ? IndexFactory : &FBTreeIndexFactory) {}

TQXLDiskDatabaseData::~TQXLDiskDatabaseData() {
  // Open tables still reach the file through the page manager as they go.
  while (TableDataCount() > 0) FreeTableData(TableData(0));
  // Nothing can report a failed close of an object being freed.
  QXLRunQuietly([this] { CloseDatabaseFile(); });
}

void TQXLDiskDatabaseData::CreateDatabase() {
  std::lock_guard guard(CriticalSection());
  auto Manager = std::make_unique<TQXLDiskPageManager>(LFileSystem);
  Manager->CreateAndOpenDatabase(DatabaseName(), FPassword, HeaderSize(FPageSize), HeaderSize(FPageCountInExtent));
  TQXLScopeExit Close([&Manager] { Manager->CloseDatabase(); });
  TQXLSystemDirectory Directory(*Manager);
  TQXLActiveSessionsFile Sessions(*Manager);
  TQXLTableListFile Tables(*Manager);
  Directory.CreateDirectory();
  Directory.CreateFile(dbftActiveSessionsList, Sessions.CreateFile(FMaxSessionCount));
  Directory.CreateFile(dbftTablesList, Tables.CreateFile());
  Directory.SaveDirectory();
  Manager->ApplyChanges(QXLSystemSessionID);
}

void TQXLDiskDatabaseData::OpenDatabaseFile(TQXLBaseSession* Session, bool Exclusive, bool& RepairNeeded) {
  std::lock_guard guard(CriticalSection());
  FDiskPageManager = std::make_unique<TQXLDiskPageManager>(LFileSystem);
  SetPageManager(FDiskPageManager.get());
  TQXLScopeExit Close([this] { CloseDatabaseFile(); });
  bool MultiUserMode = Session->FMultiUser;
  bool ReadOnlyMode = ReadOnly();
  FDiskPageManager->OpenDatabase(DatabaseName(), FPassword, ReadOnlyMode, RepairNeeded, Exclusive, MultiUserMode);
  RefuseCutShortFile(Session->FSalvage);
  // A file that needs repair keeps its length until it is repaired: pages
  // its space map calls free may hold what the repair is to read.
  FKeepLength = RepairNeeded || Session->FSalvage;
  FStateAtOpen = FDiskPageManager->DBHeader().State;
  SetMultiUser(MultiUserMode);
  SetReadOnly(ReadOnlyMode);
  FPassword = FDiskPageManager->Password();
  FPageSize = FDiskPageManager->PageSize();
  FPageCountInExtent = FDiskPageManager->DBHeader().PageCountInExtent;
  OpenComponents(Session->FSalvage);
  Close.Dismiss();
}

void TQXLDiskDatabaseData::RefuseCutShortFile(bool Salvage) {
  // Nothing has been read past the header yet, and nothing written: a file
  // that lost its last pages stays as it was found for its repair, which
  // alone opens it.
  const std::int32_t Missing = FDiskPageManager->MissingPageCount();
  if (Missing == 0 || Salvage) return;
  throw EQXLException(TQXLTableListFile::DamagedCode,
                      "Database file is shorter than its header says: its last %d of %d pages are missing. The "
                      "database file needs repair",
                      {Missing, FDiskPageManager->DBHeader().TotalPageCount});
}

void TQXLDiskDatabaseData::OpenComponents(bool Salvage) {
  TQXLDiskPageManager& Manager = *FDiskPageManager;
  FMadeAnew.clear();
  if (!Salvage) CheckFirstMaps();
  FSystemDir = std::make_unique<TQXLSystemDirectory>(Manager);
  std::int32_t SessionsStart = -1, ListStart = -1;
  if (ReadBookkeeping(Salvage, "system directory", TQXLSystemDirectory::DirectoryPageNo,
                      [this] { FSystemDir->LoadDirectory(); })) {
    SessionsStart = FSystemDir->GetFileFirstPageNo(dbftActiveSessionsList);
    ListStart = FSystemDir->GetFileFirstPageNo(dbftTablesList);
  } else {
    // The directory holds nothing but the start pages of two files whose
    // pages carry their kinds.
    TQXLStoredHeaders Headers(Manager);
    Headers.ReadAll();
    SessionsStart = OnlyFileStart(Headers, ptActiveSessionList);
    ListStart = OnlyFileStart(Headers, ptTableList);
  }
  FActiveSessionsFile = std::make_unique<TQXLActiveSessionsFile>(Manager);
  if (!ReadBookkeeping(Salvage, "sessions file", SessionsStart,
                       [this, SessionsStart] { FActiveSessionsFile->OpenFile(SessionsStart); }))
    FActiveSessionsFile->OpenNone(FMaxSessionCount);
  FMaxSessionCount = FActiveSessionsFile->MaxSessionCount();
  FTableListFile = std::make_unique<TQXLTableListFile>(Manager);
  FTableListFile->OpenFile(ListStart);
  // A damaged list does not keep the file from opening: the repair needs it
  // open, and every use of the list reports the damage. A repair's open
  // reads the list's pages around a read error too; any other open raises it.
  try {
    FTableListFile->Load();
  } catch (const EQXLException& E) {
    if (E.NativeError != TQXLTableListFile::DamagedCode && !Salvage) throw;
    FKeepLength = true;
  }
  FTableLockManager = std::make_unique<TQXLDatabaseTableLockManager>(
      FMaxSessionCount, Manager, &CriticalSection(),
      [this](std::int32_t SessionID) { return GiveBackLeftNumber(SessionID); });
}

void TQXLDiskDatabaseData::CheckFirstMaps() {
  TQXLDiskPageManager& Manager = *FDiskPageManager;
  TQXLDatabaseFreeSpaceManager* Space = Manager.FreeSpaceManager();
  if (!Space) return;
  // Another process's commit or page allocation writes the maps under the
  // header byte: read without it, a map page caught half written would be
  // taken for a damaged one. A wait that times out is no damage (20230).
  QXLWaitForHeaderLock(Manager, 20230);
  TQXLUnlockOnExit Unlock([&Manager] { return Manager.UnlockDBHeader(); });
  for (const std::int32_t PageNo : {0, 1})
    if (PageNo < Space->TotalPageCount())
      ReadBookkeeping(false, PageNo == 0 ? "page-usage map" : "extent map", PageNo,
                      [Space, PageNo] { Space->ReadMapPageOfItsKind(PageNo); });
}

bool TQXLDiskDatabaseData::ReadBookkeeping(bool Salvage, const char* What, std::int32_t PageNo,
                                           const std::function<void()>& Read) {
  try {
    Read();
    return true;
  } catch (const EQXLException& E) {
    // A read error of the disk is raised as it is outside a repair, as the
    // table list's is; any other fault is damage that only the repair mends.
    const bool ReadError = E.NativeError == 20299 || E.NativeError == TQXLDiskPageManager::PageReadErrorCode;
    if (!Salvage && ReadError) throw;
    if (!Salvage)
      throw EQXLException(TQXLTableListFile::DamagedCode,
                          "The database file's %s is damaged (%s). The database file needs repair",
                          {std::string(What), E.Message});
    // A file whose pages no directory names is found by its pages' kinds,
    // and may be found on none.
    FMadeAnew.push_back(PageNo >= 0 ? TQXLRepairText(RepairLine("BookkeepingMadeAnew"), std::string(What), PageNo,
                                                     E.Message)
                                    : TQXLRepairText(RepairLine("BookkeepingNotFound"), std::string(What), E.Message));
    return false;
  }
}

void TQXLDiskDatabaseData::CloseDatabaseFile() {
  std::lock_guard guard(CriticalSection());
  FSystemDir.reset();
  FTableListFile.reset();
  FActiveSessionsFile.reset();
  FTableLockManager.reset();
  SetPageManager(nullptr);
  // The session bytes went with the handle; a later open must take them again.
  FSingleUserConnected = false;
  if (!FDiskPageManager) return;
  // The manager goes even when its close fails: the object counts as closed.
  std::unique_ptr<TQXLDiskPageManager> Manager = std::move(FDiskPageManager);
  Manager->CloseDatabase();
}

bool TQXLDiskDatabaseData::Encrypted() const { return FDiskPageManager && FDiskPageManager->Encrypted(); }

std::optional<double> TQXLDiskDatabaseData::FileFormatVersion() const {
  if (!FDiskPageManager) return std::nullopt;
  // A copy first: the packed header's field cannot be bound to a reference.
  const double Version = FDiskPageManager->DBHeader().Version;
  return Version;
}

std::vector<std::uint8_t> TQXLDiskDatabaseData::StoredHeader(std::int64_t& Offset) {
  if (!FDiskPageManager || !FDiskPageManager->IsOpened()) return {};
  Offset = FDiskPageManager->OffsetToDBHeader();
  std::vector<std::uint8_t> Bytes(sizeof(TQXLDBHeader));
  FDiskPageManager->DatabaseFile().ReadBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()), Offset, 10464);
  return Bytes;
}

bool TQXLDiskDatabaseData::HoldsFileAlone() const { return FDiskPageManager && FDiskPageManager->Exclusive(); }

}  // namespace qxl
