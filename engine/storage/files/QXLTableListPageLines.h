#pragma once
// The repair log's lines that the table list's pages alone give, as the
// salvage placed them, whatever entries they hold: where the pages may be of
// two versions of the list (a page linking elsewhere than to the page placed
// after it, or to a page a later save released, or telling another save than
// the list's, as the list's read judges it), and where entries could not be
// read at all (pages the list's size asks for that were not found, or whose
// data could not be read).
//
// Thread rule: none of their own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"

namespace qxl {

class TQXLListPages;
class TQXLStoredHeaders;
struct TQXLDBHeader;

// Said before the entries: the seams between versions, the pages of another
// save than the list's, and a start page of an earlier save than the one the
// file's header records.
TQXLRepairTexts ListVersionLines(const TQXLListPages& List, const TQXLDBHeader& Header);

// Said after the entries: the pages whose entries were not read. A page
// whose header cannot be read either is left to the account of the file's
// tables, which names it.
TQXLRepairTexts UnreadListPageLines(const TQXLListPages& List, TQXLStoredHeaders& Headers);

}  // namespace qxl
