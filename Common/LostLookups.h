#pragma once
// The lookup rows that stored tasks name and the file no longer holds. A
// repair that could not read a lookup's record page leaves its rows out but
// keeps the tasks that name them, and the task list joins every lookup with
// an inner join: such a task would be in no view, with nothing said. Each
// such ID is put back as a row whose text says that it was lost, so the
// task stays in view and a person can rename the row or move the tasks. A
// row that exists is never touched.
// Thread rule: the thread of the database component.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/datasets/components/QXLDatabase.h"

namespace kemu {

// The IDs put back into one lookup table, ascending.
struct TLookupPutBack {
  std::string Table;  // "Clients"
  std::string Noun;   // "client", as the rows' texts name it
  std::vector<std::int32_t> Ids;
  // Whether the repair may have left the rows out (their texts say "lost");
  // else the file did not hold them before the repair (they say "missing").
  bool LostInRepair = true;
  // The states among Ids put back as closing ones (only finished tasks name
  // them); the others are open states. Empty for the other tables.
  std::vector<std::int32_t> Closing;
};

struct TLostLookups {
  // The tables that had IDs put back, in the order Clients, Categories,
  // Priorities, States, Users.
  std::vector<TLookupPutBack> PutBack;
  // The tasks that name at least one ID put back.
  std::int64_t TasksKept = 0;
};

// The text of a row put back under Id: "(lost in the repair: client 3)",
// or "(missing before the repair: client 3)" for a row the repair did not
// lose; shorter where a 40-character column would not hold it.
std::string LostLookupText(const std::string& Noun, std::int32_t Id, bool LostInRepair = true);

// Whether the repair may have left out rows of a table ("Clients"): what
// its log says that table lost. None given counts every table's as lost.
using TLostInRepair = std::function<bool(const std::string& Table)>;

// The value a put-back user's password key holds: no typed password gives
// it, as a key is 32 hexadecimal digits.
inline constexpr const char* LostUserPwdKey = "-";

// Finds the lookup IDs that TaskList's rows name (client, category,
// priority, state, responsible user, author) and no row of their table
// holds, and puts a row back under each in one transaction on Db (open):
// a client, category or priority put back is offered for new tasks (so that
// a file whose every client was lost still takes new tasks), after the rows
// held in the list's order; a category put back is private, as its own
// value is not known and a public one would show its tasks to every user;
// a user put back may not log on (Extension 0, a key no password gives; the
// user 0 of unassigned tasks keeps Extension 1, offered as nobody); a state
// put back is offered as the tasks that name it show it: a closing one when
// every task naming it is finished, else an open one after the open states
// held, so that a new task takes an open state as it did before the damage.
// Raises the engine's error with nothing stored.
TLostLookups PutBackLostLookups(qxl::TQXLDatabase& Db, const TLostInRepair& LostInRepair);

// Whether Users holds a row that may log on to KEMU (Extension above 1).
bool AnyUserCanLogOn(qxl::TQXLDatabase& Db);

}  // namespace kemu
