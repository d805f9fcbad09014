#pragma once
// The password box's rule: the new password typed twice alike, then stored
// (an empty one removes the password). Thread rule: the thread of "Db".
#include <cstdint>
#include <string>

namespace kemu {

inline constexpr const char* PasswordMismatchText =
    "The password you typed do not match!\r\nPlease retype the new password in both boxes.";

// A password is kept as the key of its code-page bytes: a character the
// code page lacks would become '?', and any other such character would
// then log on as well.
std::string PasswordUnstorableText(const std::string& Characters);

class TPwdLogic {
public:
  // Case-sensitive.
  static bool Matches(const std::string& New, const std::string& Confirmation) { return New == Confirmation; }
  // Why the box refuses the two typed passwords; "" when it takes them.
  static std::string Refusal(const std::string& New, const std::string& Confirmation);
  // Engine errors pass to the caller; a password the code page cannot hold
  // raises EUserFailure.
  static void Store(std::int32_t UserId, const std::string& New);
};

}  // namespace kemu
