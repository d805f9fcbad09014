/*
 * Manages the life of one page's buffer and its header fields. Buffers come from allocation, which
 * clears the buffer and writes a fresh header, or from read allocation or adoption, which leave
 * the bytes for a read to fill and CompleteRead to finish. Buffers leave the page through release,
 * enlargement or freeing. Synchronize keeps a multi-user copy in step with the page state the file
 * stores. Per-session table states sit in a vector indexed by session number.
 */
#include "engine/storage/pager/QXLPage.h"

#include <algorithm>
#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLPageBuffer.h"
#include "engine/storage/pager/QXLPageManager.h"

namespace qxl {

TQXLPage::TQXLPage(TQXLPageManager* PageManager) : LPageManager(PageManager) {}

TQXLPage::~TQXLPage() {
  // A destructor cannot report a damaged block; the block is freed all the same.
  try {
    if (FOwnBuffer) FreeAndNilPageBuffer();
  } catch (...) {
  }
}

void TQXLPage::MakeWritable() { LPageManager->MakeWritable(this); }

// Copies the full page, header included; does nothing when the page has no buffer.
void TQXLPage::KeepStoredImage() {
  if (FPageBuffer) FStoredImage.assign(FPageBuffer, FPageBuffer + PageSize());
}

std::uint16_t TQXLPage::PageSize() const { return LPageManager->PageSize(); }
std::uint16_t TQXLPage::PageHeaderSize() const { return LPageManager->PageHeaderSize(); }
std::uint8_t* TQXLPage::PageData() const { return FPageBuffer + PageHeaderSize(); }
std::uint16_t TQXLPage::PageDataSize() const { return LPageManager->PageDataSize(); }

namespace {

// Header fields lie unaligned in the buffer.
template <typename T>
T LoadAt(const std::uint8_t* At) {
  T Value;
  std::memcpy(&Value, At, sizeof Value);
  return Value;
}

template <typename T>
void StoreAt(std::uint8_t* At, T Value) {
  std::memcpy(At, &Value, sizeof Value);
}

}  // namespace

// Header fields sit at fixed offsets from the buffer start and are copied byte-wise, so any
// alignment works.
std::int32_t TQXLPage::HeaderState() const { return LoadAt<std::int32_t>(FPageBuffer + QXLPageHeaderStateOffset); }
void TQXLPage::SetHeaderState(std::int32_t Value) { StoreAt(FPageBuffer + QXLPageHeaderStateOffset, Value); }
std::uint16_t TQXLPage::HeaderPageType() const {
  return LoadAt<std::uint16_t>(FPageBuffer + QXLPageHeaderTypeOffset);
}
void TQXLPage::SetHeaderPageType(std::uint16_t Value) { StoreAt(FPageBuffer + QXLPageHeaderTypeOffset, Value); }

// A buffer the page owns is freed first, so calling this again does not leak; the new bytes are
// not the stored ones until a read or write says so.
void TQXLPage::AllocPageBuffer() {
  if (FOwnBuffer) FreeAndNilPageBuffer();
  FPageBuffer = QXLAllocPageMemory(PageSize());
  FOwnBuffer = true;
  FBufferIsStored = false;
  InitHeader();
}

// No InitHeader here, unlike AllocPageBuffer: the read overwrites the header anyway.
void TQXLPage::AllocPageBufferForRead() {
  if (FOwnBuffer) FreeAndNilPageBuffer();
  FPageBuffer = QXLGetPageMemory(PageSize());
  FOwnBuffer = true;
  FBufferIsStored = false;
}

void TQXLPage::AdoptBufferForRead(TQXLPageMemory Buffer) {
  if (FOwnBuffer) FreeAndNilPageBuffer();
  FPageBuffer = Buffer.release();
  FOwnBuffer = true;
  FBufferIsStored = false;
}

// A buffer the page does not own is never handed out, so its real owner keeps it.
TQXLPageMemory TQXLPage::ReleasePageSizedBuffer() {
  // A buffer grown past the page (EnlargePageBuffer) is not a page's size.
  if (!FOwnBuffer || !FPageBuffer) return {};
  try {
    if (QXLPageMemorySize(FPageBuffer) != PageSize()) return {};
  } catch (const EQXLException&) {
    // A damaged block is left to the page's own release.
    return {};
  }
  return TQXLPageMemory(std::exchange(FPageBuffer, nullptr));
}

// The read bytes are set aside, the buffer is cleared and given a fresh header, then the bytes go
// back over it. So a short read leaves zeros after its end, and a failed read (0 or negative,
// clamped to 0) leaves only the fresh header. A read of more than a page is cut to PageSize.
void TQXLPage::CompleteRead(std::int64_t ReadBytes) {
  const auto Kept = static_cast<std::size_t>(std::clamp<std::int64_t>(ReadBytes, 0, PageSize()));
  const std::vector<std::uint8_t> Read(FPageBuffer, FPageBuffer + Kept);
  ClearPageBuffer();
  InitHeader();
  if (Kept > 0) std::memcpy(FPageBuffer, Read.data(), Kept);
}

void TQXLPage::InitHeader() {
  // Skipped when the configured header area is smaller than the on-disk header struct.
  if (!FPageBuffer || PageHeaderSize() < sizeof(TQXLDiskPageHeader)) return;
  TQXLDiskPageHeader Header;
  std::memcpy(&Header, FPageBuffer, sizeof Header);  // keeps the reserved bytes
  std::memcpy(Header.Signature, "QXLP", 4);
  Header.State = 0;
  Header.PageType = ptUnknown;
  Header.NextPageNo = -1;
  Header.CRC32 = 0;
  Header.CRCType = Header.HashType = Header.Cipherype = Header.MACType = 0;
  Header.ObjectID = -1;
  Header.RecordID = {-1, 0};
  std::memcpy(FPageBuffer, &Header, sizeof Header);
}

void TQXLPage::ClearPageBuffer() {
  if (FPageBuffer) std::memset(FPageBuffer, 0, PageSize());
}

void TQXLPage::FreeAndNilPageBuffer() {
  // The pointer is cleared before freeing, so a throw from the free leaves no dangling buffer.
  std::uint8_t* Buffer = FPageBuffer;
  FPageBuffer = nullptr;
  if (Buffer) QXLFreePageMemory(Buffer);
}

void TQXLPage::EnlargePageBuffer(std::int32_t NewSize) {
  if (!FPageBuffer) throw EQXLException(20038, "Invalid page buffer. Buffer is Nil");
  if (NewSize < PageSize()) throw EQXLException(20039, "Invalid page modification");
  // An owned block grows in place; a borrowed one is copied into a new owned block of NewSize, of
  // which only the first PageSize bytes are set.
  if (FOwnBuffer) {
    QXLReallocPageMemory(FPageBuffer, NewSize);
    return;
  }
  std::uint8_t* Copy = QXLAllocPageMemory(NewSize);
  std::memcpy(Copy, FPageBuffer, PageSize());
  FPageBuffer = Copy;
  FOwnBuffer = true;
}

void TQXLPage::Synchronize() {
  if (!LPageManager->MultiUser()) return;
  std::int32_t Stored;
  // When the stored state cannot be read, the copy is kept as it is.
  if (!LPageManager->ReadStoredPageState(FPageNo, Stored)) return;
  if (Stored == QXLRemovedPageState || Stored == HeaderState()) {
    // A page released elsewhere keeps bytes the file no longer has.
    if (Stored != HeaderState()) FBufferIsStored = false;
    SetHeaderState(Stored);
  } else
    LPageManager->InternalReadPage(this);
}

bool TQXLPage::GetTableState(std::int32_t SessionID, std::int32_t& TableID, std::int32_t& TableState) const {
  // Slots are shifted by two, so session -2 uses slot 0 and session -1 uses slot 1; anything below
  // -2 has no slot.
  const std::size_t Index = static_cast<std::size_t>(SessionID + 2);
  if (SessionID + 2 < 0 || Index >= FTableStates.size()) return false;
  TableID = FTableStates[Index].TableID;
  TableState = FTableStates[Index].TableState;
  return FTableStates[Index].IsTableStateValueAssigned;
}

void TQXLPage::SetTableState(std::int32_t SessionID, std::int32_t TableID, std::int32_t TableState) {
  if (SessionID + 2 < 0) return;
  const std::size_t Index = static_cast<std::size_t>(SessionID + 2);
  // Growing fills the new slots with defaults, which GetTableState reports as unassigned.
  if (Index >= FTableStates.size()) FTableStates.resize(Index + 1);
  FTableStates[Index] = {TableID, TableState, true};
}

}  // namespace qxl
