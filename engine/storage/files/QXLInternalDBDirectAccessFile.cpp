/*
 * Treats a chain of pages of one page type as a fixed-size file. The start page carries a file
 * header that holds the stored size. CreateFile builds the chain through the page manager, and
 * OpenFile walks an existing chain by reading raw page headers. Both record the page numbers in
 * FFilePages. After that, Map turns a content position into a page and offset, and Walk splits a
 * byte range across pages for reads and writes. The lock calls map a content byte the same way and
 * lock it through the page manager. The file lock is byte 0 of the start page. Every operation
 * except create, open and delete needs the file open, which means FStartPageNo is not -1.
 */
#include "engine/storage/files/QXLInternalDBDirectAccessFile.h"

#include <algorithm>
#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/files/QXLInternalFileLayout.h"

namespace qxl {

namespace {

constexpr std::int32_t SessionID = QXLSystemSessionID;
// This is where the stored size sits on the start page, right behind the page header. GetSize
// reads it there directly.
constexpr std::uint16_t StoredSizeOffset = QXLDiskPageHeaderSize + offsetof(TQXLInternalFileHeader, StoredSize);

void CheckCount(std::int32_t Count) {
  // A zero count passes this check, and Walk then returns without touching any page.
  if (Count < 0) throw EQXLException(20305, "Invalid byte count: %d", {Count});
}

}  // namespace

TQXLInternalDBDirectAccessFile::TQXLInternalDBDirectAccessFile(TQXLDiskPageManager& PageManager,
                                                               std::uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

void TQXLInternalDBDirectAccessFile::CheckOpen(const char* Operation) const {
  if (FStartPageNo == -1)
    throw EQXLException(20156, "Cannot perform this operation (%s) on closed internal file", {Operation});
}

void TQXLInternalDBDirectAccessFile::CreateFile(std::int32_t Size) {
  if (FStartPageNo != -1)
    throw EQXLException(20157, "Cannot create Internal file. File already exists. StartPageNo=%d", {FStartPageNo});
  if (Size < 0) throw EQXLException(20304, "Invalid internal file size: %d", {Size});
  const std::int32_t Count = qxl::InternalFilePagesNeeded(Size, LPageManager.PageDataSize());
  TQXLIntegerArray Pages;
  TQXLPage* Last = LPageManager.AddPage(SessionID, FPageTypeID);
  {
    // Puts whichever page is Last when the block ends, even if a later AddPage throws. Inside the
    // loop each earlier page is put right after its link is set, so every page is put once.
    TQXLScopeExit PutLast([this, &Last] { LPageManager.PutPage(Last); });
    qxl::StoreFileHeader(*Last, qxl::EmptyFileHeader(Size));
    // These pages are always read and written raw through the page manager, so they are stored
    // unencrypted.
    Last->SetEncryptionEnabled(false);
    Pages.Append(Last->PageNo());
    for (std::int32_t k = 1; k < Count; ++k) {
      TQXLPage* Added = LPageManager.AddPage(SessionID, FPageTypeID);
      Added->SetEncryptionEnabled(false);
      qxl::SetNextPageOf(*Last, Added->PageNo());
      LPageManager.PutPage(Last);
      Last = Added;
      Pages.Append(Last->PageNo());
    }
  }
  // The members are set only after the whole chain exists, so a throw above leaves the file
  // closed, with FStartPageNo still -1.
  FStartPageNo = Pages[0];
  FFileSize = Size;
  FStoredSize = Size;
  FFilePages.Assign(Pages);
}

std::int32_t TQXLInternalDBDirectAccessFile::ReadChainHeader(std::int32_t PageNo, std::uint16_t From) {
  // The header is zeroed first, so the fields before From, which are not read, stay zero.
  TQXLDiskPageHeader Header{};
  LPageManager.ReadPageRegion(reinterpret_cast<std::uint8_t*>(&Header) + From, PageNo, From,
                              static_cast<std::uint16_t>(sizeof Header - From));
  if (Header.PageType != FPageTypeID)
    throw EQXLException(20155, "Invalid PageType found: %d but expecting: %d", {Header.PageType, FPageTypeID});
  return Header.NextPageNo;
}

void TQXLInternalDBDirectAccessFile::OpenFile(std::int32_t StartPageNo) {
  // Passing -1 keeps the current start page. If none is set, GetSize throws 20156.
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
  const std::int32_t Size = GetSize();
  if (Size < 0) qxl::RaiseDamagedFile(FStartPageNo, "size");
  const std::int32_t D = LPageManager.PageDataSize();
  // In 64 bits, so that a damaged size near 2^31 asks for more pages than the
  // chain has and the walk refuses it.
  const std::int32_t Count = qxl::InternalFilePagesNeeded(Size, D);
  FFileSize = Size;
  FStoredSize = Size;
  FFilePages.SetSize(0);
  qxl::TQXLChainWalk Walk(LPageManager, FStartPageNo);
  std::int32_t PageNo = FStartPageNo;
  for (std::int32_t k = 0; k < Count; ++k) {
    // The first byte of the start page is the file lock, which another
    // process may hold: the header is read from its second byte on.
    const std::int32_t Next = ReadChainHeader(PageNo, 1);
    FFilePages.Append(PageNo);
    // A one-page file whose header names no next page takes its whole page. FFileSize becomes the
    // page's data minus the file header, while FStoredSize keeps the stored size, so reads and
    // locks may reach past a stored size that writes still cannot pass.
    if (k == 0 && Next < 0 && Count == 1) {
      FFileSize = D - qxl::InternalFileHeaderSize;
      return;
    }
    // Next is followed only when another page is still needed. If Follow refuses it before Count
    // pages have been seen, the failure is reported through RaiseEnded.
    if (k + 1 < Count && !Walk.Follow(Next)) Walk.RaiseEnded();
    PageNo = Next;
  }
}

void TQXLInternalDBDirectAccessFile::DeleteFile(std::int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
  if (FStartPageNo == -1) return;
  // The pages are never read through the cache, which would take them for
  // encrypted pages in an encrypted database.
  qxl::TQXLChainWalk Walk(LPageManager, FStartPageNo);
  std::int32_t PageNo = FStartPageNo;
  // The start page is always removed. Each further page is removed only while Follow accepts the
  // next number read from the page before it.
  do {
    const std::int32_t Next = ReadChainHeader(PageNo, 1);
    LPageManager.RemovePage(SessionID, PageNo);
    PageNo = Next;
  } while (Walk.Follow(PageNo));
  FStartPageNo = -1;
  FFileSize = 0;
  FStoredSize = 0;
  FFilePages.SetSize(0);
}

std::int32_t TQXLInternalDBDirectAccessFile::GetSize() {
  CheckOpen("GetSize");
  std::int32_t Size = 0;
  // This reads the size on disk each time rather than the value cached in FStoredSize.
  LPageManager.ReadPageRegion(&Size, FStartPageNo, StoredSizeOffset, sizeof Size);
  return Size;
}

TQXLInternalDBDirectAccessFile::TPlace TQXLInternalDBDirectAccessFile::Map(std::int32_t Position) const {
  const std::int32_t D = LPageManager.PageDataSize();
  // The first page's data begins with the file header, so positions are shifted by its size. The
  // sum is done in 64 bits so a position near the int32 limit cannot overflow. For example,
  // position D minus the header size maps to index 1 at offset QXLDiskPageHeaderSize, the first
  // data byte of the second page.
  const std::int64_t Byte = static_cast<std::int64_t>(Position) + qxl::InternalFileHeaderSize;
  const std::int64_t Index = Byte / D;
  // A position at the size names no content byte, and the file may end there.
  if (Position < 0 || Position >= FFileSize || Index >= FFilePages.ItemCount())
    throw EQXLException(20159, "Seek position bigger then file size. FileSize=%d. Position=%d",
                        {FFileSize, Position});
  return {static_cast<std::int32_t>(Index), FFilePages[static_cast<std::int32_t>(Index)],
          static_cast<std::uint16_t>(QXLDiskPageHeaderSize + Byte % D)};
}

// The chain was walked and checked when the file was made or opened, and a
// file of fixed size keeps its pages while it exists: the walk follows the
// pages kept then instead of reading each page's header again.
template <typename F>
void TQXLInternalDBDirectAccessFile::Walk(std::int32_t Count, std::int32_t Position, F&& Transfer) {
  if (Count == 0) return;
  const TPlace First = Map(Position);
  std::int32_t Done = 0, Index = First.PageIndex;
  std::uint16_t Offset = First.Offset;
  for (;;) {
    // Offset counts from the start of the page, header included, so PageSize minus Offset is the
    // number of bytes left on that page.
    const auto Part = static_cast<std::uint16_t>(std::min<std::int32_t>(LPageManager.PageSize() - Offset, Count - Done));
    Transfer(Done, FFilePages[Index], Offset, Part);
    Done += Part;
    if (Done >= Count || ++Index >= FFilePages.ItemCount()) return;
    // Only the first page holds the file header, so every later page is used from just after its
    // page header.
    Offset = QXLDiskPageHeaderSize;
  }
}

void TQXLInternalDBDirectAccessFile::ReadBuffer(void* Buffer, std::int32_t Count, std::int32_t Position) {
  CheckOpen("DirectReadBuffer");
  CheckCount(Count);
  auto* Into = static_cast<std::uint8_t*>(Buffer);
  Walk(Count, Position, [&](std::int32_t Done, std::int32_t PageNo, std::uint16_t Offset, std::uint16_t Part) {
    LPageManager.ReadPageRegion(Into + Done, PageNo, Offset, Part);
  });
}

void TQXLInternalDBDirectAccessFile::WriteBuffer(const void* Buffer, std::int32_t Count, std::int32_t Position) {
  CheckOpen("DirectWriteBuffer");
  CheckCount(Count);
  // The stored size of a fixed-size file is the one read at its open.
  if (static_cast<std::int64_t>(Position) + Count > FStoredSize)
    throw EQXLException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                        {FStoredSize, Position, Count});
  const auto* From = static_cast<const std::uint8_t*>(Buffer);
  Walk(Count, Position, [&](std::int32_t Done, std::int32_t PageNo, std::uint16_t Offset, std::uint16_t Part) {
    LPageManager.WritePageRegion(From + Done, PageNo, Offset, Part);
  });
}

bool TQXLInternalDBDirectAccessFile::LockFile() {
  CheckOpen("LockFile");
  // Offset 0 is inside the page header, below every offset Map returns, so the file lock never
  // shares a byte with a content lock.
  return LPageManager.LockPageByte(FStartPageNo, 0);
}

bool TQXLInternalDBDirectAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return LPageManager.UnlockPageByte(FStartPageNo, 0);
}

bool TQXLInternalDBDirectAccessFile::LockByte(std::int32_t ByteNo) {
  CheckOpen("LockByte");
  // Map rejects a byte at or beyond FFileSize with 20159 before any lock is tried.
  const TPlace Place = Map(ByteNo);
  return LPageManager.LockPageByte(Place.PageNo, Place.Offset);
}

bool TQXLInternalDBDirectAccessFile::UnlockByte(std::int32_t ByteNo) {
  CheckOpen("UnlockByte");
  const TPlace Place = Map(ByteNo);
  return LPageManager.UnlockPageByte(Place.PageNo, Place.Offset);
}

bool TQXLInternalDBDirectAccessFile::IsByteLocked(std::int32_t ByteNo) {
  CheckOpen("IsByteLocked");
  const TPlace Place = Map(ByteNo);
  return LPageManager.IsPageByteLocked(Place.PageNo, Place.Offset);
}

bool TQXLInternalDBDirectAccessFile::HoldsByte(std::int32_t ByteNo) {
  CheckOpen("HoldsByte");
  const TPlace Place = Map(ByteNo);
  return LPageManager.HoldsPageByte(Place.PageNo, Place.Offset);
}

bool TQXLInternalDBDirectAccessFile::IsRegionLocked(std::int32_t ByteNo, std::int32_t ByteCount) {
  CheckOpen("IsRegionLocked");
  if (ByteCount <= 0) return false;
  // The last byte is computed in 64 bits and then checked by Map, so a region running past the
  // file's end throws instead of wrapping around.
  const TPlace First = Map(ByteNo), Last = Map(static_cast<std::int32_t>(static_cast<std::int64_t>(ByteNo) + ByteCount - 1));
  if (First.PageIndex == Last.PageIndex) return LPageManager.IsPageRegionLocked(First.PageNo, First.Offset, ByteCount);
  // For a region spanning pages, the first page is checked from First.Offset, middle pages from
  // the end of the page header to PageSize - 1, and the last page up to Last.Offset.
  for (std::int32_t Index = First.PageIndex; Index <= Last.PageIndex; ++Index) {
    const std::uint16_t From = Index == First.PageIndex ? First.Offset : QXLDiskPageHeaderSize;
    const std::int32_t To = Index == Last.PageIndex ? Last.Offset : LPageManager.PageSize() - 1;
    if (LPageManager.IsPageRegionLocked(FFilePages[Index], From, To - From + 1)) return true;
  }
  return false;
}

}  // namespace qxl
