#pragma once
// The login box's rules without widgets: the users offered and the chosen
// user's row read on the database "Db", the typed password checked against
// its stored key.
// Thread rule: the thread that owns the database "Db".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kemu {

struct TLoginUser {
  std::string PwdKey;           // empty for NULL
  std::string Permission;       // empty for NULL; not used further
  std::int32_t SettingId = -1;  // -1 for NULL
};

enum class TLoginCheck { NoUser, InvalidPassword, Accepted };

// What the log-on box says, beside its list and at its Ok, where no user may
// log on (a repair that lost every Users row that could, or none was made):
// the list is empty and its Ok could do nothing.
inline constexpr const char* NoUserCanLogOnText =
    "No user can log on: the database holds no user who may. The Users page of KEMU Manager adds one.";

// A user the login box offers.
struct TLoginListItem {
  std::int32_t Id = -1;
  std::string Name;
  std::int32_t Extension = 0;
};

class TLoginLogic {
public:
  // The users who may log on, by name. Engine errors (a locked Users table)
  // pass to the caller, so that the log-on can ask to try again.
  static std::vector<TLoginListItem> ReadUserList();
  // The three lines of the user's query.
  static std::vector<std::string> UserSql(std::int32_t UserId);
  // The user's row; nothing unless the query gives exactly one row. Engine
  // errors (a locked Users table) pass to the caller.
  static std::optional<TLoginUser> ReadUser(std::int32_t UserId);
  // A stored key or a typed password: the typed password's key must equal
  // the stored key exactly; both empty: accepted.
  static TLoginCheck Check(const std::optional<TLoginUser>& User, const std::string& Password);
};

}  // namespace kemu
