/*
 * Allocates every engine block with a 9-byte header in front of the caller's data and a 4-byte
 * guard behind it. The header holds the size, the method and a signature, so the data pointer is
 * the block start plus HeaderSize. GetMem and AllocMem check the request against the limit, build
 * the block through NewBlock, then add its size to the running total. FreeAndNillMem reads the
 * header back, subtracts the size and frees through the recorded method, and only then reports a
 * broken guard. ReallocMem always moves the data to a fresh block.
 */
#include "engine/core/containers/QXLMemoryManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/QXLException.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Memory.h"

namespace qxl {

namespace {

enum : std::uint8_t { MethodHeap = 0, MethodVirtual = 1, MethodGlobal = 2 };

struct MethodRow {
  std::int64_t Bound;  // largest total block size the row serves
  std::uint8_t Method;
};

// Every block comes from the process heap; the other methods stay selectable
// by adding rows.
constexpr MethodRow MethodTable[] = {{2147483647, MethodHeap}};

// Rows are searched from the last, and a size above every bound falls to the last row's method.
// With the one row, every block is MethodHeap.
std::uint8_t MethodFor(std::int64_t totalSize) {
  for (auto row = std::rbegin(MethodTable); row != std::rend(MethodTable); ++row)
    if (row->Bound >= totalSize) return row->Method;
  return std::rbegin(MethodTable)->Method;
}

// Header fields are stored byte by byte in little-endian order, so the layout does not depend on
// the host's byte order or on alignment; the signature at offset 5 is not aligned.
void StoreLE32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t LoadLE32(const std::uint8_t* at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return v;
}

// The block header as found in front of a data pointer.
struct Header {
  std::uint8_t* Start;
  std::int64_t Size;
  std::uint8_t Method;
};

bool ReadHeader(const void* data, Header& h) {
  auto* start = static_cast<std::uint8_t*>(const_cast<void*>(data)) - TQXLMemoryManager::HeaderSize;
  // A pointer without the signature at offset 5 is reported as no block of this manager before any
  // other header field is used.
  if (LoadLE32(start + 5) != TQXLMemoryManager::HeaderSignature) return false;
  h.Start = start;
  // The size is read back as signed 32 bits, as NewBlock stored it after its range check.
  h.Size = static_cast<std::int32_t>(LoadLE32(start));
  h.Method = start[4];
  return true;
}

// Zeroed: the block comes zero-filled. A large heap block then comes from
// pages the system gives zeroed, so that its cost follows the pages written,
// not its size (a record buffer of a column declared hundreds of megabytes
// wide mostly holds a few bytes); fresh pages are zero already.
void* Allocate(std::uint8_t method, std::int64_t totalSize, bool zeroed) {
  void* block = nullptr;
  switch (method) {
    case MethodHeap:
    case MethodGlobal:
      block = zeroed ? std::calloc(1, static_cast<std::size_t>(totalSize))
                     : std::malloc(static_cast<std::size_t>(totalSize));
      break;
    case MethodVirtual:
      block = platform::AllocatePages(static_cast<std::size_t>(totalSize));
      break;
    default:
      // A method outside the three known ones; MethodFor yields only values from MethodTable.
      throw EQXLException(30340, "Unknown GetMem method type: %d", {static_cast<int>(method)});
  }
  // A null from calloc, malloc or AllocatePages becomes an exception, which NewBlock turns into
  // error 30015.
  if (!block) throw platform::Exception("Out of memory");
  return block;
}

void Release(const Header& h) {
  switch (h.Method) {
    case MethodHeap:
    case MethodGlobal:
      std::free(h.Start);
      break;
    case MethodVirtual:
      // Pages are given back with the whole block's length, header and guard included, the same
      // total they were taken with.
      platform::ReleasePages(h.Start, static_cast<std::size_t>(h.Size + TQXLMemoryManager::HeaderSize +
                                                               TQXLMemoryManager::GuardSize));
      break;
    default:
      break;  // not ours to free
  }
}

// For example, a limit of 1000 with 900 allocated refuses 101 bytes and takes 100; a limit of 0
// skips the test.
void CheckRequest(std::int64_t BufferSize, std::int64_t MaxMemorySize, std::int64_t Allocated) {
  // Zero bytes is refused here; a negative size is left to NewBlock's range check.
  if (BufferSize == 0) throw EQXLException(30286, "Cannot allocate 0 bytes");
  // Compared as a difference, so that a huge request cannot overflow the sum.
  if (MaxMemorySize != 0 && BufferSize > MaxMemorySize - Allocated)
    throw EQXLException(30004, "Memory limit exceeded (Limit = %d bytes)", {MaxMemorySize});
}

// The data of a new block of BufferSize bytes behind its header, with its
// trailing guard.
void* NewBlock(std::int64_t BufferSize, bool Zeroed) {
  using M = TQXLMemoryManager;
  try {
    // The header holds the size in 32 signed bits.
    if (BufferSize < 0 || BufferSize > M::MaxBlockSize)
      throw platform::Exception(platform::Format("Block size %d is outside 1..%d", BufferSize, M::MaxBlockSize));
    // For example, a request of 100 bytes takes 113 in total. The data starts at offset 9 and the
    // guard at offset 109.
    const std::int64_t total = BufferSize + M::HeaderSize + M::GuardSize;
    const std::uint8_t method = MethodFor(total);
    auto* start = static_cast<std::uint8_t*>(Allocate(method, total, Zeroed));
    // The layout is size at offset 0, method at 4 and signature at 5; the guard lies right after
    // the caller's last byte.
    StoreLE32(start, static_cast<std::uint32_t>(BufferSize));
    start[4] = method;
    StoreLE32(start + 5, M::HeaderSignature);
    StoreLE32(start + M::HeaderSize + BufferSize, M::TrailingGuard);
    return start + M::HeaderSize;
  } catch (const platform::Exception& e) {
    throw EQXLException(30015, "GetMem error: %s", {e.Message});
  } catch (const std::exception& e) {
    throw EQXLException(30015, "GetMem error: %s", {std::string(e.what())});
  }
}

}  // namespace

TQXLMemoryManager::TQXLMemoryManager() = default;

TQXLMemoryManager::TQXLMemoryManager(std::int64_t MaxMemorySize) : FMaxMemorySize(MaxMemorySize) {}

void TQXLMemoryManager::AddToTotal(std::int64_t Delta) {
  std::lock_guard<std::mutex> guard(MMLock);
  FTotalMemAllocated.store(FTotalMemAllocated.load(std::memory_order_relaxed) + Delta, std::memory_order_relaxed);
}

// The limit is checked before the block is made and the total is raised only after it exists, so a
// failed allocation leaves the total untouched.
void* TQXLMemoryManager::GetMem(std::int64_t BufferSize) {
  CheckRequest(BufferSize, FMaxMemorySize, TotalMemAllocated());
  void* block = NewBlock(BufferSize, false);
  AddToTotal(BufferSize);
  return block;
}

// As GetMem, but the block comes zero-filled.
void* TQXLMemoryManager::AllocMem(std::int64_t BufferSize) {
  CheckRequest(BufferSize, FMaxMemorySize, TotalMemAllocated());
  void* block = NewBlock(BufferSize, true);
  AddToTotal(BufferSize);
  return block;
}

void TQXLMemoryManager::FreeAndNillMem(void*& Buffer) {
  if (!Buffer) return;
  Header h;
  if (!ReadHeader(Buffer, h)) throw EQXLException(30001, "Invalid pointer");
  // The guard is read before the block is freed, while its bytes still belong to the block.
  const bool guardHolds = LoadLE32(h.Start + HeaderSize + h.Size) == TrailingGuard;
  // The total and the block are given back even with a broken guard, so an overrun neither keeps
  // the block nor skews the total.
  AddToTotal(-h.Size);
  Release(h);
  Buffer = nullptr;
  // This is raised last, after Buffer is nil, so the caller holds no pointer to the freed block.
  if (!guardHolds) throw EQXLException(30137, "Memory overrun detected");
}

void TQXLMemoryManager::FreeMem(void* Buffer) { FreeAndNillMem(Buffer); }

// Always makes a new block, copies min(old, new) bytes and frees the old one. The limit is checked
// against the whole new size while the old block is still counted.
void TQXLMemoryManager::ReallocMem(void*& Buffer, std::int64_t BufferSize, bool ClearTail) {
  void* fresh = nullptr;
  try {
    std::int64_t oldSize = 0;
    if (Buffer) {
      Header h;
      if (!ReadHeader(Buffer, h)) throw EQXLException(30002, "Invalid pointer");
      oldSize = h.Size;
    }
    fresh = GetMem(BufferSize);
    if (Buffer) std::memcpy(fresh, Buffer, static_cast<std::size_t>(std::min(oldSize, BufferSize)));
    // For example, growing 10 bytes to 16 with ClearTail zeroes bytes 10 to 15. Shrinking copies
    // the first BufferSize bytes and clears nothing.
    if (ClearTail && oldSize < BufferSize)
      std::memset(static_cast<std::uint8_t*>(fresh) + oldSize, 0, static_cast<std::size_t>(BufferSize - oldSize));
    FreeAndNillMem(Buffer);
    // Buffer takes the new block only after the old one is freed.
    Buffer = fresh;
  } catch (const platform::Exception& e) {
    // The old block was overrun and is gone: do not leak the new one as well.
    if (fresh && !Buffer) FreeMem(fresh);
    throw EQXLException(30014, "ReallocMem error: %s", {e.Message});
  }
}

std::int64_t TQXLMemoryManager::GetMemoryBufferSize(const void* Buffer) const {
  if (!Buffer) return 0;
  Header h;
  if (!ReadHeader(Buffer, h)) throw EQXLException(30005, "Invalid pointer");
  return h.Size;
}

std::int64_t TQXLMemoryManager::GetFreeMemorySize() {
  std::int64_t Free;
  {
    std::lock_guard<std::mutex> Guard(MMLock);
    const auto Now = std::chrono::steady_clock::now();
    // The system is read once, then the reading is reused until FreeMemoryReadingAge has passed.
    // steady_clock keeps a change of wall time from affecting the age.
    if (!FFreeSystemMemoryKnown || Now - FFreeSystemMemoryRead >= FreeMemoryReadingAge) {
      const std::uint64_t available = platform::FreePhysicalMemory();
      // The value is capped at INT64_MAX so the unsigned reading fits the signed result.
      FFreeSystemMemorySize = static_cast<std::int64_t>(std::min<std::uint64_t>(available, INT64_MAX));
      FFreeSystemMemoryRead = Now;
      FFreeSystemMemoryKnown = true;
    }
    Free = FFreeSystemMemorySize;
  }
  // For example, a limit of 1 GB with 4 GB free gives 1 GB; the bytes already allocated are not
  // taken from it.
  if (FMaxMemorySize != 0) return std::min(FMaxMemorySize, Free);
  return Free;
}

TQXLMemoryManager& QXLMemoryManager() {
  // Made with new and never deleted, so no destructor runs at exit; a function-local static is
  // created once even when threads race to it.
  static TQXLMemoryManager* manager = new TQXLMemoryManager();
  return *manager;
}

void MoveBytesOverlapSafe(const void* Source, void* Dest, std::size_t Count) {
  const auto* src = static_cast<const std::uint8_t*>(Source);
  auto* dst = static_cast<std::uint8_t*>(Dest);
  // gap is Dest minus Source in bytes; 1 to 3 means Dest starts just after Source, and -3 to -1
  // means just before it.
  const std::intptr_t gap = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(dst) -
                                                     reinterpret_cast<std::uintptr_t>(src));
  if (gap >= 1 && gap <= 3) {
    // With Dest after Source, bytes are copied from the end, so each source byte is read before it
    // is overwritten.
    for (std::size_t i = Count; i > 0; --i) dst[i - 1] = src[i - 1];
  } else if (gap >= -3 && gap <= -1) {
    // With Dest before Source, bytes are copied from the start, for the same reason.
    for (std::size_t i = 0; i < Count; ++i) dst[i] = src[i];
  } else if (Count > 0) {
    // Any other distance, equal pointers included, goes to memmove, which handles overlap itself;
    // a Count of 0 copies nothing.
    std::memmove(dst, src, Count);
  }
}

}  // namespace qxl
