/*
 * Keeps the description text in memory and moves it to and from the Memos table through one query
 * object. Load and Save leave the text unmodified; SetText marks it modified.
 */
#include "user/PlainDescription.h"

#include "engine/datasets/base/Field.h"
#include "user/BlobText.h"
#include "user/QueryText.h"
#include "platform/Exception.h"

namespace kemu {

TPlainDescription::TPlainDescription(const std::string& DatabaseName) { FQuery.SetDatabaseName(DatabaseName); }

void TPlainDescription::New()
{
  FText.clear();
  FModified = false;
}

void TPlainDescription::Load(std::int32_t MemoId, std::int32_t)
{
  SetQueryLines(FQuery, {"SELECT Text FROM Memos WHERE Id = " + std::to_string(MemoId)});
  TQueryCloser Closer(FQuery);
  FQuery.Open();
  // A missing row, or more than one, loads as empty text rather than failing.
  FText = FQuery.RecordCount() == 1 ? ReadBlobText(FQuery, FQuery.FieldByName("Text")) : std::string();
  FModified = false;
}

void TPlainDescription::Save(std::int32_t MemoId, std::int32_t)
{
  // A BLOB takes no text literal: the row is written through a live result.
  SetQueryLines(FQuery, {"SELECT * FROM Memos WHERE Id = " + std::to_string(MemoId)});
  FQuery.SetRequestLive(true);
  TQueryCloser Closer(FQuery);
  FQuery.Open();
  // Unlike Load, Save throws when the row is not there exactly once, and the text stays modified.
  if (FQuery.RecordCount() != 1) throw platform::Exception("Memo " + std::to_string(MemoId) + " not found");
  FQuery.Edit();
  WriteBlobText(FQuery, FQuery.FieldByName("Text"), FText);
  FQuery.Post();
  FModified = false;
}

std::int32_t TPlainDescription::InsertRecord()
{
  SetQueryLines(FQuery, {"INSERT INTO Memos(Text) VALUES(NULL)"});
  FQuery.ExecSQL();
  // The new row's id is read back as the table's last autoincrement value; it is 0 when this query
  // gives no row.
  SetQueryLines(FQuery, {"SELECT LastAutoinc(Memos, Id) AS LastId FROM Memos"});
  TQueryCloser Closer(FQuery);
  FQuery.Open();
  return FQuery.RecordCount() >= 1 ? FQuery.FieldByName("LastId").AsInteger() : 0;
}

void TPlainDescription::SetText(const std::string& Text)
{
  FText = Text;
  FModified = true;
}

}  // namespace kemu
