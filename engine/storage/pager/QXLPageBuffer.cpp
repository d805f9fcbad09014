/*
 * Thin wrappers that forward every page-memory request to QXLMemoryManager(), casting its untyped
 * results to byte pointers; a buffer got from QXLAllocPageMemory or QXLGetPageMemory is resized
 * through QXLReallocPageMemory and given back through QXLFreePageMemory.
 */
#include "engine/storage/pager/QXLPageBuffer.h"

#include "engine/core/containers/QXLMemoryManager.h"

namespace qxl {

std::uint8_t* QXLAllocPageMemory(std::int64_t Size) {
  return static_cast<std::uint8_t*>(QXLMemoryManager().AllocMem(Size));
}

std::uint8_t* QXLGetPageMemory(std::int64_t Size) {
  return static_cast<std::uint8_t*>(QXLMemoryManager().GetMem(Size));
}

void QXLFreePageMemory(std::uint8_t* Buffer) { QXLMemoryManager().FreeMem(Buffer); }

std::int64_t QXLPageMemorySize(const std::uint8_t* Buffer) { return QXLMemoryManager().GetMemoryBufferSize(Buffer); }

// Buffer is taken by reference, so the resize may leave the caller's pointer changed.
void QXLReallocPageMemory(std::uint8_t*& Buffer, std::int64_t Size) {
  QXLMemoryManager().ReallocMem(Buffer, Size);
}

std::int64_t QXLFreeMemorySize() { return QXLMemoryManager().GetFreeMemorySize(); }

}  // namespace qxl
