/*
 * Holds, for each option lookup, a query for one row by Id and a query listing the rows whose
 * Extension is above zero.
 */
#include "user/OptionsLogic.h"

namespace kemu {

const std::vector<TOptionsLookup>& OptionsLookups() {
  // Built once, on the first call; the Users list sorts by Name, the others by Extension.
  static const std::vector<TOptionsLookup> Lookups = {
      {"Category", "SELECT * FROM Categories WHERE Id = %d",
       "SELECT * FROM Categories WHERE Extension > 0 ORDER BY Extension ASC"},
      {"Priority", "SELECT * FROM Priorities WHERE Id = %d",
       "SELECT * FROM Priorities WHERE Extension > 0 ORDER BY Extension ASC"},
      {"Name", "SELECT * FROM Users WHERE Id = %d", "SELECT * FROM Users WHERE Extension > 0 ORDER BY Name ASC"},
      {"State", "SELECT * FROM States WHERE Id = %d", "SELECT * FROM States WHERE Extension > 0 ORDER BY Extension ASC"},
  };
  return Lookups;
}

}  // namespace kemu
