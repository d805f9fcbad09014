/*
 * Reads the log-on candidates and one user's row from the task database, and checks a typed
 * password against the stored key. ReadUser builds its query from UserSql, and Check judges
 * ReadUser's result.
 */
#include "user/logic/LoginLogic.h"

#include "Common/PasswordKeys.h"
#include "Common/TaskSchema.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Format.h"

namespace kemu {

std::vector<TLoginListItem> TLoginLogic::ReadUserList() {
  qxl::TQXLQuery query;
  query.SetDatabaseName(TaskDatabaseName);
  query.SetSQL({"SELECT Id, Name, Extension FROM Users WHERE Extension > 1 ORDER BY Name ASC"});
  query.Open();
  std::vector<TLoginListItem> users;
  for (; !query.Eof(); query.Next())
    users.push_back({query.FieldByName("Id").AsInteger(), query.FieldByName("Name").AsString(),
                     query.FieldByName("Extension").AsInteger()});
  return users;
}

std::vector<std::string> TLoginLogic::UserSql(std::int32_t UserId) {
  return {"SELECT PwdKey, Permission, Setting_Id", "FROM Users", platform::Format("WHERE Id = %d", UserId)};
}

std::optional<TLoginUser> TLoginLogic::ReadUser(std::int32_t UserId) {
  qxl::TQXLQuery query;
  query.SetDatabaseName(TaskDatabaseName);
  query.SetSQL(UserSql(UserId));
  query.SetRequestLive(true);
  query.Open();
  if (query.Eof()) return std::nullopt;
  TLoginUser user;
  user.PwdKey = query.FieldByName("PwdKey").AsString();
  user.Permission = query.FieldByName("Permission").AsString();
  const qxl::TField& setting = query.FieldByName("Setting_Id");
  // A NULL setting becomes -1, so -1 means the user has no stored setting.
  user.SettingId = setting.IsNull() ? -1 : setting.AsInteger();
  // A second row for the same Id makes the user unreadable rather than picking one.
  query.Next();
  if (!query.Eof()) return std::nullopt;
  return user;
}

TLoginCheck TLoginLogic::Check(const std::optional<TLoginUser>& User, const std::string& Password) {
  if (!User) return TLoginCheck::NoUser;
  // Both empty is accepted without deriving a key; a typed password against an empty key still
  // goes through PasswordToPwdKey.
  if (User->PwdKey.empty() && Password.empty()) return TLoginCheck::Accepted;
  return PasswordToPwdKey(Password) == User->PwdKey ? TLoginCheck::Accepted : TLoginCheck::InvalidPassword;
}

}  // namespace kemu
