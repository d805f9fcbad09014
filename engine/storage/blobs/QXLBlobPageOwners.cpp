/*
 * Keeps the distinct table IDs whose BLOB page index lists each BLOB page, and tells whether a
 * listed page lacks a given table.
 */
#include "engine/storage/blobs/QXLBlobPageOwners.h"

#include <algorithm>

namespace qxl {

void TQXLBlobPageOwners::Add(std::int32_t PageNo, std::int32_t TableID) {
  std::vector<std::int32_t>& Owners = FOwners[PageNo];
  if (std::find(Owners.begin(), Owners.end(), TableID) == Owners.end()) Owners.push_back(TableID);
}

bool TQXLBlobPageOwners::ListedForAnotherTable(std::int32_t PageNo, std::int32_t TableID) const {
  const auto Found = FOwners.find(PageNo);
  // A page that no index lists counts as no other table's page.
  if (Found == FOwners.end()) return false;
  const std::vector<std::int32_t>& Owners = Found->second;
  return std::find(Owners.begin(), Owners.end(), TableID) == Owners.end();
}

}  // namespace qxl
