// The disk table's three internal files: the locks file, the metadata (the
// managers' stored forms, compressed) and the most-updated counters.
#include <cstring>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/streams/QXLMemoryStream.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLPageHeaderFields.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/disk/QXLDiskTableDataGuards.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLTableListItem.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "platform/Format.h"

namespace qxl {

namespace {

// The most-updated content is at most this many bytes per field and one more.
constexpr std::int32_t MostUpdatedBytesPerField = 32;

// The definitions' version follows the record counters; content written
// before it was kept has none, which reads as the first version.
std::int32_t ReadSchemaVersion(const std::uint8_t* Buf, std::int32_t Size, std::int32_t Offset) {
  std::int32_t Version = 0;
  if (Offset >= 0 && std::int64_t{Size} - Offset >= std::int64_t{sizeof Version})
    std::memcpy(&Version, Buf + Offset, sizeof Version);
  return Version;
}

}  // namespace

void TQXLDiskTableData::CreateTableFiles() {
  TQXLDiskPageManager& Pages = DiskPageManager();
  FTableLocksFile = std::make_unique<TQXLTableLocksFile>(Pages);
  FTableLocksFile->CreateFile(Database().MaxSessionCount());
  FTableMetadataFile = std::make_unique<TQXLInternalDBTransactedAccessFile>(Pages, ptTableMetaData);
  FTableMetadataFile->CreateFile(QXLSystemSessionID);
  FTableMostUpdatedFile = std::make_unique<TQXLInternalDBTransactedAccessFile>(Pages, ptTableMostUpdated);
  FTableMostUpdatedFile->CreateFile(QXLSystemSessionID);
}

void TQXLDiskTableData::OpenTableFiles(std::int32_t MetadataPageNo, std::int32_t MostUpdatedPageNo,
                                       std::int32_t LocksPageNo) {
  TQXLDiskPageManager& Pages = DiskPageManager();
  FTableLocksFile = std::make_unique<TQXLTableLocksFile>(Pages);
  FTableLocksFile->OpenFile(LocksPageNo);
  FTableMetadataFile = std::make_unique<TQXLInternalDBTransactedAccessFile>(Pages, ptTableMetaData);
  // A repair's table whose definition is the one given under its name has no file to read it from.
  FDefinitionGiven = MetadataPageNo == GivenMetadataPageNo;
  FTableMetadataFile->OpenFile(FDefinitionGiven ? -1 : MetadataPageNo);
  FTableMostUpdatedFile = std::make_unique<TQXLInternalDBTransactedAccessFile>(Pages, ptTableMostUpdated);
  // A repair's table whose own counters were lost has no file to read them from.
  FCountersFileLost = MostUpdatedPageNo == LostMostUpdatedPageNo;
  FTableMostUpdatedFile->OpenFile(FCountersFileLost ? -1 : MostUpdatedPageNo);
}

void TQXLDiskTableData::DeleteTableFiles() {
  FTableLocksFile->DeleteFile();
  FTableMetadataFile->DeleteFile(QXLSystemSessionID);
  FTableMostUpdatedFile->DeleteFile(QXLSystemSessionID);
}

void TQXLDiskTableData::FreeTableFiles() {
  FTableLocksFile.reset();
  FTableMetadataFile.reset();
  FTableMostUpdatedFile.reset();
}

void TQXLDiskTableData::SaveMetadata(std::int32_t SessionID) {
  TQXLMemoryStream Stream;
  FFieldManager->SaveMetadata(Stream);
  FIndexManager->SaveMetadata(Stream);
  FConstraintManager->SaveMetadata(Stream);
  DiskRecordManager()->SaveMetadata(Stream);
  FBlobManager->SaveMetadata(Stream);
  FTableMetadataFile->WriteFile(SessionID, Stream.Buffer(), static_cast<std::int32_t>(Stream.Size()), acaZLIB, 1);
}

void TQXLDiskTableData::LoadMetadata(std::int32_t SessionID) {
  DefinitionsChanged();
  if (FDefinitionGiven) {
    LoadGivenDefinition();
    return;
  }
  const std::vector<std::uint8_t> Bytes = FTableMetadataFile->ReadContent(SessionID, true);
  TQXLMemoryStream Stream;
  if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  Stream.SetPosition(0);
  FFieldManager->LoadMetadata(Stream);
  FIndexManager->LoadMetadata(Stream);
  FConstraintManager->LoadMetadata(Stream);
  DiskRecordManager()->LoadMetadata(Stream);
  FBlobManager->LoadMetadata(Stream);
}

void TQXLDiskTableData::LoadGivenDefinition() {
  const TQXLGivenDefinition* Given = Database().GivenDefinition(FTableName);
  if (!Given || !Given->Fields || !Given->Indexes) throw EQXLException(20164, "Invalid table header data");
  // In memory only: the repair writes nothing into the file it repairs.
  FFieldManager->FieldDefs().Assign(*Given->Fields);
  FFieldManager->RecalcFieldOffsets();
  FFieldManager->InitLastAutoIncValues();
  // No index page of the table is known: the record page index is rebuilt
  // from the record pages, and the other indexes are made anew by the copy.
  TQXLIndexDefs Indexes;
  Indexes.Assign(*Given->Indexes);
  for (std::int32_t i = 0; i < Indexes.Count(); ++i) Indexes.GetIndexDef(i)->RootPageNo = -1;
  FIndexManager->CreateIndexDefs(Indexes);
  DiskRecordManager()->RecordPageIndex().OpenIndex(-1);
  FBlobManager->BlobPageIndex().OpenIndex(-1);
}

void TQXLDiskTableData::CheckRecordOwner(std::int32_t SessionID) {
  // One record page tells: every record page of a table carries its ID.
  std::int32_t PageNo = -1;
  if (!DiskRecordManager()->RecordPageIndex().GetFirstRecordPage(SessionID, PageNo)) return;
  TQXLPageHold Page(DiskPageManager(), DiskPageManager().GetPage(SessionID, PageNo, ptAny, true));
  const std::int32_t Owner = PageObjectID(*Page);
  if (Page->HeaderPageType() == ptTableRecord && Owner != FTableID)
    RaiseTableListDamaged(platform::Format(
        "table '%s': its entry says table ID %d, the records of the files it names carry table ID %d", FTableName,
        FTableID, Owner));
}

std::vector<std::uint8_t> TQXLDiskTableData::MostUpdatedBytes() const {
  const std::int32_t Size = MostUpdatedBytesPerField * (FFieldManager->FieldDefs().Count() + 1);
  if (FFieldManager->MostUpdatedSize() + qxl::TQXLDiskRecordManager::MostUpdatedSize > Size)
    throw EQXLException(20164, "Invalid table header data");
  std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(Size), 0);
  std::int32_t Offset = 0;
  FFieldManager->SaveMostUpdated(Buffer.data(), Size, Offset);
  DiskRecordManager()->SaveMostUpdated(Buffer.data(), Size, Offset);
  if (std::int64_t{Size} - Offset < std::int64_t{sizeof FSchemaVersion})
    throw EQXLException(20164, "Invalid table header data");
  std::memcpy(Buffer.data() + Offset, &FSchemaVersion, sizeof FSchemaVersion);
  Offset += static_cast<std::int32_t>(sizeof FSchemaVersion);
  Buffer.resize(static_cast<std::size_t>(Offset));
  return Buffer;
}

void TQXLDiskTableData::SetMostUpdatedBytes(const std::vector<std::uint8_t>& Bytes) {
  std::int32_t Offset = 0;
  const auto Size = static_cast<std::int32_t>(Bytes.size());
  FFieldManager->LoadMostUpdated(Bytes.data(), Size, Offset);
  const std::int32_t StateBefore = FRecordManager->TableState();
  DiskRecordManager()->LoadMostUpdated(Bytes.data(), Size, Offset);
  ForgetBlobRoomUnlessReached(StateBefore);
  FSchemaVersion = ReadSchemaVersion(Bytes.data(), Size, Offset);
}

void TQXLDiskTableData::ForgetBlobRoomUnlessReached(std::int32_t StateBefore) {
  // A state this object did not reach itself was reached by another process
  // or is one a rollback went back to; either may have freed BLOB room unseen.
  if (FBlobManager && FRecordManager->TableState() != StateBefore) FBlobManager->BlobPageIndex().ForgetRoom();
}

void TQXLDiskTableData::SaveMostUpdated(std::int32_t SessionID) {
  const std::vector<std::uint8_t> Buffer = MostUpdatedBytes();
  FTableMostUpdatedFile->WriteFile(SessionID, Buffer.data(), static_cast<std::int32_t>(Buffer.size()), acaNone, 0);
  FLastUsedTableState = FRecordManager->TableState();
}

void TQXLDiskTableData::LoadMostUpdated(std::int32_t SessionID) {
  if (!FTableMostUpdatedFile) throw EQXLException(20176, "Pointer is nil");
  // The counters a repair took from the record pages stand for the stored ones.
  if (RepairedInMemory()) return;
  const bool Loaded = PageState().GetIsMostUpdatedLoaded(SessionID, FTableID);
  std::int32_t StoredSize = 0, Size = 0;
  TQXLCompressionAlgorithm Algorithm = acaNone;
  bool FileWasChanged = false;
  FTableMostUpdatedFile->GetFileSize(SessionID, StoredSize, Size, Algorithm, FileWasChanged, !Loaded);
  // A size the counters can never have is damage, not a buffer to allocate.
  if (Size < 0 || Size > MostUpdatedBytesPerField * (FFieldManager->FieldDefs().Count() + 1))
    throw EQXLException(20164, "Invalid table header data");
  std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(Size), 0);
  FTableMostUpdatedFile->ReadFile(SessionID, Buffer.data(), Size, FileWasChanged);
  std::int32_t Offset = 0;
  FFieldManager->LoadMostUpdated(Buffer.data(), Size, Offset);
  const std::int32_t StateBefore = FRecordManager->TableState();
  DiskRecordManager()->LoadMostUpdated(Buffer.data(), Size, Offset);
  ForgetBlobRoomUnlessReached(StateBefore);
  FLastUsedTableState = FRecordManager->TableState();
  FStoredSchemaVersion = ReadSchemaVersion(Buffer.data(), Size, Offset);
  // Another process changed the definitions: its indexes are the ones to
  // keep in step, and pages of an index it dropped may belong to others now.
  if (FStoredSchemaVersion > FSchemaVersion) ReloadDefinitions(SessionID);
  PageState().SetIsMostUpdatedLoaded(SessionID, FTableID, FLastUsedTableState);
  MarkCountersPageCurrent(SessionID);
}

void TQXLDiskTableData::MarkCountersPageCurrent(std::int32_t SessionID) {
  // Only inside a lock period that keeps writers out, whose first load read
  // the page from the file: its end forgets the state the mark is made for,
  // and the next period's first load reads the page again.
  if (!PageState().GetIsMostUpdatedLoaded(SessionID, FTableID)) return;
  TTableWorkGuard Work(PageState(), SessionID, FTableID);
  DiskPageManager().MarkSharedPageUpToDate(SessionID, FTableMostUpdatedFile->StartPageNo());
}

void TQXLDiskTableData::ReloadDefinitions(std::int32_t SessionID) {
  // A definition given to the repair is the only one there is.
  if (FDefinitionGiven) {
    FSchemaVersion = FStoredSchemaVersion;
    return;
  }
  DefinitionsChanged();
  const std::vector<std::uint8_t> Bytes = FTableMetadataFile->ReadContent(SessionID, true);
  TQXLMemoryStream Stream;
  if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  Stream.SetPosition(0);
  TQXLFieldDefs Fields;
  Fields.LoadFromStream(Stream);
  TQXLFieldDefs& Own = FFieldManager->FieldDefs();
  // A table keeps its fields for life; only their names can change.
  if (Fields.Count() != Own.Count()) throw EQXLException(20164, "Invalid table header data");
  for (std::int32_t i = 0; i < Own.Count(); ++i) Own.GetDef(i)->Name = Fields.GetDef(i)->Name;
  FIndexManager->ReplaceStoredIndexDefs(Stream);
  FConstraintManager->LoadMetadata(Stream);
  FSchemaVersion = FStoredSchemaVersion;
}

}  // namespace qxl
