#include "user/settings/UserSetting.h"

#include <memory>

#include "Common/MsgUtils.h"
#include "Common/TaskSchema.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Format.h"

namespace kemu {

namespace {

std::unique_ptr<TUserSetting>& Singleton() {
  static std::unique_ptr<TUserSetting> Instance;
  return Instance;
}

// The settings row opened live; true when it is exactly one row.
bool OpenSettingsRow(qxl::TQXLQuery& Query, std::int32_t SettingId) {
  Query.SetDatabaseName(TaskDatabaseName);
  Query.SetSQL({platform::Format("SELECT * FROM Memos WHERE Id = %d", SettingId)});
  Query.SetRequestLive(true);
  Query.Open();
  return Query.RecordCount() == 1;
}

TSettingBytes ReadText(qxl::TQXLQuery& Query) {
  qxl::TQXLBLOBStream Stream(Query.FieldByName("Text"), qxl::bmRead);
  TSettingBytes Bytes(static_cast<std::size_t>(Stream.GetSize()));
  if (!Bytes.empty()) Stream.Read(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  return Bytes;
}

void WriteText(qxl::TQXLQuery& Query, const TSettingBytes& Bytes) {
  Query.Edit();
  {
    qxl::TQXLBLOBStream Stream(Query.FieldByName("Text"), qxl::bmWrite);
    if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  }
  Query.Post();
}

}  // namespace

TUserSetting& TUserSetting::Instance() {
  if (!Singleton()) Singleton() = std::make_unique<TUserSetting>();
  return *Singleton();
}

void TUserSetting::InstanceRelease() { Singleton().reset(); }

void TUserSetting::Load(std::int32_t iUserId, std::int32_t iUserSettingId) {
  FiUserId = iUserId;
  fiSettingId = iUserSettingId;
  if (fiSettingId < 0) {
    TMsg::Error("Load ignored: Invalid user setting id %d!", {fiSettingId}, 0);
    return;
  }
  TSettingBytes Record;
  {
    qxl::TQXLQuery Query;
    if (OpenSettingsRow(Query, fiSettingId))
      Record = ReadText(Query);
    else
      TMsg::Error("No blob stream with user settings!", 0);
  }
  if (const std::optional<std::int32_t> Tag = TUserSettingRecord::Decode(Record, FValues))
    TMsg::Error("Invalid user settings record (tag %d)", {*Tag}, 0);
}

void TUserSetting::Save() {
  if (fiSettingId < 0) {
    TMsg::Error("Save ignored: Invalid user setting id %d!", {fiSettingId}, 0);
    return;
  }
  const TSettingBytes Record = TUserSettingRecord::Encode(FValues);
  qxl::TQXLQuery Query;
  if (OpenSettingsRow(Query, fiSettingId))
    WriteText(Query, Record);
  else
    TMsg::Error("No blob stream to save user settings!", 0);
  Query.Close();
}

}  // namespace kemu
