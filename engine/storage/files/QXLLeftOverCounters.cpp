#include "engine/storage/files/QXLLeftOverCounters.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "engine/core/QXLException.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

namespace qxl {

std::optional<TQXLStoredCounters> ReadStoredCounters(TQXLDiskPageManager& PageManager, std::int32_t PageNo) {
  std::vector<std::uint8_t> Bytes;
  try {
    TQXLInternalDBTransactedAccessFile File(PageManager, ptTableMostUpdated);
    File.OpenFile(PageNo);
    Bytes = File.ReadContent(QXLSystemSessionID, true);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
  std::int32_t Count = -1;
  if (Bytes.size() < sizeof Count) return std::nullopt;
  std::memcpy(&Count, Bytes.data(), sizeof Count);
  if (Count < 0 || Count > 0xFFFF) return std::nullopt;
  const std::size_t Counted = 4 + 8 * static_cast<std::size_t>(Count) + 8;
  if (Bytes.size() != Counted && Bytes.size() != Counted + 4) return std::nullopt;
  TQXLStoredCounters Counters;
  Counters.Autoinc.resize(static_cast<std::size_t>(Count));
  if (Count > 0) std::memcpy(Counters.Autoinc.data(), Bytes.data() + 4, 8 * static_cast<std::size_t>(Count));
  std::memcpy(&Counters.RecordCount, Bytes.data() + Counted - 4, sizeof Counters.RecordCount);
  return Counters;
}

bool HasShapeOf(const TQXLStoredCounters& Counters, const std::vector<bool>& Autoinc) {
  if (Counters.Autoinc.size() != Autoinc.size()) return false;
  for (std::size_t i = 0; i < Autoinc.size(); ++i)
    if (!Autoinc[i] && Counters.Autoinc[i] != 0) return false;
  return true;
}

std::vector<TQXLStoredCounters> LeftOverCounters(TQXLDiskPageManager& PageManager,
                                                 const std::vector<TQXLTableListItem>& Taken) {
  TQXLStoredHeaders Headers(PageManager);
  Headers.ReadAll();
  std::set<std::int32_t> Starts = FileStartPages(Headers, ptTableMostUpdated);
  // By value: the item's fields are packed.
  for (const TQXLTableListItem& Item : Taken) Starts.erase(std::int32_t{Item.MostUpdatedFilePageNo});
  std::vector<TQXLStoredCounters> LeftOver;
  for (const std::int32_t PageNo : Starts)
    if (std::optional<TQXLStoredCounters> Counters = ReadStoredCounters(PageManager, PageNo))
      LeftOver.push_back(std::move(*Counters));
  return LeftOver;
}

std::vector<std::optional<std::int64_t>> LargestLeftOver(const std::vector<TQXLStoredCounters>& LeftOver,
                                                         const std::vector<bool>& Autoinc) {
  std::vector<std::optional<std::int64_t>> Largest(Autoinc.size());
  for (const TQXLStoredCounters& Counters : LeftOver) {
    if (!HasShapeOf(Counters, Autoinc)) continue;
    for (std::size_t i = 0; i < Autoinc.size(); ++i)
      if (Autoinc[i]) Largest[i] = std::max(Largest[i].value_or(Counters.Autoinc[i]), Counters.Autoinc[i]);
  }
  return Largest;
}

}  // namespace qxl
