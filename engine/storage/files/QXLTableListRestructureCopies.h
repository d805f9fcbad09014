#pragma once
// The step of the table list's salvage that tells a restructure's copy from
// the table it copies. A restructure fills its copy of T under a name of its
// own and only then gives it T's name, so a copy's definition keeps the
// restructure's name whether the restructure ended or a kill cut it short.
// Where the repair gives back from their definitions both such a copy and
// another table that holds a row of the same key, with the same values in
// the fields both keep, for every row the copy holds (T's earlier self,
// under whatever name), either may be T: the copy, whole, if the
// restructure ended before its old table was dropped, or the other, if the
// kill cut the copy short. Neither takes T unsaid: a line says which may be
// an unfinished copy and which holds more rows. Both keep every row.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

// A table the repair gave back from its definition, under Name (UTF-8).
struct TQXLGivenBackTable {
  std::int32_t MetadataPageNo = -1;
  std::string Name;
  // Its definition was made under a restructure's name.
  bool MadeByRestructure = false;
};

// A line for each copy and table that may stand for the same table.
TQXLRepairTexts RestructureCopyLines(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                              const std::vector<TQXLGivenBackTable>& Tables);

}  // namespace qxl
