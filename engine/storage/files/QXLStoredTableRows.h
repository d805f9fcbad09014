#pragma once
// The rows a table's record pages hold, read by its stored definition alone
// (no table managers, no locks): each row as its record page stores it, the
// null bitmap and then its fields at the offsets the definition gives. The
// repair reads them only to tell whether two tables it gives back from their
// definitions hold the same rows, so only the pages the table's record page
// index lists are read, each of them a record page in use of that table.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/files/QXLStoredTableDefinition.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

using TQXLStoredRow = std::vector<std::uint8_t>;

// The rows, in the order of the pages the index lists; none where the
// definition has no record layout, the index cannot be read, or a page it
// lists is not a record page in use or cannot be read.
std::optional<std::vector<TQXLStoredRow>> ReadStoredRows(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                                         const TQXLStoredTableDefinition& Definition);

// The rows record page PageNo holds, its records RecordSize bytes each; none
// where it cannot be read as a record page.
std::optional<std::int64_t> RowsOnRecordPage(TQXLDiskPageManager& PageManager, std::int32_t PageNo,
                                             std::int32_t RecordSize);

// Whether record page PageNo reads as records of RecordSize bytes, each
// FieldCount fields after a null bitmap: no slot past the page's last is
// marked used, and every record used has the null bits past its last field
// set, as a record is made with every field null. None
// where the page cannot be read as a record page.
std::optional<bool> RecordPageFits(TQXLDiskPageManager& PageManager, std::int32_t PageNo, std::int32_t RecordSize,
                                   std::int32_t FieldCount);

}  // namespace qxl
