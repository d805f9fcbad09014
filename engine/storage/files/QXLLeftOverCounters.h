#pragma once
// The counters a table's most-updated file holds, read straight from the
// file for a repair, and those of the most-updated files a repair's salvage
// leaves over (no table it gives back names them). A table given back
// without counters of its own makes them anew from its rows, which forget
// the keys of rows deleted or lost: a left-over file of its shape may be its
// own, so no counter of the table starts below what such a file holds. A
// key skipped costs nothing; a key given twice ties a new row to data that
// another table or a person still names.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;

// A most-updated file's content as the table writes it: one 64-bit counter
// a field after their count, the table state and the record count, and,
// since the definitions carry a version, that version.
struct TQXLStoredCounters {
  std::vector<std::int64_t> Autoinc;
  std::uint32_t RecordCount = 0;
};

// The counters of the most-updated file that starts on PageNo; none where
// the file cannot be read or its content is not of that form.
std::optional<TQXLStoredCounters> ReadStoredCounters(TQXLDiskPageManager& PageManager, std::int32_t PageNo);

// Whether Counters can be those of a table whose fields Autoinc describes
// (one each field: whether it counts up by itself): a counter each field,
// and 0 for each field that does not count.
bool HasShapeOf(const TQXLStoredCounters& Counters, const std::vector<bool>& Autoinc);

// The counters of each most-updated file whose first page is in the file
// and that no item of Taken names; a file that cannot be read is passed by.
std::vector<TQXLStoredCounters> LeftOverCounters(TQXLDiskPageManager& PageManager,
                                                 const std::vector<TQXLTableListItem>& Taken);

// For each field of Autoinc that counts, the largest value a counter of
// LeftOver of that shape holds for it; none for a field that does not count
// or where no counter has the shape.
std::vector<std::optional<std::int64_t>> LargestLeftOver(const std::vector<TQXLStoredCounters>& LeftOver,
                                                         const std::vector<bool>& Autoinc);

}  // namespace qxl
