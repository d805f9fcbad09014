/*
 * Stores and reads two 64-bit write stamps with memcpy, one in a page header's reserved bytes and
 * one in the database header's reserved bytes, so no alignment of either header is assumed.
 * PageWriteOf turns a page's stamp and check type into what the page tells. TQXLWriteJudge then
 * compares each telling page with the first one fed to it.
 */
#include "engine/storage/pager/QXLPageWriteStamp.h"

#include <cstddef>
#include <cstring>

#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLPage.h"

namespace qxl {

namespace {

// The static_asserts stop the build unless both reserved fields can hold a whole 64-bit stamp.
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

bool ListStartBehindHeader(std::uint64_t StartStamp, const TQXLDBHeader& Header) {
  return StartStamp < RecordedListStamp(Header);
}

TQXLPageWrite PageWriteOf(std::uint64_t Stamp, std::uint8_t CRCType) {
  // A nonzero stamp always tells. With stamp 0, QXLCrc32OfPageData tells write 0, and any other
  // check type tells nothing.
  return {Stamp != NoWriteStamp || CRCType == QXLCrc32OfPageData, Stamp};
}

TQXLPageWrite PageWriteOf(const TQXLPage& Page) {
  return PageWriteOf(PageWriteStamp(Page), Page.PageHeader()[offsetof(TQXLDiskPageHeader, CRCType)]);
}

bool OfTwoWrites(const TQXLPageWrite& A, const TQXLPageWrite& B) { return A.Tells && B.Tells && A.Stamp != B.Stamp; }

bool TQXLWriteJudge::Agrees(const TQXLPageWrite& Page) {
  if (!Page.Tells) return true;
  // The first telling page fixes the file's write. With stamps 7, none, 7, 5, the pages agree
  // until the fourth.
  if (!FFileWrite) FFileWrite = Page.Stamp;
  return *FFileWrite == Page.Stamp;
}

}  // namespace qxl
