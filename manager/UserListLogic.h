#pragma once
// The users page without its widgets: the live list of users, a settings
// row for every posted user, and the clearing of a user's password and
// settings.
// Thread rule: the GUI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "gui/Prompts.h"

namespace qxl {
class TQXLQuery;
}

namespace manager {

// Stores a user's password key (an empty password: an empty key).
using TSetUserPassword = std::function<void(std::int32_t UserId, const std::string& Password)>;

class TUserListLogic {
public:
  TUserListLogic(qxl::TQXLQuery& Query, gui::TPrompts& Prompts, TSetUserPassword SetUserPassword);
  ~TUserListLogic();
  TUserListLogic(const TUserListLogic&) = delete;
  TUserListLogic& operator=(const TUserListLogic&) = delete;

  // Each time the tab is chosen.
  void Show();
  std::int64_t NewSettingMemo();
  // Empties the settings row when exactly one has the id.
  void ClearSettingMemo(std::int64_t MemoId);
  void BeforePost();
  // The "Clear Password" button: asks, then clears the password and, when
  // the user has a settings row, the settings.
  void ClearPassword();

private:
  qxl::TQXLQuery& FQuery;
  gui::TPrompts& FPrompts;
  TSetUserPassword FSetUserPassword;
};

}  // namespace manager
