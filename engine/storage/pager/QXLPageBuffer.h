#pragma once
// Page buffers come from the engine's memory manager; these are the only
// places the storage layer asks it for page memory.
//
// Threads: as safe as the memory manager, whose running total has its lock.
#include <cstdint>
#include <memory>

namespace qxl {

// A zero-filled buffer of Size bytes.
std::uint8_t* QXLAllocPageMemory(std::int64_t Size);
// A buffer of Size bytes, not cleared: for bytes about to be read over it.
std::uint8_t* QXLGetPageMemory(std::int64_t Size);
void QXLFreePageMemory(std::uint8_t* Buffer);
// The size a buffer of these was asked for with.
std::int64_t QXLPageMemorySize(const std::uint8_t* Buffer);
struct TQXLPageMemoryFree {
  void operator()(std::uint8_t* Buffer) const { QXLFreePageMemory(Buffer); }
};
// A page buffer owned outside any page.
using TQXLPageMemory = std::unique_ptr<std::uint8_t, TQXLPageMemoryFree>;
// Resizes Buffer in place; the grown part is not cleared.
void QXLReallocPageMemory(std::uint8_t*& Buffer, std::int64_t Size);
// Free physical memory, capped by the manager's limit; sizes the page cache.
std::int64_t QXLFreeMemorySize();

}  // namespace qxl
