/*
 * Connects a session to a database data object in the shared list. Connecting looks the object up
 * by name, creates one through the creator when none matches, connects the session to it and then
 * swaps settings with it. Disconnecting detaches the session and frees any object that no session
 * still uses, except the MEMORY and TEMP objects. Connect and Disconnect are reached only through
 * SetConnected, which holds the list's lock. Commit and Rollback clear the transaction flag when
 * they succeed, and also on their own locks-left error code.
 */
#include "engine/datasets/QXLLocalSession.h"

#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"

namespace qxl {

namespace {

// The databases of the start-up live as long as the process.
bool IsProcessDatabase(const TQXLDatabaseData& Data) {
  // Names are compared exactly here, unlike the case-ignoring match that FindDatabaseData applies
  // to the session's own database name.
  return Data.DatabaseName() == "MEMORY" || Data.DatabaseName() == "TEMP";
}

}  // namespace

TQXLLocalSession::TQXLLocalSession(TQXLDatabaseDataList& Databases, TQXLDatabaseDataCreator Creator)
    : FDatabases(Databases), FCreator(std::move(Creator)) {
  FMaxSessionCount = DefaultMaxSessionCount;
}

TQXLLocalSession::~TQXLLocalSession() {
  try {
    // When the session is already disconnected this does nothing, so destroying a session that
    // never connected touches neither the list nor its lock.
    SetConnected(false);
  } catch (...) {
    // A failed disconnect at destruction cannot be reported.
  }
}

void TQXLLocalSession::SetConnected(bool Value) {
  // A call that asks for the present state returns before taking the list's lock.
  if (Value == GetConnected()) return;
  std::lock_guard guard(FDatabases.CriticalSection());
  if (Value)
    Connect();
  else
    Disconnect();
}

TQXLDatabaseData* TQXLLocalSession::FindDatabaseData() {
  // An object matches when its name equals the session's, ignoring case, and it is MEMORY or TEMP,
  // or the session is not multi-user, or the object carries this session's name. So in multi-user
  // mode, two sessions with different session names get separate objects for the same database
  // name.
  return FDatabases.Find([this](const TQXLDatabaseData& d) {
    if (!SameNameIgnoringCase(d.DatabaseName(), FDatabaseName)) return false;
    return IsProcessDatabase(d) || !FMultiUser || d.SessionName() == FSessionName;
  });
}

void TQXLLocalSession::Connect() {
  TQXLDatabaseData* data = FindDatabaseData();
  // A found object that has no sessions takes this session's settings again. An object that is
  // already in use keeps its own settings, which the session then adopts in TakeDatabaseSettings.
  if (!data)
    data = CreateDatabaseData();
  else if (data->SessionList().empty())
    data->TakeSessionSettings(Settings());
  try {
    data->ConnectSession(this);
  } catch (...) {
    // An object that no session could open keeps nothing of this attempt
    // for the next one, its password least of all.
    FreeIfUnused(*data);
    throw;
  }
  try {
    TakeDatabaseSettings(*data);
  } catch (...) {
    // A refused session holds no session number and no database.
    data->DisconnectSession(this);
    FreeIfUnused(*data);
    throw;
  }
  // The object is recorded only after both steps succeed, so GetConnected stays false after any
  // failed attempt.
  FDatabaseData = data;
  FReadOnly = data->ReadOnly();
}

void TQXLLocalSession::Disconnect() {
  TQXLDatabaseData* data = FDatabaseData;
  // Disconnect expects a connected session; SetConnected calls it only when GetConnected is true.
  data->DisconnectSession(this);
  FDatabaseData = nullptr;
  FreeIfUnused(*data);
}

void TQXLLocalSession::FreeIfUnused(TQXLDatabaseData& Data) {
  if (!IsProcessDatabase(Data) && Data.SessionList().empty()) FDatabases.Free(&Data);
}

TQXLSessionSettings TQXLLocalSession::Settings() const {
  return {FPassword, FPageSize, FPagesPerExtent, FMaxSessionCount};
}

TQXLDatabaseData* TQXLLocalSession::CreateDatabaseData() {
  // Raises 10434 when no creator was given. The list takes ownership and the session keeps only
  // the raw pointer.
  if (!FCreator) throw EQXLException(10434, "No engine can open database '%s'", {FDatabaseName});
  std::unique_ptr<TQXLDatabaseData> data = FCreator(*this);
  data->SetDatabaseName(FDatabaseName);
  data->SetReadOnly(FReadOnly);
  data->SetSessionName(FSessionName);
  data->TakeSessionSettings(Settings());
  return FDatabases.Add(std::move(data));
}

void TQXLLocalSession::TakeDatabaseSettings(TQXLDatabaseData& Data) {
  // Given goes out holding the session's values and comes back holding the database's. The session
  // then copies all four of them.
  qxl::TQXLSessionSettings Given = Settings();
  Data.GiveSessionSettings(Given);
  FPassword = Given.Password;
  FPageSize = Given.PageSize;
  FPagesPerExtent = Given.PagesPerExtent;
  FMaxSessionCount = Given.MaxSessionCount;
}

TQXLDatabaseData& TQXLLocalSession::Connected() {
  if (!FDatabaseData) throw EQXLException(10435, "Session is not connected to database '%s'", {FDatabaseName});
  return *FDatabaseData;
}

void TQXLLocalSession::CreateDatabase() {
  std::lock_guard guard(FDatabases.CriticalSection());
  if (FindDatabaseData()) throw EQXLException(20092, "Cannot create database. Database is already open");
  // The object only writes the file: creating leaves the session disconnected
  // and the file closed, whatever the outcome.
  TQXLDatabaseData* data = CreateDatabaseData();
  try {
    data->CreateDatabase();
  } catch (...) {
    // The object is freed on both paths, so a created file is never left open by this call.
    FDatabases.Free(data);
    throw;
  }
  FDatabases.Free(data);
}

std::vector<std::uint8_t> TQXLLocalSession::StoredHeader(std::int64_t& Offset) {
  return FDatabaseData ? FDatabaseData->StoredHeader(Offset) : std::vector<std::uint8_t>{};
}

bool TQXLLocalSession::GetSuppressDBHeaderErrors() {
  return FDatabaseData && FDatabaseData->GetSuppressDBHeaderErrors();
}

void TQXLLocalSession::SetSuppressDBHeaderErrors(bool Value) {
  if (FDatabaseData) FDatabaseData->SetSuppressDBHeaderErrors(Value);
}

void TQXLLocalSession::TruncateDatabase() {
  if (FDatabaseData) FDatabaseData->TruncateDatabase();
}

std::int32_t TQXLLocalSession::GetDBFileConnectionsCount() {
  return FDatabaseData ? FDatabaseData->GetDBFileConnectionsCount() : 0;
}

void TQXLLocalSession::GetTablesList(std::vector<std::string>& List) { Connected().GetTablesList(List); }

bool TQXLLocalSession::TableExists(const std::string& TableName) { return Connected().TableExists(TableName); }

void TQXLLocalSession::FlushBuffers() { Connected().FlushBuffers(); }

void TQXLLocalSession::Commit(bool DoFlushBuffers) {
  if (!FInTransaction)
    throw EQXLException(20229, "Database is not within a transaction. Cannot perform operation");
  try {
    Connected().Commit(FSessionID, DoFlushBuffers);
  } catch (const EQXLException& e) {
    // On CommittedWithLocksLeftCode the transaction ends even though the error still propagates.
    // Any other error leaves FInTransaction true, so the caller can try again.
    if (e.NativeError == qxl::CommittedWithLocksLeftCode) FInTransaction = false;
    throw;
  }
  FInTransaction = false;
}

void TQXLLocalSession::Rollback() {
  if (!FInTransaction)
    throw EQXLException(20229, "Database is not within a transaction. Cannot perform operation");
  try {
    Connected().Rollback(FSessionID);
  } catch (const EQXLException& e) {
    // The changes went; only the locks wait for the session's next try.
    if (e.NativeError == qxl::RollbackWithLocksLeftCode) FInTransaction = false;
    throw;
  }
  FInTransaction = false;
}

}  // namespace qxl
