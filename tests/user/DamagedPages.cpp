/*
 * Helpers that damage a database file's pages directly on disk and find where those pages lie.
 * Page n starts at FirstPageAt plus n times PageSize. TableListPages reads each page header from a
 * byte snapshot and follows the table list's links. The damaging functions each read the whole
 * file, change bytes in memory and store the whole file back. MostUpdatedPage instead opens the
 * database and asks the engine's own table list.
 */
#include "tests/user/DamagedPages.h"

#include <array>
#include <cstring>
#include <map>

#include "engine/datasets/QXLLocalSession.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

namespace kemu::testing {

namespace {

using tablelistrepair::PageSize;

// For example, page 3 starts at FirstPageAt + 3 * PageSize.
std::int64_t PageAt(std::int32_t PageNo) { return tablelistrepair::FirstPageAt + PageNo * PageSize; }

// memcpy reads an int32 in host byte order from any offset, aligned or not.
std::int32_t Int32At(const std::vector<std::uint8_t>& Bytes, std::int64_t At) {
  std::int32_t Value = 0;
  std::memcpy(&Value, Bytes.data() + At, sizeof Value);
  return Value;
}

}  // namespace

std::vector<std::int32_t> TableListPages(const std::string& File) {
  const std::vector<std::uint8_t> Bytes = tablelistrepair::BytesOf(File);
  // The list's pages in use, each with the page it links to.
  std::map<std::int32_t, std::int32_t> Next;
  // Stops at the last whole page; a partial page at the end of the file is not examined.
  for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
    const std::int64_t At = PageAt(PageNo);
    std::uint16_t Type = 0;
    std::memcpy(&Type, Bytes.data() + At + offsetof(qxl::TQXLDiskPageHeader, PageType), sizeof Type);
    // Pages without the "QXLP" mark, of another type, or marked removed are left out of the map.
    if (std::memcmp(Bytes.data() + At, "QXLP", 4) != 0 || Type != qxl::ptTableList ||
        Int32At(Bytes, At + offsetof(qxl::TQXLDiskPageHeader, State)) == qxl::QXLRemovedPageState)
      continue;
    Next[PageNo] = Int32At(Bytes, At + offsetof(qxl::TQXLDiskPageHeader, NextPageNo));
  }
  // The chain from the page no other links to.
  std::vector<std::int32_t> Chain;
  // A chain's head is the page that no other kept page links to.
  for (const auto& [PageNo, Unused] : Next) {
    bool Linked = false;
    for (const auto& [Other, To] : Next) Linked = Linked || To == PageNo;
    if (!Linked) Chain.push_back(PageNo);
  }
  // No head, as a cycle leaves, or more than one, as a broken link leaves, gives an empty result.
  if (Chain.size() != 1) return {};
  while (Next.count(Chain.back()) && Next[Chain.back()] >= 0) Chain.push_back(Next[Chain.back()]);
  return Chain;
}

void ZeroPage(const std::string& File, std::int32_t PageNo) {
  std::vector<std::uint8_t> Bytes = tablelistrepair::BytesOf(File);
  const auto At = static_cast<std::size_t>(PageAt(PageNo));
  std::memset(Bytes.data() + At, 0, static_cast<std::size_t>(PageSize));
  tablelistrepair::Store(File, Bytes);
}

std::vector<std::int32_t> ZeroCountersArea(const std::string& File, std::int32_t MostUpdatedPage, std::int64_t Bytes) {
  const std::vector<std::uint8_t> Before = tablelistrepair::BytesOf(File);
  std::vector<std::int32_t> Zeroed{MostUpdatedPage};
  // Pages are taken while their distance from the first page is within Bytes. With Bytes equal to
  // 3 pages, that is the first page plus the next two. The loop stops at the file's end or at the
  // first page that is not an index page.
  for (std::int32_t PageNo = MostUpdatedPage + 1; (PageNo - MostUpdatedPage) * PageSize < Bytes; ++PageNo) {
    const std::int64_t At = PageAt(PageNo);
    if (At + PageSize > static_cast<std::int64_t>(Before.size())) break;
    std::uint16_t Type = 0;
    std::memcpy(&Type, Before.data() + At + offsetof(qxl::TQXLDiskPageHeader, PageType), sizeof Type);
    if (Type != qxl::ptTableIndex) break;
    Zeroed.push_back(PageNo);
  }
  // Types were read from the Before snapshot, so zeroing one page cannot change the pages chosen;
  // each ZeroPage rereads and rewrites the file.
  for (const std::int32_t PageNo : Zeroed) ZeroPage(File, PageNo);
  return Zeroed;
}

void GarbleFirstSector(const std::string& File, std::int32_t PageNo) {
  // Each byte changed, as a bad sector or a stray write changes them.
  constexpr std::array<std::uint8_t, 8> Garble{0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0};
  constexpr std::int64_t SectorSize = 512;
  std::vector<std::uint8_t> Bytes = tablelistrepair::BytesOf(File);
  // The page start is rounded up to a multiple of 512: a page starting at byte 1000 is garbled
  // from byte 1024, while a start of 1024 is used as is.
  const auto Sector = static_cast<std::size_t>((PageAt(PageNo) + SectorSize - 1) / SectorSize * SectorSize);
  // XOR with bytes that are all non-zero changes each of the eight bytes; .at throws if they run
  // past the file's end.
  for (std::size_t k = 0; k < Garble.size(); ++k) Bytes.at(Sector + k) ^= Garble[k];
  tablelistrepair::Store(File, Bytes);
}

std::int32_t MostUpdatedPage(const std::string& File, const std::string& Password, const std::string& Table) {
  qxl::TQXLDatabase Db;
  Db.SetDatabaseName("MostUpdatedReader");
  Db.SetDatabaseFileName(File);
  Db.Password = Password;
  Db.Open();
  std::int32_t Id = -1, Metadata = -1, MostUpdated = -1, Locks = -1;
  // dynamic_cast gives null when the data is not disk data, and then -1 is returned.
  auto* Data = dynamic_cast<qxl::TQXLDiskDatabaseData*>(Db.LocalHandle()->DatabaseData());
  if (Data) Data->FindTableListItem(Table, Id, Metadata, MostUpdated, Locks);
  Db.Close();
  return MostUpdated;
}

}  // namespace kemu::testing
