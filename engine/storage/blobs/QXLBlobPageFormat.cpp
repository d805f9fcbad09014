/*
 * Checks BLOB page numbers against the file and page kinds against the BLOB type, raising the
 * damaged-BLOB and wrong-page-type errors. FetchBlobPage hands out a page that the caller must put
 * back. CheckBlobReference only looks at a page through a hold that puts it back, so that it can
 * tell a misread reference from a damaged page.
 */
#include "engine/storage/blobs/QXLBlobPageFormat.h"

#include <new>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "engine/storage/pager/QXLPageManager.h"

namespace qxl {

void RaiseDamagedBlob(std::int32_t PageNo, const char* What) {
  throw EQXLException(QXLDamagedBlobCode, "Invalid BLOB data. PageNo=%d, %s", {PageNo, What});
}

TQXLPage* FetchBlobPage(TQXLPageManager& PageManager, std::int32_t SessionID, std::int32_t PageNo) {
  // Page 0 and negative numbers are refused, along with any number IsBelowPageCount rejects.
  if (PageNo <= 0 || !PageManager.IsBelowPageCount(PageNo)) RaiseDamagedBlob(PageNo, "page outside the file");
  TQXLPage* Page = PageManager.GetPage(SessionID, PageNo, ptTableBlob, true);
  const std::uint16_t Type = Page->HeaderPageType();
  // A page found in the cache is handed out without a type check.
  if (Type != ptTableBlob && !PageManager.IgnoreCRCErrors()) {
    // The page is put back before raising, so the failed fetch holds no page.
    PageManager.PutPage(Page);
    throw EQXLException(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                        {std::int32_t{ptTableBlob}, Type});
  }
  return Page;
}

void CheckBlobReference(TQXLPageManager& PageManager, std::int32_t SessionID, std::int32_t PageNo) {
  if (PageNo <= 0 || !PageManager.IsBelowPageCount(PageNo))
    throw EQXLBlobReferenceMisread(QXLDamagedBlobCode, "Invalid BLOB data. PageNo=%d, %s",
                                   {PageNo, "page outside the file"});
  // A store without page headers has no kinds to tell.
  if (PageManager.PageHeaderSize() == 0) return;
  std::uint16_t Type = ptUnknown;
  try {
    // Asked for with ptAny so that a page of any kind is read; the hold puts it back when the
    // block ends, before its type is judged.
    TQXLPageHold Page(PageManager, PageManager.GetPage(SessionID, PageNo, ptAny, true));
    Type = Page->HeaderPageType();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return;  // the read's own failure says the page's damage
  }
  if (Type > ptEmpty && Type <= ptLastKnown && Type != ptTableBlob)
    throw EQXLBlobReferenceMisread(20153,
                                   "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                                   {std::int32_t{ptTableBlob}, Type});
}

void RaiseOtherTablesBlobPage(std::int32_t PageNo) {
  throw EQXLBlobReferenceMisread(QXLDamagedBlobCode, "Invalid BLOB data. PageNo=%d, %s",
                                 {PageNo, "page of another table"});
}

}  // namespace qxl
