/*
 * Stores one temporary table's records, append-only, and serves them by number. AddRecord fills a
 * memory cache first: one raw block for narrow records, trimmed vectors for wide ones. Once
 * GrowCache refuses, further records go into a page buffer, and FlushTempPage writes that page to
 * a temporary file right after the records spilled before it. ReadRecord picks the cache or the
 * file by record number, flushing the pending page first so that the file holds every spilled
 * record. Navigate moves a cursor's record number by one, and the number is packed into the page
 * item ID.
 */
#include "engine/storage/temporary/QXLTemporaryRecordManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/streams/QXLStream.h"
#include "engine/storage/memory/QXLMemoryRecordManager.h"

namespace qxl {

// PageNo goes through uint32 so that a negative PageNo does not sign-extend into the high bits.
// Example: PageNo 5 and PageItemNo 2 give 5 + 2·2^32 = 8589934597.
std::int64_t TemporaryRecordNo(const TQXLPageItemID& RecordID) {
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(RecordID.PageNo)) |
         (static_cast<std::int64_t>(RecordID.PageItemNo) << 32);
}

// The inverse of TemporaryRecordNo: 8589934597 splits back into PageNo 5 and PageItemNo 2. Bits
// above 48 are dropped.
TQXLPageItemID TemporaryRecordID(std::int64_t RecordNo) {
  return TQXLPageItemID{static_cast<std::int32_t>(static_cast<std::uint32_t>(RecordNo & 0xFFFFFFFF)),
                        static_cast<std::uint16_t>((RecordNo >> 32) & 0xFFFF)};
}

// Example: 100 MB free and 1000-byte records give 104857600 / 10 / 1000 = 10485 records, unless
// MaxBlockSize allows fewer. Negative free memory gives 0, and a size of 0 counts as 1.
std::int32_t MaxCachedRecordCount(std::int64_t FreeMemory, std::int32_t RecordSize) {
  const std::int64_t size = std::max<std::int32_t>(RecordSize, 1);
  const std::int64_t byMemory = std::max<std::int64_t>(FreeMemory, 0) / 10 / size;
  const std::int64_t byBlock = TQXLMemoryManager::MaxBlockSize / size;
  return static_cast<std::int32_t>(std::min({byMemory, byBlock, std::int64_t{std::numeric_limits<std::int32_t>::max()}}));
}

// Example: 1000 records per page at 100000 bytes each would take 100 MB, above the cap, so the
// page gets 67108864 / 100000 = 671 records. A record wider than the cap still gets a page of one.
std::int32_t SpillPageRecordCount(std::int32_t RecordsPerPage, std::int32_t RecordSize) {
  const std::int64_t byBytes = MaxSpillPageBytes / std::max<std::int32_t>(RecordSize, 1);
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min<std::int64_t>(RecordsPerPage, byBytes)));
}

TQXLTemporaryRecordManager::TQXLTemporaryRecordManager(std::int32_t RecordBufferSize, std::int32_t RecordsPerPage,
                                                       std::int32_t AllocRecordsBy, bool DisableTempFiles,
                                                       std::int64_t FreeMemory)
    : FRecordsPerPage(SpillPageRecordCount(RecordsPerPage, RecordBufferSize)),
      FMaxCachedRecordCount(qxl::MaxCachedRecordCount(FreeMemory, RecordBufferSize)),
      FAllocRecordsBy(AllocRecordsBy),
      FDisableTempFiles(DisableTempFiles) {
  if (RecordBufferSize <= 0) throw EQXLException(10124, "Invalid record size = %d", {RecordBufferSize});
  FRecordBufferSize = RecordBufferSize;
  FWide = RecordBufferSize > WideRecordBytes;
  FWideCacheLimit = std::max<std::int64_t>(FreeMemory, 0) / 10;
}

TQXLTemporaryRecordManager::~TQXLTemporaryRecordManager() = default;

void TQXLTemporaryRecordManager::Empty(std::int32_t) {
  FRecordCount = 0;
  FRepeats = 0;
  FTempPageRecordCount = 0;
  FCache.reset();
  FCachedRecordCount = 0;
  FAllocatedRecordCount = 0;
  FWideCache.clear();
  FWideCacheBytes = 0;
  FTempPageFile.reset();
  std::vector<std::uint8_t>().swap(FTempPage);
}

// Wide records allocate nothing here; they only check the byte limit. Narrow records grow only
// when every allocated slot is used, to the count GrownRecordCapacity gives. That count is capped
// by FMaxCachedRecordCount unless temporary files are off, in which case memory is the only limit.
bool TQXLTemporaryRecordManager::GrowCache() {
  if (FWide) return FDisableTempFiles || FWideCacheBytes < FWideCacheLimit;
  if (FCachedRecordCount < FAllocatedRecordCount) return true;
  if (!FDisableTempFiles && FAllocatedRecordCount >= FMaxCachedRecordCount) return false;
  std::int64_t n = GrownRecordCapacity(FAllocatedRecordCount, FAllocRecordsBy, FRecordBufferSize, FCachedRecordCount);
  if (!FDisableTempFiles) n = std::min<std::int64_t>(n, FMaxCachedRecordCount);
  if (n <= FCachedRecordCount) return false;
  // The block leaves FCache so that ReallocMem can move it. The guard puts whatever pointer cache
  // then holds back into FCache even if ReallocMem raises, and the capacity is updated only after
  // success.
  void* cache = FCache.release();
  {
    TQXLScopeExit TakeBack([this, &cache] { FCache.reset(cache); });
    QXLMemoryManager().ReallocMem(cache, n * FRecordBufferSize);
  }
  FAllocatedRecordCount = static_cast<std::int32_t>(n);
  return true;
}

bool TQXLTemporaryRecordManager::AddRecord(std::int32_t, const std::uint8_t* RecordBuffer, TQXLPageItemID& RecordID) {
  // Once repeats exist, FRecordCount no longer equals the stored count, so the new record's number
  // n would not match its slot.
  if (!RecordBuffer || FRepeats > 0) return false;
  const std::int64_t n = FRecordCount;
  // Spilled records exist only once the cache is full, so the cache holds records 0 .. its count - 1.
  if (FTempPageFile == nullptr && FTempPageRecordCount == 0 && GrowCache()) {
    if (FWide) {
      CacheWideRecord(RecordBuffer);
    } else {
      // Record n sits n × record size bytes into the block, which GrowCache has sized for at least
      // n + 1 records.
      std::memcpy(static_cast<std::uint8_t*>(FCache.get()) + n * FRecordBufferSize, RecordBuffer,
                  static_cast<std::size_t>(FRecordBufferSize));
    }
    ++FCachedRecordCount;
  } else if (FDisableTempFiles) {
    return false;
  } else {
    if (!FTempPageFile)
      FTempPageFile = std::make_unique<TQXLFileStream>(GetTemporaryFileName(), TQXLFileStream::fmCreate, true);
    if (FTempPageRecordCount >= FRecordsPerPage) FlushTempPage();
    // Most temporary tables never spill: the page is made by the first record that does.
    if (FTempPage.empty())
      FTempPage.resize(static_cast<std::size_t>(FRecordsPerPage) * static_cast<std::size_t>(FRecordBufferSize));
    std::memcpy(FTempPage.data() + std::int64_t{FTempPageRecordCount} * FRecordBufferSize, RecordBuffer,
                static_cast<std::size_t>(FRecordBufferSize));
    ++FTempPageRecordCount;
  }
  // The number counts all records, cached or spilled: the third record added gets number 2.
  RecordID = TemporaryRecordID(n);
  ++FRecordCount;
  ++FTableState;
  return true;
}

std::size_t TQXLTemporaryRecordManager::WideUsedBytes(const std::uint8_t* RecordBuffer) const {
  // The callback's answer is capped at the record width, so the copy can never read past the
  // buffer.
  if (FRecordUsedBytes) return std::min(FRecordUsedBytes(RecordBuffer), static_cast<std::size_t>(FRecordBufferSize));
  return UsedBytes(RecordBuffer, static_cast<std::size_t>(FRecordBufferSize));
}

void TQXLTemporaryRecordManager::CacheWideRecord(const std::uint8_t* RecordBuffer) {
  const std::size_t Used = WideUsedBytes(RecordBuffer);
  FWideCache.emplace_back(RecordBuffer, RecordBuffer + Used);
  FWideCacheBytes += static_cast<std::int64_t>(Used);
}

bool TQXLTemporaryRecordManager::RepeatLastRecord(std::int64_t Times) {
  // Repeats count toward FRecordCount but are never stored, so ReadRecord serves numbers past the
  // stored ones from the last stored record.
  if (FRecordCount == 0 || Times < 0) return false;
  FRepeats += Times;
  FRecordCount += Times;
  ++FTableState;
  return true;
}

void TQXLTemporaryRecordManager::RemoveLastRecord() {
  if (FRepeats > 0) {
    --FRepeats;
    --FRecordCount;
    ++FTableState;
    return;
  }
  // The last record is always in the page being filled or, before anything
  // spilled, the last one of the cache.
  if (FTempPageRecordCount > 0) {
    --FTempPageRecordCount;
  } else if (FCachedRecordCount > 0 && FCachedRecordCount == FRecordCount) {
    --FCachedRecordCount;
    if (FWide) {
      FWideCacheBytes -= static_cast<std::int64_t>(FWideCache.back().size());
      FWideCache.pop_back();
    }
  } else {
    return;
  }
  --FRecordCount;
  ++FTableState;
}

void TQXLTemporaryRecordManager::FlushTempPage() {
  if (FTempPageRecordCount < 1) return;
  if (FTempPageRecordCount > FRecordsPerPage)
    throw EQXLException(10126, "Invalid record count = %d. Limit is %d", {FTempPageRecordCount, FRecordsPerPage});
  // Spilled records ahead of this page = stored − cached − pending. Example: 10 stored, 4 cached
  // and 2 pending put the page at file record 4, that is byte 4 × record size.
  const std::int64_t position =
      (StoredRecordCount() - FCachedRecordCount - FTempPageRecordCount) * std::int64_t{FRecordBufferSize};
  SetStreamPosition(*FTempPageFile, 10128, position);
  const std::int64_t bytes = std::int64_t{FTempPageRecordCount} * FRecordBufferSize;
  if (FTempPageFile->Write(FTempPage.data(), static_cast<std::int32_t>(bytes)) != bytes)
    throw EQXLException(10125, "Error writing to stream");
  FTempPageRecordCount = 0;
}

void TQXLTemporaryRecordManager::ReadRecord(std::int64_t RecordNo, std::uint8_t* Buffer) {
  if (!Buffer) throw EQXLException(10127, "Error retrieving record");
  // Numbers past the stored records are repeats, so they read the last stored record. Example:
  // with 3 stored and 5 repeats, record 7 reads record 2.
  RecordNo = std::min(RecordNo, StoredRecordCount() - 1);
  if (RecordNo < FCachedRecordCount && FWide) {
    // Only what the record the buffer held used needs clearing after the stored bytes.
    const std::vector<std::uint8_t>& Stored = FWideCache[static_cast<std::size_t>(RecordNo)];
    const std::size_t Held = WideUsedBytes(Buffer);
    std::memcpy(Buffer, Stored.data(), Stored.size());
    if (Held > Stored.size()) std::memset(Buffer + Stored.size(), 0, Held - Stored.size());
    return;
  }
  if (RecordNo < FCachedRecordCount) {
    std::memcpy(Buffer, static_cast<const std::uint8_t*>(FCache.get()) + RecordNo * FRecordBufferSize,
                static_cast<std::size_t>(FRecordBufferSize));
    return;
  }
  // The pending page is not in the file yet, so it is written first. Every spilled record then
  // lies at (number − cached) × size.
  FlushTempPage();
  SetStreamPosition(*FTempPageFile, 10129, (RecordNo - FCachedRecordCount) * std::int64_t{FRecordBufferSize});
  ReadBufferFromStream(Buffer, FRecordBufferSize, *FTempPageFile, 10130);
}

bool TQXLTemporaryRecordManager::UpdateRecord(std::int32_t, const std::uint8_t*, const TQXLPageItemID&) {
  return false;
}

bool TQXLTemporaryRecordManager::DeleteRecord(std::int32_t, TQXLPageItemID&) { return false; }

TQXLGetRecordResult TQXLTemporaryRecordManager::Navigate(TQXLNavigationInfo& Nav, std::int64_t& n) const {
  const TQXLGetRecordMode mode = Nav.GetRecordMode;
  if (Nav.FirstPosition) {
    // A cursor before the first record can only step forward; asking for the prior record reports
    // BOF, and any other mode is an error.
    if (mode != grmNext) return mode == grmPrior ? grrBOF : grrError;
    n = 0;
    Nav.FirstPosition = false;
    return grrOK;
  }
  if (Nav.LastPosition) {
    if (mode != grmPrior) return mode == grmNext ? grrEOF : grrError;
    n = FRecordCount - 1;
    Nav.LastPosition = false;
    return grrOK;
  }
  switch (mode) {
    case grmCurrent:
      return n >= 0 && n < FRecordCount ? grrOK : grrError;
    case grmNext:
      if (n >= FRecordCount - 1) return grrEOF;
      ++n;
      return grrOK;
    case grmPrior:
      if (n <= 0) return grrBOF;
      // A position left past the end steps back to the last record. Example: n = 9 with 5 records
      // gives 4.
      n = std::min(n, FRecordCount) - 1;
      return grrOK;
  }
  return grrError;
}

void TQXLTemporaryRecordManager::GetRecordBuffer(std::int32_t, TQXLNavigationInfo& NavigationInfo) {
  // An empty table reports EOF in every mode, before Navigate could set a last position of −1.
  if (FRecordCount == 0) {
    NavigationInfo.GetRecordResult = grrEOF;
    return;
  }
  std::int64_t n = TemporaryRecordNo(NavigationInfo.RecordID);
  const TQXLGetRecordResult r = Navigate(NavigationInfo, n);
  NavigationInfo.RecordID = TemporaryRecordID(n);
  NavigationInfo.GetRecordResult = r;
  if (r == grrOK) ReadRecord(n, NavigationInfo.RecordBuffer);
}

std::int32_t TQXLTemporaryRecordManager::CompareRecordID(const TQXLPageItemID& RecordID1,
                                                         const TQXLPageItemID& RecordID2) {
  const std::int64_t a = TemporaryRecordNo(RecordID1);
  const std::int64_t b = TemporaryRecordNo(RecordID2);
  return a > b ? 1 : (a < b ? -1 : 0);
}

std::int64_t TQXLTemporaryRecordManager::GetApproximateRecNo(std::int32_t, const TQXLPageItemID& RecordID) {
  const std::int64_t n = TemporaryRecordNo(RecordID);
  // The result is 1-based and counts repeats: record 0 gives 1. A number at or past the count
  // gives −1.
  return n < FRecordCount ? n + 1 : -1;
}

}  // namespace qxl
