#pragma once
// What a table's metadata file says of the table, read without building the
// table's managers: how many fields it has, which of them count up by
// themselves and what their counters can hold, the name its constraints
// keep for their table, and the roots of its record and BLOB page
// indexes. The repair reads it for the tables whose files no
// readable entry of the list names: their definitions name them and say
// which counters can be theirs.
//
// Thread rule: none of its own; used under the database's lock, on a file
// held alone (a repair) or under the tables byte (a rebuild's check).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/values/QXLTypes.h"
#include "engine/storage/files/QXLLeftOverCounters.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

// A field as its table's record pages store it.
struct TQXLStoredField {
  std::string Name;  // upper-cased ASCII letters
  TQXLBaseFieldType Type = bftUnknown;
  std::int32_t Offset = 0;  // in the stored record, after the null bitmap
  std::int32_t Size = 0;
};

struct TQXLStoredTableDefinition {
  // One each field, in field order: the values its counter can hold, none
  // for a field that does not count up by itself.
  TQXLCounterFields Counters;
  // The fields in field order, and the size of a stored record; none (0)
  // where the record's layout cannot be made.
  std::vector<TQXLStoredField> Fields;
  std::int32_t RecordSize = 0;
  // The primary index's fields, upper-cased; none without one.
  std::vector<std::string> Key;
  // UTF-8; empty where no constraint names its table, or two name others.
  std::string TableName;
  std::int32_t RecordIndexRoot = -1;
  // -1 for a table without BLOB fields.
  std::int32_t BlobIndexRoot = -1;
};

// The definition in the metadata file that starts on MetadataPageNo; none
// where the file cannot be read or its content does not decode.
std::optional<TQXLStoredTableDefinition> ReadStoredTableDefinition(TQXLDiskPageManager& PageManager,
                                                                   std::int32_t MetadataPageNo);

// The name Definition keeps for its table, in the list's code page, where a
// table can have it; empty otherwise. A restructure makes the new definition
// under a name of its own and then gives the table the table's name, so such
// a definition stands for that table (where the restructure did not end, the
// table of that name given back from elsewhere keeps it).
std::string DefinitionTableName(const TQXLStoredTableDefinition& Definition);

// What the record page index rooted at RootPageNo lists: its rows, and the
// ID the first listed page that is a record page in use carries (none
// without one). None where the index cannot be read.
struct TQXLListedRows {
  std::int64_t Rows = 0;
  std::optional<std::int32_t> Owner;
};
std::optional<TQXLListedRows> ListedRows(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                         std::int32_t RootPageNo);

}  // namespace qxl
