#include "engine/storage/files/QXLTableListFile.h"

#include <algorithm>
#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListSalvage.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace qxl {

namespace {

std::string StoredName(const TQXLTableListItem& Item) {
  return std::string(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]);
}

void SetStoredName(TQXLTableListItem& Item, const std::string& Utf8Name) {
  std::string Ansi = platform::Utf8ToAnsi(Utf8Name);
  if (Ansi.size() > kMaxShortStringLength) Ansi.resize(kMaxShortStringLength);
  std::memset(Item.TableName, 0, sizeof Item.TableName);
  Item.TableName[0] = static_cast<std::uint8_t>(Ansi.size());
  std::memcpy(Item.TableName + 1, Ansi.data(), Ansi.size());
}

// The faults of the list's own bytes: its chain (a link outside the file or
// back, a page of another kind or one that does not decode), its size and its
// content. Anything else met while reading it (the file's errors, a lock) is
// not the list's damage.
bool IsListDamage(std::int32_t Code) {
  switch (Code) {
    case 20153:  // a page of the chain of another kind
    case 20189:  // a content that does not decompress
    case 20300:  // a link outside the file, or back into the chain
    case 20302:  // a negative size
    case 30387:  // a content shorter than its size
    case 30388:  // a chain that ends before the content does
    case 30446:  // a page whose check value fails
      return true;
    default:
      return false;
  }
}

}  // namespace

TQXLTableListFile::TQXLTableListFile(TQXLDiskPageManager& PageManager) : LPageManager(PageManager) {}

TQXLTableListFile::~TQXLTableListFile() = default;

std::int32_t TQXLTableListFile::StartPageNo() const { return FHandle ? FHandle->StartPageNo() : -1; }

TQXLInternalDBTransactedAccessFile& TQXLTableListFile::Handle(const char* Operation) const {
  // A closed list reports what its file would: an operation on a closed file.
  if (!FHandle)
    throw EQXLException(30389, "Cannot perform this operation (%s) on closed internal file", {Operation});
  return *FHandle;
}

std::int32_t TQXLTableListFile::CreateFile() {
  TQXLInternalDBTransactedAccessFile File(LPageManager, ptTableList);
  File.CreateFile(QXLSystemSessionID);
  return File.StartPageNo();
}

void TQXLTableListFile::OpenFile(std::int32_t aStartPageNo) {
  if (FHandle) throw EQXLException(30393, "Table list file already opened.");
  auto File = std::make_unique<TQXLInternalDBTransactedAccessFile>(LPageManager, ptTableList);
  // A save renews every page after the start page: a start page whose own
  // write was lost links to pages the next commit released or gave away.
  File->SetLivePagesOnly(true);
  File->OpenFile(aStartPageNo);
  FHandle = std::move(File);
}

void TQXLTableListFile::CloseFile() { FHandle.reset(); }

void TQXLTableListFile::Load() {
  TQXLInternalDBTransactedAccessFile& File = Handle("GetSize");
  if (FSalvaged) return;
  std::string Damage;
  std::vector<std::uint8_t> Bytes;
  try {
    Bytes = File.ReadContent(QXLSystemSessionID, true);
    // Only whole items are ever written.
    if (Bytes.size() % sizeof(TQXLTableListItem) != 0)
      Damage = "Size=" + std::to_string(Bytes.size());
  } catch (const EQXLException& E) {
    if (!IsListDamage(E.NativeError)) throw;
    Damage = E.Message;
  }
  if (!Damage.empty()) {
    FTableList.clear();
    FDamage = Damage;
    CheckSound();
  }
  FDamage.clear();
  FTableList.resize(Bytes.size() / sizeof(TQXLTableListItem));
  if (!Bytes.empty()) std::memcpy(FTableList.data(), Bytes.data(), Bytes.size());
}

std::vector<std::string> TQXLTableListFile::Salvage() {
  Handle("ReadFile");
  TQXLSalvagedTableList Salvaged = SalvageTableList(LPageManager, StartPageNo());
  FTableList = std::move(Salvaged.Items);
  FDamage.clear();
  FSalvaged = true;
  return std::move(Salvaged.Lost);
}

void TQXLTableListFile::CheckSound() const {
  if (!FDamage.empty()) RaiseDamaged(FDamage);
}

void TQXLTableListFile::RaiseDamaged(const std::string& What) {
  throw EQXLException(DamagedCode, "Table list file is damaged (%s). The database file needs repair", {What});
}

void TQXLTableListFile::Save() {
  // What a repair salvaged is read from the damaged file and never written to it.
  if (FSalvaged) RaiseDamaged("salvaged for a repair");
  Handle("WriteFile").WriteFile(QXLSystemSessionID, FTableList.data(),
                                static_cast<std::int32_t>(FTableList.size() * sizeof(TQXLTableListItem)), acaNone,
                                0);
}

std::int32_t TQXLTableListFile::Find(const std::string& TableName) const {
  CheckSound();
  const std::string Wanted = platform::UpperCaseAscii(platform::Utf8ToAnsi(TableName));
  for (std::size_t i = 0; i < FTableList.size(); ++i)
    if (platform::UpperCaseAscii(StoredName(FTableList[i])) == Wanted) return static_cast<std::int32_t>(i);
  return -1;
}

void TQXLTableListFile::AddTable(std::int32_t TableID, const std::string& TableName,
                                 std::int32_t MetadataFilePageNo, std::int32_t MostUpdatedFilePageNo,
                                 std::int32_t LocksFilePageNo) {
  Load();
  if (Find(TableName) >= 0)
    throw EQXLException(30395, "Cannot create table. Table '%s' already exists", {TableName});
  TQXLTableListItem Item{};
  SetStoredName(Item, TableName);
  Item.TableID = TableID;
  Item.MetaDataFilePageNo = MetadataFilePageNo;
  Item.MostUpdatedFilePageNo = MostUpdatedFilePageNo;
  Item.LocksFilePageNo = LocksFilePageNo;
  FTableList.push_back(Item);
  Save();
}

void TQXLTableListFile::OpenTable(const std::string& TableName, std::int32_t& TableID,
                                  std::int32_t& MetadataFilePageNo, std::int32_t& MostUpdatedFilePageNo,
                                  std::int32_t& LocksFilePageNo) const {
  const std::int32_t At = Find(TableName);
  if (At < 0) throw EQXLException(30396, "Table '%s' not exists.", {TableName});
  const TQXLTableListItem& Item = FTableList[static_cast<std::size_t>(At)];
  TableID = Item.TableID;
  MetadataFilePageNo = Item.MetaDataFilePageNo;
  MostUpdatedFilePageNo = Item.MostUpdatedFilePageNo;
  LocksFilePageNo = Item.LocksFilePageNo;
}

void TQXLTableListFile::OpenSoundTable(const std::string& TableName, std::int32_t& TableID,
                                       std::int32_t& MetadataFilePageNo, std::int32_t& MostUpdatedFilePageNo,
                                       std::int32_t& LocksFilePageNo) {
  const std::int32_t At = Find(TableName);
  if (At < 0) {
    // The table's name may be the one that cannot be read.
    for (std::size_t i = 0; i < FTableList.size(); ++i)
      if (!IsSoundTableName(FTableList[i]))
        RaiseDamaged(platform::Format("the name in entry %d cannot be read; table '%s' is not found",
                                      static_cast<std::int32_t>(i + 1), TableName));
    throw EQXLException(30396, "Table '%s' not exists.", {TableName});
  }
  const TQXLTableListItem& Item = FTableList[static_cast<std::size_t>(At)];
  const std::array<std::int32_t, 4> Key{Item.TableID, Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo,
                                        Item.LocksFilePageNo};
  if (!FSoundItems.count(Key)) {
    if (!IsSoundTableName(Item))
      RaiseDamaged(platform::Format("the name of table '%s' is not a name", TableName));
    TQXLStoredHeaders Headers(LPageManager);
    const std::string Fault = TableFilesFault(Headers, Item);
    if (!Fault.empty()) RaiseDamaged(platform::Format("table '%s': %s", TableName, Fault));
    FSoundItems.insert(Key);
  }
  // Compared in memory at every open: a later load may bring the entry that
  // names this one's files.
  const std::string Shared = SharedFileFault(static_cast<std::size_t>(At));
  if (!Shared.empty()) RaiseDamaged(platform::Format("table '%s': %s", TableName, Shared));
  OpenTable(TableName, TableID, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
}

std::string TQXLTableListFile::SharedFileFault(std::size_t At) const {
  const TQXLTableListItem& Item = FTableList[At];
  const std::array<std::int32_t, 3> Starts{Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo};
  for (std::size_t i = 0; i < FTableList.size(); ++i) {
    if (i == At) continue;
    const TQXLTableListItem& Other = FTableList[i];
    for (const std::int32_t PageNo : {Other.MetaDataFilePageNo, Other.MostUpdatedFilePageNo, Other.LocksFilePageNo})
      if (std::find(Starts.begin(), Starts.end(), PageNo) != Starts.end())
        return platform::Format("a file of it starts on page %d, as a file of entry %d does", PageNo,
                                static_cast<std::int32_t>(i + 1));
  }
  return "";
}

void TQXLTableListFile::RemoveTable(const std::string& TableName) {
  Load();
  const std::int32_t At = Find(TableName);
  if (At < 0) throw EQXLException(30405, "Table '%s' not exists.", {TableName});
  FTableList.erase(FTableList.begin() + At);
  Save();
}

void TQXLTableListFile::RenameTable(const std::string& TableName, const std::string& NewTableName) {
  Load();
  const std::int32_t At = Find(TableName);
  if (At < 0) throw EQXLException(30397, "Table '%s' not exists.", {TableName});
  SetStoredName(FTableList[static_cast<std::size_t>(At)], NewTableName);
  Save();
}

bool TQXLTableListFile::TableExists(const std::string& TableName) const { return Find(TableName) >= 0; }

void TQXLTableListFile::GetTablesList(std::vector<std::string>& List) {
  Load();
  List.clear();
  for (const TQXLTableListItem& Item : FTableList) List.push_back(platform::AnsiToUtf8(StoredName(Item)));
}

}  // namespace qxl
