#pragma once
// What the manager refuses to store: a grid cell's text or an import line
// that holds characters the database's code page lacks, which would be
// stored as '?'. The words are the user program's, naming the characters.
// Thread rule: none (pure).
#include <cstdint>
#include <string>
#include <vector>

#include "manager/ImportText.h"

namespace manager {

// The person's words for a grid column: "The client name" for Client.
std::string StoredFieldWhat(const std::string& FieldName);
// The refusal of Text typed into the column of FieldName; "" when every
// character can be stored.
std::string UnstorableFieldText(const std::string& FieldName, const std::string& Text);

struct TUnstorableLine {
  std::int64_t LineNo;     // 0-based, as the import counts
  std::string Characters;  // as UnstorableCharacters names them
  bool operator==(const TUnstorableLine&) const = default;
};

// The import lines that hold characters the code page lacks.
std::vector<TUnstorableLine> UnstorableLines(const std::vector<TImportLine>& Lines);
// The refusal of an import file with such lines, numbered from 1 as an
// editor shows them; a long list names the first lines and counts the rest.
std::string UnstorableImportText(const std::vector<TUnstorableLine>& Lines);
inline constexpr std::size_t MaxNamedImportLines = 20;

}  // namespace manager
