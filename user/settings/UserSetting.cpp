/*
 * Reads and writes the logged-on user's settings record as the Text blob of a Memos row. Load
 * opens the row by id and decodes its bytes into the in-memory values; Save encodes them and
 * writes them back through a live query. When the row is gone, Save inserts a new row, points the
 * user's Setting_Id at it and writes the record there inside one transaction. It then keeps the
 * new id for later saves.
 */
#include "user/settings/UserSetting.h"

#include <memory>
#include <optional>
#include <string>

#include "Common/MsgUtils.h"
#include "Common/TaskSchema.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Format.h"
#include "user/logic/SaveTransaction.h"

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
  // Both zero rows and more than one row count as no usable row.
  return Query.RecordCount() == 1;
}

TSettingBytes ReadText(qxl::TQXLQuery& Query) {
  qxl::TQXLBLOBStream Stream(Query.FieldByName("Text"), qxl::bmRead);
  TSettingBytes Bytes(static_cast<std::size_t>(Stream.GetSize()));
  // An empty blob reads nothing and leaves an empty record, which Decode accepts as no entries.
  if (!Bytes.empty()) Stream.Read(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  return Bytes;
}

void WriteText(qxl::TQXLQuery& Query, const TSettingBytes& Bytes) {
  Query.Edit();
  {
    // The stream lives in its own scope so that its lifetime ends before Post runs.
    qxl::TQXLBLOBStream Stream(Query.FieldByName("Text"), qxl::bmWrite);
    if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  }
  Query.Post();
}

void Run(qxl::TQXLQuery& Query, const std::string& Statement) {
  Query.Close();
  Query.SetRequestLive(false);
  Query.SetSQL({Statement});
  Query.ExecSQL();
}

// A new settings row holding Record, and the user's Setting_Id pointed at it,
// in one transaction: both or neither. Its id; nothing (the log says why)
// where the user's row is gone too, so there is nothing to point at it.
std::optional<std::int32_t> StoreInNewRow(qxl::TQXLQuery& Query, std::int32_t UserId, const TSettingBytes& Record) {
  TSaveTransaction Transaction(Query);
  Transaction.Start();
  // The new row is inserted empty and its id read back through LastAutoinc. The record is written
  // only after the user's row points at it.
  Run(Query, "INSERT INTO Memos(Text) VALUES(NULL)");
  Query.Close();
  Query.SetSQL({"SELECT LastAutoinc(Memos, Id) AS LastId FROM Memos"});
  Query.SetRequestLive(true);
  Query.Open();
  const std::int32_t NewId = Query.FieldByName("LastId").AsInteger();
  Run(Query, platform::Format("UPDATE Users SET Setting_Id = %d WHERE Id = %d", NewId, UserId));
  // Any count other than one updated row rolls back, so neither the new Memos row nor the update
  // remains.
  if (Query.RowsAffected() != 1) {
    Transaction.Rollback();
    TMsg::Error("No user row %d to point at new user settings!", {UserId}, 0);
    return std::nullopt;
  }
  Query.Close();
  // A failure here raises out of the function without reaching Commit.
  if (!OpenSettingsRow(Query, NewId)) throw platform::Exception("The new user settings row cannot be read");
  WriteText(Query, Record);
  Query.Close();
  Query.SetRequestLive(false);
  Transaction.Commit();
  return NewId;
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
  // The ids are stored before the check, so after an ignored load Save sees the same negative id
  // and is ignored too.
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
  // Decode fills FValues entry by entry. A record broken part way keeps the values applied before
  // the bad entry, and only then is a tag reported.
  if (const std::optional<std::int32_t> Tag = TUserSettingRecord::Decode(Record, FValues))
    TMsg::Error("Invalid user settings record (tag %d)", {*Tag}, 0);
}

bool TUserSetting::Save() {
  if (fiSettingId < 0) {
    TMsg::Error("Save ignored: Invalid user setting id %d!", {fiSettingId}, 0);
    // A negative id still answers True, so the caller reports nothing beyond this message.
    return true;
  }
  const TSettingBytes Record = TUserSettingRecord::Encode(FValues);
  qxl::TQXLQuery Query;
  if (OpenSettingsRow(Query, fiSettingId)) {
    WriteText(Query, Record);
    Query.Close();
    return true;
  }
  // The row was lost (a repair left it out): the user gets a new one, which
  // the next log-on reads.
  TMsg::Error("No blob stream to save user settings!", 0);
  // FiUserId stays -1 until a Load, and without a user there is no Users row to point at, so
  // nothing is stored.
  if (FiUserId < 0) return false;
  const std::optional<std::int32_t> NewId = StoreInNewRow(Query, FiUserId, Record);
  Query.Close();
  if (!NewId) return false;
  // Later saves write straight to the new row.
  fiSettingId = *NewId;
  return true;
}

}  // namespace kemu
