#pragma once
// Password keys: the stored form of a user's password is the MD5 digest of
// its Windows-1252 bytes as 32 upper-case hexadecimal digits; the empty text
// stands for no password. Also the short date format the date pickers use.
// Thread rule: PasswordToPwdKey and LocalShortDateFormat from any thread;
// SetUserPassword from the thread that owns the database "Db".
#include <cstdint>
#include <string>

namespace kemu {

std::string PasswordToPwdKey(const std::string& aPassword);

// Writes the user's key (empty for an empty password) through a query on the
// database component "Db". Engine errors pass to the caller.
void SetUserPassword(std::int32_t aUserId, const std::string& aPassword);

// The format settings' short date with every "/" replaced by the date
// separator ("dd.mm.yyyy" with the defaults).
std::string LocalShortDateFormat();
// The same format in the tokens of Qt's date pickers ("dd.MM.yyyy").
std::string LocalShortDateFormatQt();

}  // namespace kemu
