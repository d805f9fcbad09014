/*
 * Reads and writes a page's write stamp as the 8 bytes of the header's Reserved field, copied byte
 * by byte so the header needs no alignment for a 64-bit load.
 */
#include "engine/storage/files/QXLPageWriteStamp.h"

#include <cstddef>
#include <cstring>

#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLPage.h"

namespace qxl {

namespace {

constexpr std::size_t StampOffset = offsetof(TQXLDiskPageHeader, Reserved);
// Each copy moves 8 bytes, so the field must be exactly that wide.
static_assert(sizeof(TQXLDiskPageHeader::Reserved) == sizeof(std::uint64_t));

}  // namespace

std::uint64_t StoredWriteStamp(const std::uint8_t* Header) {
  std::uint64_t Stamp = 0;
  std::memcpy(&Stamp, Header + StampOffset, sizeof Stamp);
  return Stamp;
}

std::uint64_t PageWriteStamp(const TQXLPage& Page) { return StoredWriteStamp(Page.PageHeader()); }

void SetPageWriteStamp(TQXLPage& Page, std::uint64_t Stamp) {
  Page.MakeWritable();
  std::memcpy(Page.PageHeader() + StampOffset, &Stamp, sizeof Stamp);
}

}  // namespace qxl
