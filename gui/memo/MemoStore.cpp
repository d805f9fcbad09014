/*
 * Reads, replaces and creates Memos rows through one query on the task database, and each public
 * method closes that query on every way out. OpenRow opens the row live and throws EMemoNotFound
 * when none comes back, so Read and Write fail before touching anything.
 */
#include "gui/memo/MemoStore.h"

#include "Common/TaskSchema.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "platform/Format.h"

namespace gui {
TMemoStore::TMemoStore() { FQuery.SetDatabaseName(kemu::TaskDatabaseName); }

void TMemoStore::OpenRow(std::uint32_t Id) {
  FQuery.Close();
  // The Id is passed as int64 so that the full uint32 range prints unchanged.
  FQuery.SetSQL({platform::Format("SELECT * FROM Memos WHERE Id = %d", static_cast<std::int64_t>(Id))});
  FQuery.SetRequestLive(true);
  FQuery.Open();
  if (FQuery.Eof()) throw EMemoNotFound(platform::Format("Description %d not found", static_cast<std::int64_t>(Id)));
}

std::string TMemoStore::Read(std::uint32_t Id) {
  const qxl::TQXLScopeExit Closer([this] { FQuery.Close(); });
  OpenRow(Id);
  qxl::TQXLBLOBStream Stream(FQuery.FieldByName("Text"), qxl::bmRead);
  // The buffer is sized to the blob, then cut to the count Read returns; an empty or NULL Text
  // skips the read.
  std::string Bytes(static_cast<std::size_t>(Stream.GetSize()), '\0');
  if (!Bytes.empty())
    Bytes.resize(static_cast<std::size_t>(Stream.Read(Bytes.data(), static_cast<std::int32_t>(Bytes.size()))));
  return Bytes;
}

void TMemoStore::Write(std::uint32_t Id, const std::string& Bytes) {
  const qxl::TQXLScopeExit Closer([this] { FQuery.Close(); });
  OpenRow(Id);
  FQuery.Edit();
  try {
    {
      // The inner scope closes the stream before Post.
      qxl::TQXLBLOBStream Stream(FQuery.FieldByName("Text"), qxl::bmWrite);
      if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    }
    FQuery.Post();
  } catch (...) {
    // Drops the unfinished edit before the error passes on.
    FQuery.Cancel();
    throw;
  }
}

std::uint32_t TMemoStore::InsertRecord() {
  const qxl::TQXLScopeExit Closer([this] { FQuery.Close(); });
  FQuery.Close();
  FQuery.SetSQL({"INSERT INTO Memos(Text) VALUES(NULL)"});
  FQuery.ExecSQL();
  // A second statement reads back the Id of the row just inserted.
  FQuery.SetSQL({"SELECT LastAutoinc(Memos, Id) AS LastId FROM Memos"});
  FQuery.SetRequestLive(true);
  FQuery.Open();
  return static_cast<std::uint32_t>(FQuery.FieldByName("LastId").AsInteger());
}

}  // namespace gui
