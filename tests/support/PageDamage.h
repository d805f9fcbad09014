#pragma once
// Damage of a closed database file as the programs' tests need it, through
// the pages' headers alone (which stay readable in an encrypted file): the
// table list's page, each record page's table ID, and the file cut short by
// whole pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace pagedamage {

// The page header as the file format has it (the storage layer's own header
// clashes with the dataset layer's names in the programs' unity builds).
inline constexpr std::size_t SignatureAt = 0, StateAt = 4, TypeAt = 8, TableIdAt = 22;
inline constexpr std::uint16_t TableListPage = 6, MetadataPage = 8, RecordPage = 10;
inline constexpr std::size_t PageHeaderSize = 40;
inline constexpr std::int32_t ReleasedState = 0x7FFFFFFF;

inline std::vector<char> BytesOf(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void Store(const std::string& Path, const std::vector<char>& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Where the file format puts the page size and the page count in the header.
inline std::uint16_t PageSizeOf(const std::vector<char>& Bytes) {
  std::uint16_t PageSize = 0;
  std::memcpy(&PageSize, Bytes.data() + 26, sizeof PageSize);
  return PageSize;
}

inline std::int32_t PageCountOf(const std::vector<char>& Bytes) {
  std::int32_t Count = 0;
  std::memcpy(&Count, Bytes.data() + 30, sizeof Count);
  return Count;
}

// The byte at which page 0 starts: the pages fill the file's end.
inline std::size_t FirstPageAt(const std::vector<char>& Bytes) {
  return Bytes.size() - static_cast<std::size_t>(PageCountOf(Bytes)) * PageSizeOf(Bytes);
}

template <typename T>
T ValueAt(const std::vector<char>& Bytes, std::size_t At) {
  T Value{};
  std::memcpy(&Value, Bytes.data() + At, sizeof Value);
  return Value;
}

// The byte offsets of the pages of Type in use, by page number.
inline std::map<std::int32_t, std::size_t> PagesOfType(const std::vector<char>& Bytes, std::uint16_t Type) {
  std::map<std::int32_t, std::size_t> Pages;
  const std::size_t First = FirstPageAt(Bytes), Size = PageSizeOf(Bytes);
  for (std::int32_t PageNo = 0; First + (PageNo + 1) * Size <= Bytes.size(); ++PageNo) {
    const std::size_t At = First + PageNo * Size;
    if (std::memcmp(Bytes.data() + At + SignatureAt, "QXLP", 4) == 0 && ValueAt<std::uint16_t>(Bytes, At + TypeAt) == Type &&
        ValueAt<std::int32_t>(Bytes, At + StateAt) != ReleasedState)
      Pages[PageNo] = At;
  }
  return Pages;
}

// One byte of the table list's first page flipped far past its entries: the
// page's check value fails, the entries stay as they were.
inline void BreakListCheckValue(const std::string& Path) {
  std::vector<char> Bytes = BytesOf(Path);
  const std::map<std::int32_t, std::size_t> Pages = PagesOfType(Bytes, TableListPage);
  ASSERT_FALSE(Pages.empty()) << "a table list";
  Bytes[Pages.begin()->second + PageSizeOf(Bytes) - 100] ^= 0x5A;
  Store(Path, Bytes);
}

// The header of the file's first table definition page zeroed: the table
// made first has no definition left to read.
inline void LoseFirstTableDefinition(const std::string& Path) {
  std::vector<char> Bytes = BytesOf(Path);
  const std::map<std::int32_t, std::size_t> Pages = PagesOfType(Bytes, MetadataPage);
  ASSERT_FALSE(Pages.empty()) << "a table";
  std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Pages.begin()->second), PageHeaderSize, 0);
  Store(Path, Bytes);
}

// The table ID that each record page carries, by page number.
inline std::map<std::int32_t, std::int32_t> RecordPageTableIds(const std::string& Path) {
  const std::vector<char> Bytes = BytesOf(Path);
  std::map<std::int32_t, std::int32_t> Ids;
  for (const auto& [PageNo, At] : PagesOfType(Bytes, RecordPage)) Ids[PageNo] = ValueAt<std::int32_t>(Bytes, At + TableIdAt);
  return Ids;
}

// The table ID of the record pages that After has and Before had not: the
// table that a write between the two grew by a page.
inline std::int32_t TableOfNewPages(const std::map<std::int32_t, std::int32_t>& Before,
                                    const std::map<std::int32_t, std::int32_t>& After) {
  for (const auto& [PageNo, Id] : After)
    if (!Before.count(PageNo)) return Id;
  ADD_FAILURE() << "no record page was added";
  return -1;
}

// A table ID that the record pages carry other than Id.
inline std::int32_t OtherTable(const std::map<std::int32_t, std::int32_t>& Ids, std::int32_t Id) {
  for (const auto& Each : Ids)
    if (Each.second != Id) return Each.second;
  ADD_FAILURE() << "no other table has records";
  return -1;
}

// Every record page of the table From carries To instead: the table's files
// then hold another table's records, which its first open says.
inline void RelabelRecordPages(const std::string& Path, std::int32_t From, std::int32_t To) {
  std::vector<char> Bytes = BytesOf(Path);
  int Changed = 0;
  for (const auto& [PageNo, At] : PagesOfType(Bytes, RecordPage)) {
    if (ValueAt<std::int32_t>(Bytes, At + TableIdAt) != From) continue;
    std::memcpy(Bytes.data() + At + TableIdAt, &To, sizeof To);
    ++Changed;
  }
  EXPECT_GT(Changed, 0) << "record pages of table " << From;
  Store(Path, Bytes);
}

// The file without its last page, its header as it was.
inline void CutLastPage(const std::string& Path) {
  std::vector<char> Bytes = BytesOf(Path);
  Bytes.resize(Bytes.size() - PageSizeOf(Bytes));
  Store(Path, Bytes);
}

}  // namespace pagedamage
