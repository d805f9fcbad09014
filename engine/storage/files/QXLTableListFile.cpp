#include "engine/storage/files/QXLTableListFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/files/QXLStoredBlobPageOwners.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListSalvage.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"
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

// What one read of the list found: its items, or what is damaged in it.
struct TListRead {
  std::vector<TQXLTableListItem> Items;
  std::string Damage;
};

// What shows that the start page just read lost its last write, or empty:
// it carries an earlier save's number than the file's header records for the
// list, and the header's write, which ends the commit after every page,
// reached the disk while the start page's did not. Such a list agrees with
// itself; its tables created since are missing.
std::string EarlierSaveThanRecorded(const TQXLInternalDBTransactedAccessFile& File, const TQXLDiskPageManager& Pages) {
  if (!ListStartBehindHeader(File.LastReadStamp(), Pages.DBHeader())) return "";
  return "its start page is of save " + std::to_string(File.LastReadStamp()) + ", the file's header records save " +
         std::to_string(RecordedListStamp(Pages.DBHeader()));
}

TListRead ReadList(TQXLInternalDBTransactedAccessFile& File, const TQXLDiskPageManager& Pages) {
  TListRead Read;
  try {
    const std::vector<std::uint8_t> Bytes = File.ReadContent(QXLSystemSessionID, true);
    // Only whole items are ever written.
    if (Bytes.size() % sizeof(TQXLTableListItem) != 0) {
      Read.Damage = "Size=" + std::to_string(Bytes.size());
      return Read;
    }
    Read.Damage = EarlierSaveThanRecorded(File, Pages);
    if (!Read.Damage.empty()) return Read;
    Read.Items.resize(Bytes.size() / sizeof(TQXLTableListItem));
    if (!Bytes.empty()) std::memcpy(Read.Items.data(), Bytes.data(), Bytes.size());
  } catch (const EQXLException& E) {
    if (!IsListDamage(E.NativeError)) throw;
    Read.Damage = E.Message;
  }
  return Read;
}

// Whether the list's start page was written since the read that just ended
// took it: one look at its state in the file. A commit of the list writes the
// start page before it releases the pages the old start page linked to, so
// while the start page stays as read, every page the read met was the list's
// at that moment, and what it read, whole or damaged, is what the file holds.
bool StartPageRewritten(TQXLInternalDBTransactedAccessFile& File) {
  std::int32_t Stored = 0, Uncompressed = 0;
  TQXLCompressionAlgorithm Algorithm = acaNone;
  bool Reread = false;
  try {
    File.GetFileSize(QXLSystemSessionID, Stored, Uncompressed, Algorithm, Reread, true);
  } catch (const EQXLException& E) {
    // A start page that cannot be read now says nothing of the read before.
    if (!IsListDamage(E.NativeError)) throw;
    return true;
  }
  return Reread;
}

// Whether the whole list just read lay in its start page, which the read took
// in one piece: no commit can have fallen inside it. The page is still
// cached as the read took it, so this asks nothing of the file.
bool ReadFromStartPageAlone(TQXLInternalDBTransactedAccessFile& File, TQXLDiskPageManager& Pages) {
  TQXLPageHold Start(Pages, Pages.GetPage(QXLSystemSessionID, File.StartPageNo(), File.PageTypeID(), false));
  return qxl::NextPageOf(*Start) == -1;
}

// The tables byte for one read of the list, waited for as a change of the
// list waits for it; 20210 when another process keeps it all that time.
class TTablesByteForRead {
public:
  explicit TTablesByteForRead(TQXLDiskPageManager& Pages) : FPages(Pages) {
    if (!TryRepeatedly(QXLLockTablesTries, QXLLockTablesDelayMS, [&Pages] { return Pages.LockTables(); }))
      throw EQXLException(20210, "Database tables are locked");
  }
  ~TTablesByteForRead() {
    // What was read stands; the byte goes with the handle at the latest.
    QXLRunQuietly([this] { FPages.UnlockTables(); });
  }
  TTablesByteForRead(const TTablesByteForRead&) = delete;
  TTablesByteForRead& operator=(const TTablesByteForRead&) = delete;

private:
  TQXLDiskPageManager& FPages;
};

// How many reads a load makes without the tables byte while commits of the
// list by other processes keep falling inside them.
constexpr int UnheldReads = 8;

// A read of the list that no commit of another process overlapped.
TListRead ReadSettled(TQXLInternalDBTransactedAccessFile& File, TQXLDiskPageManager& Pages) {
  // Alone on the file, or holding the tables byte, nobody else commits the list.
  if (!Pages.MultiUser() || Pages.HoldsTables()) return ReadList(File, Pages);
  for (int Try = 0; Try < UnheldReads; ++Try) {
    TListRead Read = ReadList(File, Pages);
    if ((Read.Damage.empty() && ReadFromStartPageAlone(File, Pages)) || !StartPageRewritten(File)) return Read;
  }
  TTablesByteForRead Held(Pages);
  return ReadList(File, Pages);
}

}  // namespace

TQXLTableListFile::TQXLTableListFile(TQXLDiskPageManager& PageManager) : LPageManager(PageManager) {}

TQXLTableListFile::~TQXLTableListFile() = default;

std::int32_t TQXLTableListFile::StartPageNo() const { return FHandle ? FHandle->StartPageNo() : -1; }

TQXLInternalDBTransactedAccessFile& TQXLTableListFile::Handle(const char* Operation) const {
  // A closed list reports what its file would: an operation on a closed file.
  if (!FHandle) throw EQXLException(30389, "Cannot perform this operation (%s) on closed internal file", {Operation});
  return *FHandle;
}

std::int32_t TQXLTableListFile::CreateFile() {
  TQXLInternalDBTransactedAccessFile File(LPageManager, ptTableList);
  File.SetWriteStamped(true);
  File.CreateFile(QXLSystemSessionID);
  return File.StartPageNo();
}

void TQXLTableListFile::OpenFile(std::int32_t aStartPageNo) {
  if (FHandle) throw EQXLException(30393, "Table list file already opened.");
  auto File = std::make_unique<TQXLInternalDBTransactedAccessFile>(LPageManager, ptTableList);
  // A save renews every page after the start page: a start page whose own
  // write was lost links to pages the next commit released or gave away.
  File->SetLivePagesOnly(true);
  // Every page of a save carries the save's number: a page of another save
  // (put back as it was, or taken again since) is the list's damage.
  File->SetWriteStamped(true);
  File->OpenFile(aStartPageNo);
  FHandle = std::move(File);
}

void TQXLTableListFile::CloseFile() { FHandle.reset(); }

void TQXLTableListFile::Load() {
  TQXLInternalDBTransactedAccessFile& File = Handle("GetSize");
  if (FSalvaged) return;
  TListRead Read = ReadSettled(File, LPageManager);
  if (!Read.Damage.empty()) {
    FTableList.clear();
    FDamage = Read.Damage;
    CheckSound();
  }
  FDamage.clear();
  FTableList = std::move(Read.Items);
  FStamped = File.LastReadStamp() != NoWriteStamp;
}

TQXLRepairTexts TQXLTableListFile::Salvage(const TQXLGivenDefinitions* Given) {
  Handle("ReadFile");
  TQXLSalvagedTableList Salvaged = SalvageTableList(LPageManager, StartPageNo(), Given);
  FTableList = std::move(Salvaged.Items);
  FGivenAlternatives = std::move(Salvaged.Alternatives);
  FDamage.clear();
  FSalvaged = true;
  FLeftOverCounters.reset();
  FBlobPageOwners.reset();
  return std::move(Salvaged.Lost);
}

const std::vector<TQXLStoredCounters>& TQXLTableListFile::LeftOverCounters() {
  if (!FLeftOverCounters)
    FLeftOverCounters = FSalvaged ? qxl::LeftOverCounters(LPageManager, FTableList) : std::vector<TQXLStoredCounters>{};
  return *FLeftOverCounters;
}

std::shared_ptr<const TQXLBlobPageOwners> TQXLTableListFile::BlobPageOwners() {
  if (!FBlobPageOwners)
    FBlobPageOwners = std::make_shared<const TQXLBlobPageOwners>(
        FSalvaged ? ReadBlobPageOwners(LPageManager, FTableList) : TQXLBlobPageOwners{});
  return FBlobPageOwners;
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
  Handle("WriteFile")
      .WriteFile(QXLSystemSessionID, FTableList.data(),
                 static_cast<std::int32_t>(FTableList.size() * sizeof(TQXLTableListItem)), acaNone, 0);
}

std::int32_t TQXLTableListFile::Find(const std::string& TableName) const {
  CheckSound();
  const std::string Wanted = platform::UpperCaseAscii(platform::Utf8ToAnsi(TableName));
  for (std::size_t i = 0; i < FTableList.size(); ++i)
    if (platform::UpperCaseAscii(StoredName(FTableList[i])) == Wanted) return static_cast<std::int32_t>(i);
  return -1;
}

void TQXLTableListFile::AddTable(std::int32_t TableID, const std::string& TableName, std::int32_t MetadataFilePageNo,
                                 std::int32_t MostUpdatedFilePageNo, std::int32_t LocksFilePageNo) {
  Load();
  if (Find(TableName) >= 0) throw EQXLException(30395, "Cannot create table. Table '%s' already exists", {TableName});
  TQXLTableListItem Item{};
  SetStoredName(Item, TableName);
  Item.TableID = TableID;
  Item.MetaDataFilePageNo = MetadataFilePageNo;
  Item.MostUpdatedFilePageNo = MostUpdatedFilePageNo;
  Item.LocksFilePageNo = LocksFilePageNo;
  FTableList.push_back(Item);
  Save();
}

void TQXLTableListFile::OpenTable(const std::string& TableName, std::int32_t& TableID, std::int32_t& MetadataFilePageNo,
                                  std::int32_t& MostUpdatedFilePageNo, std::int32_t& LocksFilePageNo) const {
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
  // A salvaged list holds the items the salvage judged: a table it gave
  // back from its definition alone may have no most-updated or locks file.
  if (!FSalvaged && !FSoundItems.count(Key)) {
    if (!IsSoundTableName(Item)) RaiseDamaged(platform::Format("the name of table '%s' is not a name", TableName));
    TQXLStoredHeaders Headers(LPageManager);
    const std::string Fault = TableFilesFault(Headers, Item);
    if (!Fault.empty()) RaiseDamaged(platform::Format("table '%s': %s", TableName, Fault));
    const std::string Joined = JoinedVersionsFault(static_cast<std::size_t>(At));
    if (!Joined.empty()) RaiseDamaged(platform::Format("table '%s': %s", TableName, Joined));
    FSoundItems.insert(Key);
  }
  // Compared in memory at every open: a later load may bring the entry that
  // names this one's files.
  const std::string Shared = SharedFileFault(static_cast<std::size_t>(At));
  if (!Shared.empty()) RaiseDamaged(platform::Format("table '%s': %s", TableName, Shared));
  OpenTable(TableName, TableID, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
}

std::string TQXLTableListFile::JoinedVersionsFault(std::size_t At) const {
  // A page of an earlier version put back among the current one's keeps its
  // record pages and ID sound: only the entry whose name and ID lie on two
  // pages can join the two, and the pages say so only all read together.
  constexpr std::int64_t ItemSize = sizeof(TQXLTableListItem);
  // In a list whose pages carry their save's number the load refused pages
  // of two saves; only a list written before has to be guessed at.
  if (FStamped) return "";
  const std::int64_t First = InternalFileHeaderSize + static_cast<std::int64_t>(At) * ItemSize;
  const std::int64_t DataSize = LPageManager.PageDataSize();
  if (First / DataSize == (First + ItemSize - 1) / DataSize) return "";
  const TQXLTableListItem& Item = FTableList[At];
  const TQXLSalvagedTableList Salvaged = SalvageTableList(LPageManager, StartPageNo());
  const bool GivenBack = std::any_of(Salvaged.Items.begin(), Salvaged.Items.end(), [&](const TQXLTableListItem& Other) {
    return StoredName(Other) == StoredName(Item) && Other.TableID == Item.TableID &&
           Other.MetaDataFilePageNo == Item.MetaDataFilePageNo;
  });
  return GivenBack ? "" : "its entry may join the name of one version of the list to the files of another";
}

std::string TQXLTableListFile::SharedFileFault(std::size_t At) const {
  const TQXLTableListItem& Item = FTableList[At];
  const std::array<std::int32_t, 3> Starts{Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo};
  for (std::size_t i = 0; i < FTableList.size(); ++i) {
    if (i == At) continue;
    const TQXLTableListItem& Other = FTableList[i];
    for (const std::int32_t PageNo : {Other.MetaDataFilePageNo, Other.MostUpdatedFilePageNo, Other.LocksFilePageNo})
      if (PageNo >= 0 && std::find(Starts.begin(), Starts.end(), PageNo) != Starts.end())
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

void TQXLTableListFile::CheckSalvageAgrees(const std::vector<TQXLTableListItem>& Salvaged) const {
  CheckSound();
  const auto Same = [](const TQXLTableListItem& A, const TQXLTableListItem& B) {
    return platform::UpperCaseAscii(StoredName(A)) == platform::UpperCaseAscii(StoredName(B)) &&
           A.TableID == B.TableID && A.MetaDataFilePageNo == B.MetaDataFilePageNo &&
           A.MostUpdatedFilePageNo == B.MostUpdatedFilePageNo && A.LocksFilePageNo == B.LocksFilePageNo;
  };
  for (const TQXLTableListItem& Item : Salvaged)
    if (std::none_of(FTableList.begin(), FTableList.end(),
                     [&](const TQXLTableListItem& Own) { return Same(Own, Item); }))
      RaiseDamaged(platform::Format("a repair would give back table '%s', which the list does not name so",
                                    platform::AnsiToUtf8(StoredName(Item))));
  for (const TQXLTableListItem& Own : FTableList)
    if (std::none_of(Salvaged.begin(), Salvaged.end(), [&](const TQXLTableListItem& Item) { return Same(Own, Item); }))
      RaiseDamaged(platform::Format("a repair would not give back table '%s' as the list names it",
                                    platform::AnsiToUtf8(StoredName(Own))));
}

bool TQXLTableListFile::TableExists(const std::string& TableName) const { return Find(TableName) >= 0; }

void TQXLTableListFile::GetTablesList(std::vector<std::string>& List) {
  Load();
  List.clear();
  // A name that is not a name cannot be opened: a list that names it is not
  // a list of the file's tables, and only the repair can tell what it held.
  for (std::size_t i = 0; i < FTableList.size(); ++i)
    if (!IsSoundTableName(FTableList[i]))
      RaiseDamaged(platform::Format("the name in entry %d is not a name", static_cast<std::int32_t>(i + 1)));
  for (const TQXLTableListItem& Item : FTableList) List.push_back(platform::AnsiToUtf8(StoredName(Item)));
}

}  // namespace qxl
