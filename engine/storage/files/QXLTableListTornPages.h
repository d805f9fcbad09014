#pragma once
// The table list's pages, as the salvage placed them, whose check value says
// that their last write was cut short (a power loss left part of the page
// from the write before): an entry on such a page may join the name of one
// version of the list to the files of another, every byte but the name being
// consistent, so the salvage cannot vouch for the table it gives back from
// it. A page that carries no check value (a file written before pages had
// one, a lost header) is not one of them; an encrypted page is checked over
// its plain data.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <set>
#include <string>

#include "engine/core/QXLRepairText.h"

namespace qxl {

class TQXLListPages;
class TQXLStoredHeaders;

class TQXLTornListPages {
public:
  TQXLTornListPages(const TQXLListPages& List, TQXLStoredHeaders& Headers);

  // Whether any of the list's bytes [At, At + Count) lies on such a page.
  bool Holds(std::int64_t At, std::int32_t Count) const;
  // The log's line for a table given back as Name from such a page.
  static TQXLRepairText Line(const std::string& Name);

private:
  std::set<std::int32_t> FIndices;
  std::int32_t FDataSize;
};

}  // namespace qxl
