/*
 * Finds files of type ptTableMostUpdated that no listed table claims, reads their stored counters,
 * and offers, for each counting field, the largest left-over value that fits the field's range.
 * ReadStoredCounters decodes one file's content, and CounterFieldsOf builds one optional range per
 * field, empty for fields that do not count. HasShapeOf and LargestLeftOver compare stored
 * counters against those ranges. LeftOverCounters produces the input that LargestLeftOver takes.
 */
#include "engine/storage/files/QXLLeftOverCounters.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

namespace qxl {

// Any engine exception while opening or reading the file means it yields no counters; only an
// allocation failure is passed on.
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
  // A count above 0xFFFF is refused as damage before anything is sized from it.
  if (Count < 0 || Count > 0xFFFF) return std::nullopt;
  // Layout: a 4-byte count, 8 bytes per counter, then 8 more bytes, with the record count read
  // from four bytes before the counted end. Example: Count 2 gives 4+16+8 = 28 bytes.
  const std::size_t Counted = 4 + 8 * static_cast<std::size_t>(Count) + 8;
  // Only the counted length or four bytes more is accepted, so Count 2 accepts 28 or 32 bytes; any
  // other length is treated as damage.
  if (Bytes.size() != Counted && Bytes.size() != Counted + 4) return std::nullopt;
  TQXLStoredCounters Counters;
  Counters.Autoinc.resize(static_cast<std::size_t>(Count));
  // With Count 0 the copy is skipped because the vector has no storage.
  if (Count > 0) std::memcpy(Counters.Autoinc.data(), Bytes.data() + 4, 8 * static_cast<std::size_t>(Count));
  std::memcpy(&Counters.RecordCount, Bytes.data() + Counted - 4, sizeof Counters.RecordCount);
  return Counters;
}

// Gives one entry per field, in field order: empty for a field that does not count, otherwise the
// type's range with its maximum lowered to AutoincMaxValue when that is nonzero and smaller; a
// type maximum above 1000 with AutoincMaxValue 1000 gives Max 1000.
TQXLCounterFields CounterFieldsOf(const TQXLFieldDefs& Fields) {
  TQXLCounterFields Counters;
  for (std::int32_t i = 0; i < Fields.Count(); ++i) {
    const TQXLFieldDef& Field = *Fields.GetDef(i);
    if (!IsAutoincFieldType(Field.AdvancedFieldType)) {
      Counters.emplace_back();
      continue;
    }
    TQXLAutoincRange Range = AutoincTypeRange(Field.AdvancedFieldType);
    if (Field.AutoincMaxValue != 0) Range.Max = std::min(Range.Max, Field.AutoincMaxValue);
    Counters.emplace_back(Range);
  }
  return Counters;
}

namespace {

bool Holds(const TQXLAutoincRange& Range, std::int64_t Value) { return Value >= Range.Min && Value <= Range.Max; }

// A counter each field and 0 for each field that does not count: the shape
// before the values of the fields that count are asked.
bool HasLayoutOf(const TQXLStoredCounters& Counters, const TQXLCounterFields& Fields) {
  if (Counters.Autoinc.size() != Fields.size()) return false;
  for (std::size_t i = 0; i < Fields.size(); ++i)
    if (!Fields[i] && Counters.Autoinc[i] != 0) return false;
  return true;
}

}  // namespace

// The layout must match first, and then each counting field's value must lie within its range,
// bounds included.
bool HasShapeOf(const TQXLStoredCounters& Counters, const TQXLCounterFields& Fields) {
  if (!HasLayoutOf(Counters, Fields)) return false;
  for (std::size_t i = 0; i < Fields.size(); ++i)
    if (Fields[i] && !Holds(*Fields[i], Counters.Autoinc[i])) return false;
  return true;
}

std::vector<TQXLStoredCounters> LeftOverCounters(TQXLDiskPageManager& PageManager,
                                                 const std::vector<TQXLTableListItem>& Taken) {
  TQXLStoredHeaders Headers(PageManager);
  Headers.ReadAll();
  // Starts is a set, so each file's start page is considered only once.
  std::set<std::int32_t> Starts = FileStartPages(Headers, ptTableMostUpdated);
  // By value: the item's fields are packed.
  for (const TQXLTableListItem& Item : Taken) Starts.erase(std::int32_t{Item.MostUpdatedFilePageNo});
  std::vector<TQXLStoredCounters> LeftOver;
  // Files that cannot be read or decoded are skipped without error.
  for (const std::int32_t PageNo : Starts)
    if (std::optional<TQXLStoredCounters> Counters = ReadStoredCounters(PageManager, PageNo))
      LeftOver.push_back(std::move(*Counters));
  return LeftOver;
}

TQXLLeftOverOffer LargestLeftOver(const std::vector<TQXLStoredCounters>& LeftOver, const TQXLCounterFields& Fields) {
  TQXLLeftOverOffer Offer;
  // Largest starts empty for every field and gets a value only from counters whose shape fits.
  Offer.Largest.resize(Fields.size());
  for (const TQXLStoredCounters& Counters : LeftOver) {
    // Counters with another layout are ignored entirely: they are neither offered nor reported as
    // unfit.
    if (!HasLayoutOf(Counters, Fields)) continue;
    if (!HasShapeOf(Counters, Fields)) {
      // A layout match with out-of-range values offers nothing; each offending field and its value
      // goes to Unfit instead.
      for (std::size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i] && !Holds(*Fields[i], Counters.Autoinc[i])) Offer.Unfit.push_back({i, Counters.Autoinc[i]});
      continue;
    }
    for (std::size_t i = 0; i < Fields.size(); ++i)
      if (Fields[i])
        Offer.Largest[i] = std::max(Offer.Largest[i].value_or(Counters.Autoinc[i]), Counters.Autoinc[i]);
  }
  return Offer;
}

}  // namespace qxl
