/*
 * Turns a password into the stored key: the upper-case hex MD5 of its Windows-1252 bytes. It
 * writes that key into the Users table of the task database, and it gives the locale's short date
 * pattern with its real separator, in Delphi style and in Qt style.
 */
#include "Common/PasswordKeys.h"

#include "Common/Md5.h"
#include "Common/TaskSchema.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"

namespace kemu {
namespace {

std::string QuotedLiteral(const std::string& aText) {
  std::string quoted = "'";
  for (char c : aText) {
    // Doubling each quote keeps the text a single SQL literal, so O'Neil becomes 'O''Neil'.
    if (c == '\'') quoted.push_back('\'');
    quoted.push_back(c);
  }
  return quoted + "'";
}

}  // namespace

std::string PasswordToPwdKey(const std::string& aPassword) { return MD5Print(MD5Text(aPassword)); }

void SetUserPassword(std::int32_t aUserId, const std::string& aPassword) {
  // An empty password stores an empty key rather than the hash of an empty string.
  const std::string key = aPassword.empty() ? std::string() : PasswordToPwdKey(aPassword);
  qxl::TQXLQuery query;
  query.SetDatabaseName(TaskDatabaseName);
  query.SetSQL({"UPDATE Users SET", platform::Format("PwdKey = %s", QuotedLiteral(key)),
                platform::Format("WHERE Id = %d", aUserId)});
  query.ExecSQL();
}

std::string LocalShortDateFormat() {
  const platform::TFormatSettings& settings = platform::FormatSettings();
  // For example, a pattern "dd/mm/yyyy" with separator '.' gives "dd.mm.yyyy".
  std::string format = settings.ShortDateFormat;
  for (char& c : format)
    if (c == '/') c = settings.DateSeparator;
  return format;
}

std::string LocalShortDateFormatQt() {
  // A date format has no minutes: every m is a month, which Qt writes M.
  std::string format = LocalShortDateFormat();
  // Continuing the example, "dd.mm.yyyy" becomes "dd.MM.yyyy".
  for (char& c : format)
    if (c == 'm') c = 'M';
  return format;
}

}  // namespace kemu
