/*
 * Builds SQL literals: texts single-quoted, and dates as short-date text or empty.
 */
#include "user/sql/SqlText.h"

#include "platform/DateTimeText.h"

namespace kemu {

std::string QuotedStr(std::string_view Text) {
  std::string Out = "'";
  for (const char Ch : Text) {
    // Example: O'Brien becomes 'O''Brien'.
    if (Ch == '\'') Out += '\'';
    Out += Ch;
  }
  return Out + "'";
}

std::string DateSqlText(platform::TDateTime Value, bool Set) {
  return Set ? platform::DateToStr(Value) : std::string();
}

std::string FinishedSqlText(platform::TDateTime Finished) { return DateSqlText(Finished, Finished > 0); }

}  // namespace kemu
