#pragma once
// Which tables' BLOB page indexes list each shared BLOB page, as a repair
// read them from the indexes that could be read. A BLOB page carries no
// table ID: an index is the only sign of whose page it is. Large BLOBs'
// pages are in no index, and a table whose index could not be read lists
// none, so a page absent here belongs to no table known.
// Thread rule: none; filled once, then only read.
#include <cstdint>
#include <map>
#include <vector>

namespace qxl {

class TQXLBlobPageOwners {
public:
  void Add(std::int32_t PageNo, std::int32_t TableID);
  // Whether an index of another table lists the page and TableID's does not.
  bool ListedForAnotherTable(std::int32_t PageNo, std::int32_t TableID) const;

private:
  std::map<std::int32_t, std::vector<std::int32_t>> FOwners;
};

}  // namespace qxl
