#pragma once
// Finds an operator's columns by name without scanning its links: the links
// are indexed in order, up to the number asked about, by their upper-cased
// FieldName. A link is indexed once its name is final (links below the
// number asked about are). Thread rule: the operator's, one statement's thread.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/operators/QXLAONames.h"

namespace qxl {

class TQXLLinkNameIndex {
public:
  explicit TQXLLinkNameIndex(const TQXLAO& AO) : FAO(AO) {}

  // Whether a visible column below Before is named Name.
  bool VisibleNameTaken(const std::string& Name, std::int32_t Before) {
    IndexUpTo(Before);
    ++FLookups;
    const auto Found = FNumbers.find(NameKey(Name));
    if (Found == FNumbers.end()) return false;
    for (const std::int32_t No : Found->second)
      if (No < Before && !FAO.FieldLink(No).IsHidden) return true;
    return false;
  }

  std::uint64_t Lookups() const { return FLookups; }

private:
  void IndexUpTo(std::int32_t Count) {
    for (; FIndexed < Count; ++FIndexed) FNumbers[NameKey(FAO.FieldLink(FIndexed).FieldName)].push_back(FIndexed);
  }

  const TQXLAO& FAO;
  std::unordered_map<std::string, std::vector<std::int32_t>> FNumbers;
  std::int32_t FIndexed = 0;
  std::uint64_t FLookups = 0;
};

}  // namespace qxl
