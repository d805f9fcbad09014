/*
 * Runs the users page on FQuery and on short-lived queries of its own against the task database.
 * The constructor hooks FQuery's BeforePost, so a user posted without a Setting_Id gets a new
 * settings memo and its id, and the destructor unhooks it. Show reopens the live list each time.
 * ClearPassword reads the current user, asks, stores an empty password through the callback and
 * then empties the user's settings memo.
 */
#include "manager/UserListLogic.h"

#include <memory>

#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/sql/query/QXLQuery.h"
#include "manager/ManagerTexts.h"

namespace manager {

namespace {

std::unique_ptr<qxl::TQXLQuery> TemporaryQuery() {
  auto Query = std::make_unique<qxl::TQXLQuery>();
  Query->SetDatabaseName(kemu::TaskDatabaseName);
  return Query;
}

}  // namespace

TUserListLogic::TUserListLogic(qxl::TQXLQuery& Query, gui::TPrompts& Prompts, TSetUserPassword SetUserPassword)
    : FQuery(Query), FPrompts(Prompts), FSetUserPassword(std::move(SetUserPassword)) {
  // The hook captures this, so the object must outlive the hook; the destructor removes it.
  FQuery.BeforePost = [this](qxl::TDataSet&) { BeforePost(); };
}

TUserListLogic::~TUserListLogic() { FQuery.BeforePost = nullptr; }

void TUserListLogic::Show() {
  FQuery.Close();
  FQuery.SetSQL({UsersSql});
  FQuery.SetRequestLive(true);
  FQuery.Open();
}

std::int64_t TUserListLogic::NewSettingMemo() {
  std::unique_ptr<qxl::TQXLQuery> Query = TemporaryQuery();
  Query->SetSQL({NewMemoSql});
  // The new id is read by a second statement on the same query right after the insert.
  Query->ExecSQL();
  Query->SetSQL({LastMemoIdSql});
  Query->SetRequestLive(true);
  Query->Open();
  return Query->FieldByName("LastId").AsLargeInt();
}

void TUserListLogic::ClearSettingMemo(std::int64_t MemoId) {
  std::unique_ptr<qxl::TQXLQuery> Query = TemporaryQuery();
  Query->SetSQL({ClearSettingMemoSql(MemoId)});
  Query->SetRequestLive(true);
  Query->Open();
  // With no row or several rows having the id, nothing is changed.
  if (Query->RecordCount() != 1) return;
  Query->Edit();
  {
    // The scope closes the stream, leaving the text empty, before Post stores the record.
    qxl::TQXLBLOBStream Stream(Query->FieldByName("Text"), qxl::bmWrite);
    Stream.SetSize(0);
  }
  Query->Post();
}

void TUserListLogic::BeforePost() {
  qxl::TField& Setting = FQuery.FieldByName("Setting_Id");
  if (Setting.IsNull()) Setting.SetAsLargeInt(NewSettingMemo());
}

void TUserListLogic::ClearPassword() {
  const std::int32_t UserId = FQuery.FieldByName("Id").AsInteger();
  const std::string Name = FQuery.FieldByName("Name").AsString();
  const qxl::TField& Setting = FQuery.FieldByName("Setting_Id");
  // A user without a settings row still has a password to clear.
  const std::int64_t SettingId = Setting.IsNull() ? 0 : Setting.AsLargeInt();
  // Id, name and settings id are read before the prompt.
  const bool HasSettings = !Setting.IsNull();
  if (!FPrompts.Confirm(ClearPasswordQuestion(Name))) return;
  FSetUserPassword(UserId, "");
  // The password is stored first, so a failing memo clear leaves the password already cleared.
  if (HasSettings) ClearSettingMemo(SettingId);
}

}  // namespace manager
