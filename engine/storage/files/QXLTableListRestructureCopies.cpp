#include "engine/storage/files/QXLTableListRestructureCopies.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "engine/core/QXLRepairText.h"
#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/schema/QXLRestructureNames.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/files/QXLStoredTableRows.h"
#include "platform/Format.h"

namespace qxl {

namespace {

struct TReadTable {
  TQXLStoredTableDefinition Definition;
  std::vector<TQXLStoredRow> Rows;
};

std::optional<TReadTable> ReadTable(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                    std::int32_t MetadataPageNo) {
  std::optional<TQXLStoredTableDefinition> Definition = ReadStoredTableDefinition(PageManager, MetadataPageNo);
  if (!Definition) return std::nullopt;
  std::optional<std::vector<TQXLStoredRow>> Rows = ReadStoredRows(PageManager, Headers, *Definition);
  if (!Rows) return std::nullopt;
  return TReadTable{std::move(*Definition), std::move(*Rows)};
}

// A BLOB field stores where its value lies, which a copy moves.
bool ComparesByValue(TQXLBaseFieldType Type) {
  return Type != bftBlob && Type != bftClob && Type != bftWideClob && Type != bftBFile;
}

// The field of Definition named Name, with its number; none without one.
std::optional<std::pair<std::int32_t, TQXLStoredField>> FieldNamed(const TQXLStoredTableDefinition& Definition,
                                                                   const std::string& Name) {
  for (std::size_t i = 0; i < Definition.Fields.size(); ++i)
    if (Definition.Fields[i].Name == Name) return std::make_pair(static_cast<std::int32_t>(i), Definition.Fields[i]);
  return std::nullopt;
}

// A field both tables keep alike (same type and size, not a BLOB), as its
// number and layout in either.
using TFieldPair = std::pair<std::pair<std::int32_t, TQXLStoredField>, std::pair<std::int32_t, TQXLStoredField>>;

// The fields Names in both tables; none where one of them is not kept alike.
std::vector<TFieldPair> SharedFields(const TQXLStoredTableDefinition& A, const std::vector<std::string>& Names,
                                     const TQXLStoredTableDefinition& B) {
  std::vector<TFieldPair> Shared;
  for (const std::string& Name : Names) {
    const auto InA = FieldNamed(A, Name), InB = FieldNamed(B, Name);
    if (!InA || !InB || InA->second.Type != InB->second.Type || InA->second.Size != InB->second.Size ||
        !ComparesByValue(InA->second.Type))
      return {};
    Shared.emplace_back(*InA, *InB);
  }
  return Shared;
}

// The bytes of Row in Fields, as the second table of each pair lays them out
// where Second, else as the first: the null bit and the stored value of each.
std::string StoredValues(const TQXLStoredRow& Row, const std::vector<TFieldPair>& Fields, bool Second) {
  std::string Bytes;
  for (const TFieldPair& Pair : Fields) {
    const auto& [Number, Field] = Second ? Pair.second : Pair.first;
    Bytes += GetBitInBuffer(Number, Row.data()) ? '1' : '0';
    if (static_cast<std::size_t>(Field.Offset) + static_cast<std::size_t>(Field.Size) <= Row.size())
      Bytes.append(reinterpret_cast<const char*>(Row.data() + Field.Offset), static_cast<std::size_t>(Field.Size));
  }
  return Bytes;
}

std::set<std::string> FieldNamesOf(const TQXLStoredTableDefinition& Definition) {
  std::set<std::string> Names;
  for (const TQXLStoredField& Field : Definition.Fields) Names.insert(Field.Name);
  return Names;
}

// Whether every row of Copy is a row of Other: a row of the same key with
// the same values in every field both keep alike. A copy without rows is
// one where the fields of one table are all among the other's (a
// restructure adds, drops or changes fields, and keeps the rest).
bool RowsOfCopyInOther(const TReadTable& Copy, const TReadTable& Other) {
  const std::vector<std::string>& Key = Copy.Definition.Key;
  if (Key.empty() || Key != Other.Definition.Key) return false;
  const std::vector<TFieldPair> KeyFields = SharedFields(Copy.Definition, Key, Other.Definition);
  if (KeyFields.size() != Key.size()) return false;
  if (Copy.Rows.empty()) {
    const std::set<std::string> A = FieldNamesOf(Copy.Definition), B = FieldNamesOf(Other.Definition);
    return std::includes(A.begin(), A.end(), B.begin(), B.end()) ||
           std::includes(B.begin(), B.end(), A.begin(), A.end());
  }
  std::vector<std::string> Kept;
  for (const TQXLStoredField& Field : Copy.Definition.Fields)
    if (!SharedFields(Copy.Definition, {Field.Name}, Other.Definition).empty()) Kept.push_back(Field.Name);
  const std::vector<TFieldPair> Values = SharedFields(Copy.Definition, Kept, Other.Definition);
  std::map<std::string, std::string> OtherRows;
  for (const TQXLStoredRow& Row : Other.Rows)
    OtherRows[StoredValues(Row, KeyFields, true)] = StoredValues(Row, Values, true);
  return std::all_of(Copy.Rows.begin(), Copy.Rows.end(), [&](const TQXLStoredRow& Row) {
    const auto Found = OtherRows.find(StoredValues(Row, KeyFields, false));
    return Found != OtherRows.end() && Found->second == StoredValues(Row, Values, false);
  });
}

std::string MoreRows(const std::string& Copy, std::size_t CopyRows, const std::string& Other, std::size_t OtherRows) {
  if (CopyRows == OtherRows) return platform::Format("both hold %d rows", static_cast<std::int64_t>(CopyRows));
  const bool CopyMore = CopyRows > OtherRows;
  return platform::Format("'%s' holds more rows (%d against %d)", CopyMore ? Copy : Other,
                          static_cast<std::int64_t>(std::max(CopyRows, OtherRows)),
                          static_cast<std::int64_t>(std::min(CopyRows, OtherRows)));
}

}  // namespace

TQXLRepairTexts RestructureCopyLines(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                              const std::vector<TQXLGivenBackTable>& Tables) {
  TQXLRepairTexts Lines;
  if (std::none_of(Tables.begin(), Tables.end(), [](const TQXLGivenBackTable& T) { return T.MadeByRestructure; }))
    return Lines;
  // Each table is read once, and only where a copy is given back.
  std::map<std::int32_t, std::optional<TReadTable>> Cache;
  const auto ReadOf = [&](const TQXLGivenBackTable& Table) -> const std::optional<TReadTable>& {
    auto Found = Cache.find(Table.MetadataPageNo);
    if (Found == Cache.end())
      Found = Cache.emplace(Table.MetadataPageNo, ReadTable(PageManager, Headers, Table.MetadataPageNo)).first;
    return Found->second;
  };
  for (const TQXLGivenBackTable& Copy : Tables) {
    if (!Copy.MadeByRestructure || !ReadOf(Copy)) continue;
    for (const TQXLGivenBackTable& Other : Tables) {
      if (Other.MadeByRestructure || !ReadOf(Other) || !RowsOfCopyInOther(*ReadOf(Copy), *ReadOf(Other))) continue;
      const TReadTable& C = *ReadOf(Copy);
      const std::string Of = TableOfRestructureName(C.Definition.TableName);
      Lines.push_back(TQXLRepairText(RepairLine("RestructureCopyGivenBack"), Copy.Name, Of, Other.Name, Of,
                                       MoreRows(Copy.Name, C.Rows.size(), Other.Name, ReadOf(Other)->Rows.size())));
    }
  }
  return Lines;
}

}  // namespace qxl
