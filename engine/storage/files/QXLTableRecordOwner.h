#pragma once
// The table ID that a table's own pages bear, found from its metadata file
// alone: the metadata roots the table's record page index, whose first
// record page carries the table's ID in its header. That ID is the one thing
// the pages say of whose a table's files are; a list entry whose ID differs
// names another table's files. BLOB and index pages carry no ID, and a table
// without a record has no record page: such a table's pages bear none, and
// cannot disagree with any entry.
//
// Thread rule: none of its own; used under the database's lock, on a file
// held alone (a repair) or under the tables byte (a rebuild's check).
#include <cstdint>
#include <optional>

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

// The ID the record pages of the table whose metadata file starts on
// MetadataPageNo carry; none where it has no record page, or where the
// metadata or the record page index cannot be read (that is the table's own
// damage, met when its rows are read).
std::optional<std::int32_t> TableRecordOwner(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                             std::int32_t MetadataPageNo);

}  // namespace qxl
