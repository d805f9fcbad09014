#pragma once
// One entry of the table list as it is stored, and the checks that tell an
// entry a table can have from a damaged one: the list's file uses them at a
// table's open, the repair's salvage to judge what the list's pages hold.
//
// Thread rule: none of its own; the checks read page headers through the
// caller's TQXLStoredHeaders, under the database's lock.
#include <cstdint>
#include <string>

namespace qxl {

class TQXLStoredHeaders;

#pragma pack(push, 1)
struct TQXLTableListItem {
  std::uint8_t TableName[256];  // length byte, then up to 255 bytes of Windows-1252
  std::int32_t TableID;
  std::int32_t MetaDataFilePageNo;
  std::int32_t MostUpdatedFilePageNo;
  std::int32_t LocksFilePageNo;
};
#pragma pack(pop)
static_assert(sizeof(TQXLTableListItem) == 272);

// Whether the stored name is one a table can have: 1 to 255 bytes, none a
// control character.
bool IsSoundTableName(const TQXLTableListItem& Item);
// Stores AnsiName (at most 255 bytes) as the item's name, zeros after it.
void SetItemName(TQXLTableListItem& Item, const std::string& AnsiName);
// What is wrong with the item's files, or empty: each of its three start
// pages must be inside the file, in use and of its file's kind, and so must
// every page of its locks file, which a repair holding the file alone can
// do without.
std::string TableFilesFault(TQXLStoredHeaders& Headers, const TQXLTableListItem& Item);
// What is wrong with each of the item's files, empty where it holds.
struct TQXLTableFileFaults {
  std::string Metadata, MostUpdated, Locks;
};
TQXLTableFileFaults TableFileFaults(TQXLStoredHeaders& Headers, const TQXLTableListItem& Item);

// The most-updated start page of a salvaged item whose entry was read whole
// and whose most-updated file fails: the table's own counters are lost, and
// no file left over can be its own (it had one), so its repairing open makes
// them anew and says so.
inline constexpr std::int32_t LostMostUpdatedPageNo = -2;
// The metadata start page of a salvaged item whose entry was read whole and
// whose definition cannot be read, where the repair was given one under its
// name that fits its record pages: its repairing open takes that one.
inline constexpr std::int32_t GivenMetadataPageNo = -3;
// The item's files that start on pages a file cut short lacks, said as
// "its metadata file starts on page 17 and its locks file on page 19", or
// empty: the entry may be whole, its table's pages are missing.
std::string TableFilesPastCutEnd(const TQXLStoredHeaders& Headers, const TQXLTableListItem& Item);

// The list's damage, as its file raises it (30398): the file needs repair.
[[noreturn]] void RaiseTableListDamaged(const std::string& What);

}  // namespace qxl
