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

#include "engine/core/values/QXLTypes.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLFieldDefs;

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

// A table's fields as its counters see them, in field order: the values
// the counter of a field that counts up by itself can hold (its type's
// range, below its declared maximum where it has one), none for a field
// that does not count.
using TQXLCounterFields = std::vector<std::optional<TQXLAutoincRange>>;
TQXLCounterFields CounterFieldsOf(const TQXLFieldDefs& Fields);

// Whether Counters can be those of a table whose fields are Fields: a
// counter each field, 0 for each field that does not count, and each
// counter one its field can hold. A most-updated file carries neither its
// table's ID nor its fields' types: a counter its field cannot hold is what
// tells that the file is another table's.
bool HasShapeOf(const TQXLStoredCounters& Counters, const TQXLCounterFields& Fields);

// The counters of each most-updated file whose first page is in the file
// and that no item of Taken names; a file that cannot be read is passed by.
std::vector<TQXLStoredCounters> LeftOverCounters(TQXLDiskPageManager& PageManager,
                                                 const std::vector<TQXLTableListItem>& Taken);

// What the files left over offer the counters of a table whose fields are
// Fields: for each field that counts, the largest value a file of its shape
// holds for it (none where no file has the shape), and each value that a
// file of its shape but for that value offers and the field cannot hold.
struct TQXLLeftOverOffer {
  std::vector<std::optional<std::int64_t>> Largest;
  struct TUnfit {
    std::size_t FieldNo;
    std::int64_t Value;
  };
  std::vector<TUnfit> Unfit;
};
TQXLLeftOverOffer LargestLeftOver(const std::vector<TQXLStoredCounters>& LeftOver, const TQXLCounterFields& Fields);

}  // namespace qxl
