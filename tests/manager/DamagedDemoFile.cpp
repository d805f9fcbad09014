/*
 * Helpers that find pages in a closed task database file and zero one of them whole. The page
 * finders open the file through the engine, read a page number from its loaded table data or from
 * its table list, and close it again. ZeroPage works on the raw bytes through the pagedamage
 * helpers and stores them back. A page must be found before it is zeroed, because the table whose
 * page is gone may no longer open.
 */
#include "tests/manager/DamagedDemoFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Common/TaskSchema.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "manager/MainLogic.h"
#include "tests/support/PageDamage.h"

namespace manager::testing {

namespace {
// The page type whose pages OnlyBlobPage counts.
inline constexpr std::uint16_t BlobPage = 11;
}  // namespace

namespace {

// Both fields stay -1 when no disk table data carries the table's name.
struct TTableFiles {
  std::int32_t IndexRoot = -1;
  std::int32_t TableId = -1;
};

TTableFiles TableFilesOf(const std::string& File, const std::string& Table) {
  qxl::TQXLDatabase Db;
  SetUpDatabase(Db, File);
  Db.Open();
  qxl::TQXLTable T;
  T.SetDatabaseName(kemu::TaskDatabaseName);
  T.SetTableName(Table);
  T.Open();
  TTableFiles Files;
  qxl::TQXLDatabaseData* Data = Db.LocalHandle()->DatabaseData();
  // Table data that is not disk table data is skipped; when several match, the last one wins.
  for (std::int32_t i = 0; i < Data->TableDataCount(); ++i)
    if (auto* Disk = dynamic_cast<qxl::TQXLDiskTableData*>(Data->TableData(i)); Disk && Disk->TableName() == Table)
      Files = {Disk->DiskRecordManager()->RecordPageIndex().RootPageNo(), Disk->TableID()};
  T.Close();
  Db.Close();
  return Files;
}

}  // namespace

std::int32_t RecordPageIndexRoot(const std::string& File, const std::string& Table) {
  return TableFilesOf(File, Table).IndexRoot;
}

std::vector<std::int32_t> RecordPagesOf(const std::string& File, const std::string& Table) {
  // An unknown table leaves Id at -1, so only pages that report -1 as their table would be listed.
  const std::int32_t Id = TableFilesOf(File, Table).TableId;
  std::vector<std::int32_t> Pages;
  for (const auto& [PageNo, PageTable] : pagedamage::RecordPageTableIds(File))
    if (PageTable == Id) Pages.push_back(PageNo);
  return Pages;
}

namespace {

struct TListEntry {
  std::int32_t Metadata = -1;
  std::int32_t MostUpdated = -1;
};

TListEntry ListEntryOf(const std::string& File, const std::string& Table) {
  qxl::TQXLDatabase Db;
  SetUpDatabase(Db, File);
  Db.Open();
  std::int32_t Id = -1, Locks = -1;
  TListEntry Entry;
  // When the database data is not disk data, both entry fields keep -1.
  if (auto* Data = dynamic_cast<qxl::TQXLDiskDatabaseData*>(Db.LocalHandle()->DatabaseData()))
    Data->FindTableListItem(Table, Id, Entry.Metadata, Entry.MostUpdated, Locks);
  Db.Close();
  return Entry;
}

}  // namespace

std::int32_t CountersPageOf(const std::string& File, const std::string& Table) {
  return ListEntryOf(File, Table).MostUpdated;
}

std::int32_t DefinitionPageOf(const std::string& File, const std::string& Table) {
  return ListEntryOf(File, Table).Metadata;
}

std::int32_t OnlyBlobPage(const std::string& File) {
  const std::map<std::int32_t, std::size_t> Pages = pagedamage::PagesOfType(pagedamage::BytesOf(File), BlobPage);
  EXPECT_EQ(Pages.size(), 1U) << "the demonstration file keeps its descriptions on one page";
  // With no such page or several, the failure is recorded and -1 is returned.
  return Pages.size() == 1 ? Pages.begin()->first : -1;
}

std::vector<char> ZeroPage(const std::string& File, std::int32_t PageNo) {
  std::vector<char> Bytes = pagedamage::BytesOf(File);
  const std::size_t Size = pagedamage::PageSizeOf(Bytes);
  // For example, with 4096-byte pages that start at offset 512, page 3 begins at 512 + 3 * 4096 =
  // 12800.
  const std::size_t At = pagedamage::FirstPageAt(Bytes) + static_cast<std::size_t>(PageNo) * Size;
  EXPECT_LE(At + Size, Bytes.size());
  std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), Size, 0);
  pagedamage::Store(File, Bytes);
  return Bytes;
}

}  // namespace manager::testing
