#pragma once
// What the manager does to a repaired file before KEMU is used on it again,
// and what its repair box says of it: the lookup rows that stored tasks name
// and the repair left out are put back (so that every task the repair kept
// stays in KEMU's lists, whose inner joins would drop it), and a file that
// no user can log on to any more is said to be one.
// Thread rule: the GUI thread (the database component's).
#include <string>

#include "Common/LostLookups.h"

namespace qxl {
class TQXLDatabase;
}

namespace manager {

// The box's words for what PutBackLostLookups put back, in the number of
// the tasks and rows they name; "" for nothing: which rows, whether the
// repair lost them or the file did not hold them, that the clients,
// categories and priorities among them are offered for new tasks, which
// states come back open and which closing, that the categories are
// private, and that no one logs on as a user put back.
std::string PutBackText(const kemu::TLostLookups& PutBack);

inline constexpr const char* NoUserCanLogOnText =
    "No user can log on to KEMU: the Users table holds none that may. The Users page adds one.";

// Puts back the lookups the tasks of Db (open) name and its tables lack, and
// gives the box's paragraph on it and on a file no one can log on to; ""
// when there is nothing to say. LostInRepair: the tables whose rows the
// repair's log says it may have left out. A failure is said in the
// paragraph, with nothing stored.
std::string SettleRepairedLookups(qxl::TQXLDatabase& Db, const kemu::TLostInRepair& LostInRepair);

}  // namespace manager
