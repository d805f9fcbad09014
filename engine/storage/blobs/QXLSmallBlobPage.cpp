/*
 * Reads and edits one shared BLOB page in place. The page starts with a 16-bit entry count, and
 * entries are packed back to back from offset 2, each a QXLBlobEntryHeaderSize header followed by
 * its compressed bytes. Every lookup walks the entries from the start through EntryAt, which
 * raises when a header or its size would run past the page. Entries are found by item number, not
 * position, so deleting or replacing one may shift the others.
 */
#include "engine/storage/blobs/QXLSmallBlobPage.h"

#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLPage.h"
#include "engine/storage/blobs/QXLDiskBLOBCache.h"

namespace qxl {

std::uint16_t TQXLSmallBlobPage::BlobCount() const {
  std::uint16_t Count = 0;
  std::memcpy(&Count, LPage->PageData(), sizeof Count);
  return Count;
}

void TQXLSmallBlobPage::SetBlobCount(std::uint16_t Value) {
  LPage->MakeWritable();
  std::memcpy(LPage->PageData(), &Value, sizeof Value);
}

TQXLBlobEntryHeader TQXLSmallBlobPage::EntryAt(std::int32_t Offset) const {
  TQXLBlobEntryHeader Header{};
  const std::int32_t Size = LPage->PageDataSize();
  if (Offset + QXLBlobEntryHeaderSize > Size) RaiseDamagedBlob(LPage->PageNo(), "entry past the page");
  std::memcpy(&Header, LPage->PageData() + Offset, sizeof Header);
  if (Header.CompressedSize < 0 || Header.CompressedSize > Size - Offset - QXLBlobEntryHeaderSize)
    RaiseDamagedBlob(LPage->PageNo(), "entry size past the page");
  return Header;
}

// Returns the offset of entry N, or the end of the entries when N equals the count.
std::int32_t TQXLSmallBlobPage::GetBlobEntry(std::int32_t N) const {
  std::int32_t Offset = 2;
  for (std::int32_t i = 0; i < N; ++i)
    Offset += QXLBlobEntryHeaderSize + static_cast<std::int32_t>(EntryAt(Offset).CompressedSize);
  return Offset;
}

std::int32_t TQXLSmallBlobPage::EntriesEnd() const { return GetBlobEntry(BlobCount()); }

// When no entry has ItemNo, returns -1 with EntryNo left equal to the count.
std::int32_t TQXLSmallBlobPage::FindEntry(std::uint16_t ItemNo, std::int32_t& EntryNo) const {
  std::int32_t Offset = 2;
  const std::int32_t Count = BlobCount();
  for (EntryNo = 0; EntryNo < Count; ++EntryNo) {
    const TQXLBlobEntryHeader Header = EntryAt(Offset);
    if (Header.ItemNo == ItemNo) return Offset;
    Offset += QXLBlobEntryHeaderSize + static_cast<std::int32_t>(Header.CompressedSize);
  }
  return -1;
}

// Probes upward from the entry count, wrapping 0xFFFE to 0, and returns the first number no entry
// holds; reaching QXLLargeBlobItemNo ends the search with 20172, so that number is never returned.
// Example: items 0, 1 and 3 give a count of 3; 3 is taken, so 4 is returned.
std::uint16_t TQXLSmallBlobPage::GetNewItemNo() const {
  std::uint32_t n = BlobCount();
  std::int32_t EntryNo = 0;
  // Each step passes one taken number; there are never more than 0xFFFF.
  for (std::int32_t Steps = 0; Steps < 0xFFFF && n != QXLLargeBlobItemNo; ++Steps) {
    if (FindEntry(static_cast<std::uint16_t>(n), EntryNo) < 0) return static_cast<std::uint16_t>(n);
    n = n == 0xFFFE ? 0 : n + 1;
  }
  throw EQXLException(20172, "Invalid blob field ID");
}

// Appends after the last entry under a fresh item number, so existing entries and the references
// to them stay as they were.
void TQXLSmallBlobPage::AddBlob(const TQXLDiskBLOBCache& BlobCache, TQXLPageItemID& PageItemID) {
  const std::int32_t Offset = EntriesEnd();
  const std::int64_t Size = BlobCache.CompressedSize();
  if (Offset + QXLBlobEntryHeaderSize + Size > LPage->PageDataSize())
    RaiseDamagedBlob(LPage->PageNo(), "no room for the entry");
  const TQXLBlobEntryHeader Header{GetNewItemNo(), BlobCache.NumBlocks, Size, BlobCache.UncompressedSize};
  LPage->MakeWritable();
  std::uint8_t* Entry = LPage->PageData() + Offset;
  std::memcpy(Entry, &Header, sizeof Header);
  if (Size > 0) std::memcpy(Entry + QXLBlobEntryHeaderSize, BlobCache.BlobData.data(), static_cast<std::size_t>(Size));
  SetBlobCount(static_cast<std::uint16_t>(BlobCount() + 1));
  PageItemID = {LPage->PageNo(), Header.ItemNo};
}

std::int32_t TQXLSmallBlobPage::EntrySize(const TQXLPageItemID& PageItemID) const {
  std::int32_t EntryNo = 0;
  const std::int32_t Offset = FindEntry(PageItemID.PageItemNo, EntryNo);
  if (Offset < 0) throw EQXLException(20171, "Cannot find blob field");
  return QXLBlobEntryHeaderSize + static_cast<std::int32_t>(EntryAt(Offset).CompressedSize);
}

// Moves every byte after the entry, up to the page end, down over it; a last entry needs no move,
// as lowering the count is enough. BlobSize reports the entry's size with its header.
void TQXLSmallBlobPage::DeleteBlob(const TQXLPageItemID& PageItemID, std::int32_t& BlobSize) {
  std::int32_t EntryNo = 0;
  const std::int32_t Offset = FindEntry(PageItemID.PageItemNo, EntryNo);
  if (Offset < 0) throw EQXLException(20171, "Cannot find blob field");
  BlobSize = QXLBlobEntryHeaderSize + static_cast<std::int32_t>(EntryAt(Offset).CompressedSize);
  LPage->MakeWritable();
  std::uint8_t* Data = LPage->PageData();
  const std::int32_t Next = Offset + BlobSize;
  if (EntryNo < BlobCount() - 1)
    std::memmove(Data + Offset, Data + Next, static_cast<std::size_t>(LPage->PageDataSize() - Next));
  SetBlobCount(static_cast<std::uint16_t>(BlobCount() - 1));
}

// Example: with entries ending at 900, an old entry of 100 bytes and a new one of 150, the result
// of 950 must not exceed the page data size.
bool TQXLSmallBlobPage::HasRoomInPlaceOf(std::int32_t OldSize, std::int32_t NewSize) const {
  return EntriesEnd() - OldSize + NewSize <= LPage->PageDataSize();
}

// Closes the old entry's gap and writes the new one after the last entry under the same item
// number, so the reference stays valid. Only the position changes: entries A, B, C with B replaced
// become A, C, B.
void TQXLSmallBlobPage::ReplaceBlob(const TQXLPageItemID& PageItemID, const TQXLDiskBLOBCache& BlobCache) {
  std::int32_t EntryNo = 0;
  const std::int32_t Offset = FindEntry(PageItemID.PageItemNo, EntryNo);
  if (Offset < 0) throw EQXLException(20171, "Cannot find blob field");
  const std::int32_t OldSize = QXLBlobEntryHeaderSize + static_cast<std::int32_t>(EntryAt(Offset).CompressedSize);
  const std::int32_t End = EntriesEnd();
  const std::int64_t Size = BlobCache.CompressedSize();
  if (End - OldSize + QXLBlobEntryHeaderSize + Size > LPage->PageDataSize())
    RaiseDamagedBlob(LPage->PageNo(), "no room for the entry");
  LPage->MakeWritable();
  std::uint8_t* Data = LPage->PageData();
  const std::int32_t Next = Offset + OldSize;
  std::memmove(Data + Offset, Data + Next, static_cast<std::size_t>(End - Next));
  const TQXLBlobEntryHeader Header{PageItemID.PageItemNo, BlobCache.NumBlocks, Size, BlobCache.UncompressedSize};
  std::uint8_t* Entry = Data + End - OldSize;
  std::memcpy(Entry, &Header, sizeof Header);
  if (Size > 0) std::memcpy(Entry + QXLBlobEntryHeaderSize, BlobCache.BlobData.data(), static_cast<std::size_t>(Size));
}

// An item number not on the page leaves BlobCache as it was and raises nothing.
void TQXLSmallBlobPage::ReadBlob(TQXLDiskBLOBCache& BlobCache, const TQXLPageItemID& PageItemID) const {
  std::int32_t EntryNo = 0;
  const std::int32_t Offset = FindEntry(PageItemID.PageItemNo, EntryNo);
  if (Offset < 0) return;
  const TQXLBlobEntryHeader Header = EntryAt(Offset);
  const std::uint8_t* Data = LPage->PageData() + Offset + QXLBlobEntryHeaderSize;
  BlobCache.NumBlocks = Header.NumBlocks;
  BlobCache.UncompressedSize = Header.UncompressedSize;
  BlobCache.Modified = false;
  BlobCache.BlobData.assign(Data, Data + Header.CompressedSize);
}

}  // namespace qxl
