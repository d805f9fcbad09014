/*
 * Checks a new password typed twice and stores it: Refusal gives the box's reason to refuse the
 * two entries, and Store checks the characters again before writing.
 */
#include "user/logic/PwdLogic.h"

#include "Common/PasswordKeys.h"
#include "Common/StoredText.h"
#include "user/logic/UserFailure.h"

namespace kemu {

std::string PasswordUnstorableText(const std::string& Characters) {
  return "The password holds characters that cannot be used: " + Characters +
         ". Please choose a password of Western European letters, digits and signs (Windows-1252).";
}

std::string TPwdLogic::Refusal(const std::string& New, const std::string& Confirmation) {
  // A mismatch is told first, so the unstorable characters are named only when both entries agree.
  if (!Matches(New, Confirmation)) return PasswordMismatchText;
  const std::string Characters = UnstorableCharacters(New);
  return Characters.empty() ? "" : PasswordUnstorableText(Characters);
}

void TPwdLogic::Store(std::int32_t UserId, const std::string& New) {
  const std::string Characters = UnstorableCharacters(New);
  // Checked again here, so a caller that skips Refusal still cannot store a password the code page
  // would change.
  if (!Characters.empty()) throw EUserFailure(PasswordUnstorableText(Characters));
  SetUserPassword(UserId, New);
}

}  // namespace kemu
