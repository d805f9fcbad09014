// Creating, opening and closing the database file and the structures that
// live in it while it is open.
#include "engine/storage/disk/QXLDiskDatabaseData.h"

#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/files/QXLActiveSessionsFile.h"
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
  FSystemDir = std::make_unique<TQXLSystemDirectory>(Manager);
  FSystemDir->LoadDirectory();
  FActiveSessionsFile = std::make_unique<TQXLActiveSessionsFile>(Manager);
  FActiveSessionsFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftActiveSessionsList));
  FMaxSessionCount = FActiveSessionsFile->MaxSessionCount();
  FTableListFile = std::make_unique<TQXLTableListFile>(Manager);
  FTableListFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftTablesList));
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
