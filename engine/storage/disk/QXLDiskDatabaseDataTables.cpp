// The table list as the disk tables change it, the tables' data objects and
// the object identifiers of the database.
#include <memory>
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLRepairText.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLFreeSpaceManager.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "engine/storage/files/QXLTableListSalvage.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"

namespace qxl {

TQXLTableListFile& TQXLDiskDatabaseData::OpenTableList(std::int32_t NilCode) const {
  if (!FTableListFile) throw EQXLException(NilCode, "Pointer is nil");
  return *FTableListFile;
}

void TQXLDiskDatabaseData::GetTablesList(std::vector<std::string>& List) {
  std::lock_guard guard(CriticalSection());
  if (FTableListFile) FTableListFile->GetTablesList(List);
}

void TQXLDiskDatabaseData::SalvageTablesList(std::vector<std::string>& List, TQXLRepairTexts& Lost) {
  std::lock_guard guard(CriticalSection());
  List.clear();
  Lost.clear();
  if (!FTableListFile) return;
  // A file that lost its last pages is damaged even where no table had
  // pages there: the repair's log says so, and the file is kept.
  if (const std::int32_t Missing = FDiskPageManager->MissingPageCount(); Missing > 0) {
    const std::int32_t Total = FDiskPageManager->DBHeader().TotalPageCount;
    Lost.push_back(TQXLRepairText(RepairLine("FileCutShort"), Total - Missing, Total - 1));
  }
  // The file's own bookkeeping holds no row; what of it failed is said, and
  // the file kept.
  Lost.insert(Lost.end(), FMadeAnew.begin(), FMadeAnew.end());
  // A map page a file cut short lacks is said with the pages missing.
  const std::int32_t CutEnd = FDiskPageManager->DBHeader().TotalPageCount - FDiskPageManager->MissingPageCount();
  if (TQXLDatabaseFreeSpaceManager* Space = FDiskPageManager->FreeSpaceManager())
    for (const TQXLMapPageFault& Fault : Space->FailingMapPages())
      if (Fault.PageNo < CutEnd)
        Lost.push_back(TQXLRepairText(RepairLine("BookkeepingMadeAnew"), Fault.Map, Fault.PageNo, Fault.Error));
  const TQXLRepairTexts Salvaged = FTableListFile->Salvage(&FGiven);
  Lost.insert(Lost.end(), Salvaged.begin(), Salvaged.end());
  FTableListFile->GetTablesList(List);
}

void TQXLDiskDatabaseData::GiveDefinitions(const TQXLGivenDefinitions& Definitions) {
  std::lock_guard guard(CriticalSection());
  FGiven = Definitions;
}

std::vector<TQXLGivenAlternatives> TQXLDiskDatabaseData::GivenAlternatives() {
  std::lock_guard guard(CriticalSection());
  if (!FTableListFile || !FTableListFile->Salvaged()) return {};
  return FTableListFile->GivenAlternatives();
}

const TQXLGivenDefinition* TQXLDiskDatabaseData::GivenDefinition(const std::string& TableName) const {
  // A definition tried on the rows of several table IDs is given back under
  // a name of its own for each.
  if (FTableListFile && FTableListFile->Salvaged())
    for (const TQXLGivenAlternatives& Group : FTableListFile->GivenAlternatives())
      for (const TQXLGivenTrial& Trial : Group.Trials)
        if (Trial.Name == TableName) {
          const auto Tried = FGiven.find(Trial.Key);
          return Tried == FGiven.end() ? nullptr : &Tried->second;
        }
  const auto Found = FGiven.find(platform::UpperCaseAscii(platform::Utf8ToAnsi(TableName)));
  return Found == FGiven.end() ? nullptr : &Found->second;
}

void TQXLDiskDatabaseData::CheckTablesList() {
  std::lock_guard guard(CriticalSection());
  if (!FTableListFile || !FDiskPageManager) return;
  const TQXLSalvagedTableList Salvaged = SalvageTableList(*FDiskPageManager, FTableListFile->StartPageNo());
  if (!Salvaged.Lost.empty()) RaiseTableListDamaged(Salvaged.Lost.front().Text());
  // A copy of the tables the list names must be a copy of every table the
  // repair would give back, each under its own name.
  FTableListFile->CheckSalvageAgrees(Salvaged.Items);
}

void TQXLDiskDatabaseData::AddTableListItem(std::int32_t TableID, const std::string& TableName,
                                            std::int32_t MetadataFilePageNo, std::int32_t MostUpdatedFilePageNo,
                                            std::int32_t LocksFilePageNo) {
  std::lock_guard guard(CriticalSection());
  // The list saves each change itself, with the tables byte still held.
  FTableListFile->AddTable(TableID, TableName, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
}

void TQXLDiskDatabaseData::FindTableListItem(const std::string& TableName, std::int32_t& TableID,
                                             std::int32_t& MetadataFilePageNo, std::int32_t& MostUpdatedFilePageNo,
                                             std::int32_t& LocksFilePageNo) {
  std::lock_guard guard(CriticalSection());
  OpenTableList(20129).OpenSoundTable(TableName, TableID, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
}

void TQXLDiskDatabaseData::RemoveTableListItem(const std::string& TableName) {
  std::lock_guard guard(CriticalSection());
  OpenTableList(20130).RemoveTable(TableName);
}

void TQXLDiskDatabaseData::RenameTableListItem(const std::string& TableName, const std::string& NewTableName) {
  std::lock_guard guard(CriticalSection());
  OpenTableList(20131).RenameTable(TableName, NewTableName);
}

void TQXLDiskDatabaseData::GiveBackOpenLocks(std::int32_t SessionID) {
  std::lock_guard guard(CriticalSection());
  // Every table this object makes is a disk table (CreateTableData).
  for (std::int32_t i = 0; i < TableDataCount(); ++i)
    static_cast<TQXLDiskTableData*>(TableData(i))->GiveBackOpenLock(SessionID);
}

TQXLRepairTexts TQXLDiskDatabaseData::TakeRepairLines(const std::string& TableName) {
  std::lock_guard guard(CriticalSection());
  for (std::int32_t i = 0; i < TableDataCount(); ++i) {
    auto* Table = static_cast<TQXLDiskTableData*>(TableData(i));
    if (SameNameIgnoringCase(Table->TableName(), TableName)) return Table->TakeRepairLines();
  }
  return {};
}

TQXLGivenCheck TQXLDiskDatabaseData::GivenDefinitionCheck(const std::string& TableName) {
  std::lock_guard guard(CriticalSection());
  for (std::int32_t i = 0; i < TableDataCount(); ++i) {
    auto* Table = static_cast<TQXLDiskTableData*>(TableData(i));
    if (SameNameIgnoringCase(Table->TableName(), TableName)) return Table->GivenDefinitionCheck();
  }
  return {};
}

std::vector<TQXLStoredCounters> TQXLDiskDatabaseData::LeftOverCounters() {
  std::lock_guard guard(CriticalSection());
  if (!FTableListFile || !FTableListFile->Salvaged()) return {};
  return FTableListFile->LeftOverCounters();
}

std::shared_ptr<const TQXLBlobPageOwners> TQXLDiskDatabaseData::BlobPageOwners() {
  std::lock_guard guard(CriticalSection());
  if (!FTableListFile || !FTableListFile->Salvaged()) return nullptr;
  return FTableListFile->BlobPageOwners();
}

std::int32_t TQXLDiskDatabaseData::GetNewObjectId() {
  std::lock_guard guard(CriticalSection());
  if (!FDiskPageManager) throw EQXLException(30399, "Error - database file is not opened.");
  return FDiskPageManager->GetNextObjectID();
}

TQXLTableData* TQXLDiskDatabaseData::CreateTableData(TQXLCursor* Cursor) {
  std::lock_guard guard(CriticalSection());
  auto Table = std::make_unique<TQXLDiskTableData>(this, LIndexFactory);
  if (Cursor) Table->SetTableName(Cursor->TableName());
  return RegisterTableData(std::move(Table));
}

}  // namespace qxl
