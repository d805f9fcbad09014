#include "engine/storage/pager/QXLPageWriteStamp.h"

#include <cstddef>
#include <cstring>

#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLPage.h"

namespace qxl {

namespace {

constexpr std::size_t StampOffset = offsetof(TQXLDiskPageHeader, Reserved);
static_assert(sizeof(TQXLDiskPageHeader::Reserved) == sizeof(std::uint64_t));
static_assert(sizeof(TQXLDBHeader::Reserved) >= sizeof(std::uint64_t));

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

std::uint64_t RecordedListStamp(const TQXLDBHeader& Header) {
  std::uint64_t Stamp = 0;
  std::memcpy(&Stamp, Header.Reserved, sizeof Stamp);
  return Stamp;
}

void SetRecordedListStamp(TQXLDBHeader& Header, std::uint64_t Stamp) {
  std::memcpy(Header.Reserved, &Stamp, sizeof Stamp);
}

}  // namespace qxl
