/*
 * Reads page headers from the database file itself instead of through the page cache, and caches
 * each parsed header by page number so a page is read at most once. ReadAll reads runs of 64 pages
 * in one buffer read each, and falls back to Header page by page where a run fails. A failure with
 * the page read error code becomes an Unreadable entry with its message kept; any other exception
 * goes to the caller. WriteCheck and FileStartPages build on the cached headers.
 */
#include "engine/storage/files/QXLStoredPageHeaders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLPageCheckValue.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"

namespace qxl {

namespace {

constexpr std::int32_t PageReadErrorCode = TQXLDiskPageManager::PageReadErrorCode;
// Pages whose headers one read of the file brings.
constexpr std::int32_t HeaderRun = 64;

}  // namespace

// When pages are missing, a total of 100 with 10 missing gives a cut end of 90, so pages from 90
// up to the page count are past the cut end.
TQXLStoredHeaders::TQXLStoredHeaders(TQXLDiskPageManager& PageManager)
    : LPageManager(PageManager),
      FPageCount(PageManager.GetPageCount()),
      FCutEnd(PageManager.MissingPageCount() > 0
                  ? PageManager.DBHeader().TotalPageCount - PageManager.MissingPageCount()
                  : FPageCount) {}

TQXLStoredPageHeader TQXLStoredHeaders::Parse(const std::uint8_t* Page) const {
  TQXLStoredPageHeader Header;
  Header.InFile = true;
  std::memcpy(&Header.State, Page + offsetof(TQXLDiskPageHeader, State), sizeof Header.State);
  std::memcpy(&Header.PageType, Page + offsetof(TQXLDiskPageHeader, PageType), sizeof Header.PageType);
  std::memcpy(&Header.NextPageNo, Page + offsetof(TQXLDiskPageHeader, NextPageNo), sizeof Header.NextPageNo);
  Header.CRCType = Page[offsetof(TQXLDiskPageHeader, CRCType)];
  Header.CipherType = Page[offsetof(TQXLDiskPageHeader, Cipherype)];
  std::memcpy(&Header.ObjectID, Page + offsetof(TQXLDiskPageHeader, ObjectID), sizeof Header.ObjectID);
  Header.WriteStamp = StoredWriteStamp(Page);
  return Header;
}

bool TQXLStoredHeaders::IsSystemPage(std::int32_t PageNo) const {
  const TQXLDatabaseFreeSpaceManager* Space = LPageManager.FreeSpaceManager();
  return Space && Space->IsSystemPage(PageNo);
}

// Entries are never removed, and an unordered_map keeps references to its elements across
// insertions, so the returned reference stays usable while other headers are added.
const TQXLStoredPageHeader& TQXLStoredHeaders::Header(std::int32_t PageNo) {
  const auto Known = FHeaders.find(PageNo);
  if (Known != FHeaders.end()) return Known->second;
  TQXLStoredPageHeader Header;
  // A page outside the file, or one the free space manager calls a system page, is cached as the
  // default header, which is not InFile, and is never read.
  if (PageNo >= 0 && PageNo < FPageCount && !IsSystemPage(PageNo)) {
    // From the second byte on: the first may be another process's file lock.
    std::uint8_t Bytes[QXLDiskPageHeaderSize] = {};
    try {
      LPageManager.ReadPageRegion(Bytes + 1, PageNo, 1, QXLDiskPageHeaderSize - 1);
      Header = Parse(Bytes);
    } catch (const EQXLException& E) {
      if (E.NativeError != PageReadErrorCode) throw;
      // An Unreadable page still counts as InFile, which tells it apart from a page outside the
      // file, and IsInUse rejects it.
      Header.InFile = Header.Unreadable = true;
      FReadErrors[PageNo] = E.Message;
    }
  }
  return FHeaders.emplace(PageNo, Header).first->second;
}

void TQXLStoredHeaders::ReadAll() {
  if (FAllRead) return;
  // The flag is set before reading, so a later call does nothing even where this one threw
  // partway.
  FAllRead = true;
  const std::int32_t PageSize = LPageManager.PageSize();
  std::vector<std::uint8_t> Run;
  for (std::int32_t First = 0; First < FPageCount; First += HeaderRun) {
    // With 150 pages the runs are 0 to 63, 64 to 127 and 128 to 149, the last of 22 pages.
    const std::int32_t Count = std::min(HeaderRun, FPageCount - First);
    // A read past the file's end leaves zeros: pages of no kind.
    Run.assign(static_cast<std::size_t>(Count) * static_cast<std::size_t>(PageSize), 0);
    try {
      LPageManager.DatabaseFile().ReadBuffer(Run.data(), static_cast<std::int64_t>(Run.size()),
                                             LPageManager.GetPageOffset(First), PageReadErrorCode);
    } catch (const EQXLException& E) {
      if (E.NativeError != PageReadErrorCode) throw;
      // One page of the run may be unreadable: each is read on its own.
      for (std::int32_t i = 0; i < Count; ++i) Header(First + i);
      continue;
    }
    for (std::int32_t i = 0; i < Count; ++i) {
      const std::int32_t PageNo = First + i;
      // A page that Header already read keeps that entry.
      if (FHeaders.count(PageNo)) continue;
      TQXLStoredPageHeader Header;
      if (!IsSystemPage(PageNo))
        Header = Parse(Run.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(PageSize));
      FHeaders.emplace(PageNo, Header);
    }
  }
}

bool TQXLStoredHeaders::IsInUse(std::int32_t PageNo, std::uint16_t PageType) {
  const TQXLStoredPageHeader& H = Header(PageNo);
  return H.InFile && !H.Unreadable && H.PageType == PageType && H.State != QXLRemovedPageState;
}

std::string TQXLStoredHeaders::ReadError(std::int32_t PageNo) const {
  const auto Error = FReadErrors.find(PageNo);
  return Error == FReadErrors.end() ? std::string() : Error->second;
}

TQXLPageWriteCheck TQXLStoredHeaders::WriteCheck(std::int32_t PageNo) {
  const auto Known = FWriteChecks.find(PageNo);
  if (Known != FWriteChecks.end()) return Known->second;
  const TQXLStoredPageHeader& H = Header(PageNo);
  TQXLPageWriteCheck Check = TQXLPageWriteCheck::NoCheckValue;
  // Only a page whose header names the CRC32 of its data is read whole. Any other page, and any
  // page whose read fails, stays NoCheckValue, and the verdict is cached either way.
  if (H.InFile && !H.Unreadable && H.CRCType == QXLCrc32OfPageData) {
    const auto PageSize = static_cast<std::size_t>(LPageManager.PageSize());
    // From the second byte on, as a header is read; the first is not checked.
    std::vector<std::uint8_t> Page(PageSize, 0);
    try {
      LPageManager.ReadPageRegion(Page.data() + 1, PageNo, 1, static_cast<std::uint16_t>(PageSize - 1));
      Check = LPageManager.StoredPageFailsCheckValue(PageNo, Page.data()) ? TQXLPageWriteCheck::NotWrittenWhole
                                                         : TQXLPageWriteCheck::WrittenWhole;
    } catch (const EQXLException& E) {
      if (E.NativeError != PageReadErrorCode) throw;
    }
  }
  return FWriteChecks.emplace(PageNo, Check).first->second;
}

std::set<std::int32_t> FileStartPages(TQXLStoredHeaders& Headers, std::uint16_t PageType) {
  std::set<std::int32_t> Pages, Linked;
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo) {
    if (!Headers.IsInUse(PageNo, PageType)) continue;
    Pages.insert(PageNo);
    const std::int32_t Next = Headers.Header(PageNo).NextPageNo;
    // A page linking to itself ends its chain and marks nothing as linked. A next number that is
    // no page in use of this kind, such as -1, drops out of the difference. For example, 5 linking
    // to 9, 9 to itself and 12 to -1 give starts 5 and 12.
    if (Next != PageNo) Linked.insert(Next);
  }
  std::set<std::int32_t> Starts;
  std::set_difference(Pages.begin(), Pages.end(), Linked.begin(), Linked.end(), std::inserter(Starts, Starts.end()));
  return Starts;
}

}  // namespace qxl
