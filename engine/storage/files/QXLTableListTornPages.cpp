/*
 * Records which of the list's page indices fail their write check, then answers whether a byte
 * range of the list touches one of them.
 */
#include "engine/storage/files/QXLTableListTornPages.h"

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListPages.h"
#include "platform/Format.h"

namespace qxl {

TQXLTornListPages::TQXLTornListPages(const TQXLListPages& List, TQXLStoredHeaders& Headers)
    : FDataSize(List.DataSize()) {
  for (const auto& [Index, Page] : List.Pages())
    if (Headers.WriteCheck(Page.PageNo) == TQXLPageWriteCheck::NotWrittenWhole) FIndices.insert(Index);
}

bool TQXLTornListPages::Holds(std::int64_t At, std::int32_t Count) const {
  if (FIndices.empty() || Count <= 0 || FDataSize <= 0) return false;
  // Byte offsets map to page indices by FDataSize: with 4000, bytes [7990, 8010) span indices 1 to
  // 2, so the first torn index at or above 1 must be at most 2.
  const auto First = static_cast<std::int32_t>(At / FDataSize);
  const auto Last = static_cast<std::int32_t>((At + Count - 1) / FDataSize);
  const auto Torn = FIndices.lower_bound(First);
  return Torn != FIndices.end() && *Torn <= Last;
}

TQXLRepairText TQXLTornListPages::Line(const std::string& Name) {
  return TQXLRepairText(RepairLine("EntryOnTornPage"), Name, Name);
}

}  // namespace qxl
