#include "user/logic/PwdLogic.h"

#include "Common/PasswordKeys.h"

namespace kemu {

void TPwdLogic::Store(std::int32_t UserId, const std::string& New) { SetUserPassword(UserId, New); }

}  // namespace kemu
