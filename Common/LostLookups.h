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
#include <string>
#include <vector>

#include "engine/datasets/components/QXLDatabase.h"

namespace kemu {

// The IDs put back into one lookup table, ascending.
struct TLookupPutBack {
  std::string Table;  // "Clients"
  std::string Noun;   // "client", as the rows' texts name it
  std::vector<std::int32_t> Ids;
};

struct TLostLookups {
  // The tables that had IDs put back, in the order Clients, Categories,
  // Priorities, States, Users.
  std::vector<TLookupPutBack> PutBack;
  // The tasks that name at least one ID put back.
  std::int64_t TasksKept = 0;
};

// The text of a row put back under Id: "(lost in the repair: client 3)",
// shorter where a 40-character column would not hold it.
std::string LostLookupText(const std::string& Noun, std::int32_t Id);

// The value a put-back user's password key holds: no typed password gives
// it, as a key is 32 hexadecimal digits.
inline constexpr const char* LostUserPwdKey = "-";

// Finds the lookup IDs that TaskList's rows name (client, category,
// priority, state, responsible user, author) and no row of their table
// holds, and puts a row back under each in one transaction on Db (open):
// a user put back may not log on (Extension 0, a key no password gives; the
// user 0 of unassigned tasks keeps Extension 1, offered as nobody); a state
// put back is a closing one when every task naming it is finished. Raises
// the engine's error with nothing stored.
TLostLookups PutBackLostLookups(qxl::TQXLDatabase& Db);

// Whether Users holds a row that may log on to KEMU (Extension above 1).
bool AnyUserCanLogOn(qxl::TQXLDatabase& Db);

}  // namespace kemu
