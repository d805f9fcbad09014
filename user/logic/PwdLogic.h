#pragma once
// The password box's rule: the new password typed twice alike, then stored
// (an empty one removes the password). Thread rule: the thread of "Db".
#include <cstdint>
#include <string>

namespace kemu {

inline constexpr const char* PasswordMismatchText =
    "The password you typed do not match!\r\nPlease retype the new password in both boxes.";

class TPwdLogic {
public:
  // Case-sensitive.
  static bool Matches(const std::string& New, const std::string& Confirmation) { return New == Confirmation; }
  // Engine errors pass to the caller.
  static void Store(std::int32_t UserId, const std::string& New);
};

}  // namespace kemu
