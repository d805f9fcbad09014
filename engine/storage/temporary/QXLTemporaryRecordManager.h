#pragma once
// The records of one table of the temporary database: append-only, numbered
// in the order they were added. The first records stay in a memory cache
// sized from a tenth of the free memory; later ones go, a page of records at
// a time, to a temporary file that is deleted when the manager lets go of it.
// With temporary files disabled everything stays in the cache. A record's
// identity is its 48-bit number: low 32 bits in PageNo, the next 16 in
// PageItemNo. Thread rule: no lock of its own; callers hold the table lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/streams/QXLFileStream.h"
#include "engine/core/containers/QXLOwnedBlock.h"
#include "engine/core/abstract/QXLRecordManager.h"
#include "engine/core/abstract/QXLWideText.h"

namespace qxl {

// The 48-bit record number an identity holds, and back (its low 48 bits).
std::int64_t TemporaryRecordNo(const TQXLPageItemID& RecordID);
TQXLPageItemID TemporaryRecordID(std::int64_t RecordNo);

// Records of RecordSize bytes that a cache of a tenth of FreeMemory holds,
// within what a 32-bit count and one engine memory block allow.
std::int32_t MaxCachedRecordCount(std::int64_t FreeMemory, std::int32_t RecordSize);

// Records wider than this are cached one by one, each without its trailing
// zero bytes: a wide column (a CAST to a long VARCHAR) mostly holds far less
// than its width, and a block of such records would ask for gigabytes.
inline constexpr std::int32_t WideRecordBytes = 64 * 1024;
// The bytes of a record image up to its last byte that is not zero. The
// table that knows the record's fields can answer it from the values.
using TQXLRecordUsedBytes = std::function<std::size_t(const std::uint8_t* Record)>;
// Bytes a spill page may take; wide records fill it with fewer records (one
// at least), so that one write stays within 32 bits.
inline constexpr std::int64_t MaxSpillPageBytes = 64 * 1024 * 1024;
// Records of RecordSize bytes a spill page holds: RecordsPerPage within
// MaxSpillPageBytes, at least one.
std::int32_t SpillPageRecordCount(std::int32_t RecordsPerPage, std::int32_t RecordSize);

class TQXLTemporaryRecordManager : public TQXLBaseRecordManager {
public:
  // Raises 10124 for a record size of 0. FreeMemory sizes the cache.
  TQXLTemporaryRecordManager(std::int32_t RecordBufferSize, std::int32_t RecordsPerPage, std::int32_t AllocRecordsBy,
                             bool DisableTempFiles, std::int64_t FreeMemory);
  ~TQXLTemporaryRecordManager() override;
  // How the used bytes of a wide record, stored or about to be overwritten
  // by a read, are found; without it they are found from the record's end.
  void SetRecordUsedBytes(TQXLRecordUsedBytes Used) { FRecordUsedBytes = std::move(Used); }

  void Empty(std::int32_t SessionID) override;
  // False without a buffer, or with temporary files off once the memory
  // share is full; what else stops it (memory, the temporary file) is raised.
  bool AddRecord(std::int32_t SessionID, const std::uint8_t* RecordBuffer, TQXLPageItemID& RecordID) override;
  // Takes back the record the last AddRecord stored (or one repeat of it),
  // for a change that failed after it.
  void RemoveLastRecord();
  // The last record stands for Times more records after it, read as copies
  // of it but stored once, so that a result of identical rows costs one
  // record whatever its length. Once repeated, the table takes no further
  // record (AddRecord gives false). False without a record.
  bool RepeatLastRecord(std::int64_t Times);
  // The records actually kept (RecordCount less the repeats).
  std::int64_t StoredRecordCount() const { return FRecordCount - FRepeats; }
  // Records are never changed or deleted: false.
  bool UpdateRecord(std::int32_t SessionID, const std::uint8_t* RecordBuffer,
                    const TQXLPageItemID& RecordID) override;
  bool DeleteRecord(std::int32_t SessionID, TQXLPageItemID& RecordID) override;
  // A null record buffer raises 10127.
  void GetRecordBuffer(std::int32_t SessionID, TQXLNavigationInfo& NavigationInfo) override;
  std::int32_t CompareRecordID(const TQXLPageItemID& RecordID1, const TQXLPageItemID& RecordID2) override;
  std::int64_t GetApproximateRecNo(std::int32_t SessionID, const TQXLPageItemID& RecordID) override;

  std::int32_t MaxCachedRecordCount() const { return FMaxCachedRecordCount; }
  std::int32_t CachedRecordCount() const { return FCachedRecordCount; }
  // Bytes the cached wide records take (0 for narrow records).
  std::int64_t WideCacheBytes() const { return FWideCacheBytes; }
  // The spill file, or null while every record is in the cache.
  const TQXLFileStream* TempPageFile() const { return FTempPageFile.get(); }

private:
  // Makes room in the cache for one more record; false when it is full.
  bool GrowCache();
  void FlushTempPage();
  // Appends a wide record to the cache without its trailing zero bytes.
  void CacheWideRecord(const std::uint8_t* RecordBuffer);
  std::size_t WideUsedBytes(const std::uint8_t* RecordBuffer) const;
  void ReadRecord(std::int64_t RecordNo, std::uint8_t* Buffer);
  TQXLGetRecordResult Navigate(TQXLNavigationInfo& NavigationInfo, std::int64_t& RecordNo) const;

  std::int32_t FRecordsPerPage;
  std::int32_t FCachedRecordCount = 0;
  TQXLOwnedBlock FCache;
  std::int32_t FAllocatedRecordCount = 0;
  std::vector<std::uint8_t> FTempPage;
  std::int32_t FTempPageRecordCount = 0;
  std::unique_ptr<TQXLFileStream> FTempPageFile;
  std::int32_t FMaxCachedRecordCount;
  // Wide records (above WideRecordBytes): the cache as trimmed records, and
  // the bytes they take against a tenth of the free memory.
  bool FWide = false;
  std::vector<std::vector<std::uint8_t>> FWideCache;
  std::int64_t FWideCacheBytes = 0;
  std::int64_t FWideCacheLimit = 0;
  TQXLRecordUsedBytes FRecordUsedBytes;
  std::int32_t FAllocRecordsBy;
  bool FDisableTempFiles;
  // Records after the stored ones that read as the last stored record.
  std::int64_t FRepeats = 0;
};

}  // namespace qxl
