/*
 * Computes a CRC32 over a page's bytes after its disk header and checks it against the header;
 * only table-list pages are marked to carry one.
 */
#include "engine/storage/pager/QXLPageCheckValue.h"

#include <cstring>

#include "engine/coding/Crc32.h"
#include "engine/storage/pager/QXLDiskFormat.h"

namespace qxl {

bool CarriesPageCheckValue(std::uint16_t PageType) { return PageType == ptTableList; }

std::uint32_t PageDataCheckValue(const std::uint8_t* Page, std::size_t PageSize) {
  return UpdateCrc32(0, Page + QXLDiskPageHeaderSize, static_cast<std::uint32_t>(PageSize - QXLDiskPageHeaderSize));
}

bool FailsPageCheckValue(const std::uint8_t* Page, std::size_t PageSize) {
  TQXLDiskPageHeader Header;
  // Copied out rather than cast, so the page bytes need no alignment for the header type.
  std::memcpy(&Header, Page, sizeof Header);
  // A page whose header claims no data CRC never fails.
  if (Header.CRCType != QXLCrc32OfPageData) return false;
  return PageDataCheckValue(Page, PageSize) != Header.CRC32;
}

}  // namespace qxl
