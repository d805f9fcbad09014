// The database component's settings, its place in a session, its datasets
// and its transactions.
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/components/QXLKeptTables.h"

#include <set>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/abstract/QXLFormEditorMode.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/components/QXLSessionComponent.h"

namespace qxl {

namespace {

// The session a new database joins when none is given.
TQXLSession* SessionForOwner(const TComponent* Owner) {
  // Any component may own a database; only a session component is joined as it is.
  if (auto* Session = dynamic_cast<TQXLSession*>(const_cast<TComponent*>(Owner))) return Session;
  // A session component owner is joined as it is; otherwise the first session of the list with
  // this owner and AutoSessionName set is reused, and with no owner or no such session the default
  // session is taken.
  TQXLSessionList& List = SessionList();
  if (Owner)
    for (std::size_t i = 0; i < List.Count(); ++i)
      if (TQXLSession* S = List.GetSession(i); S->Owner() == Owner && S->AutoSessionName()) return S;
  return List.DefaultSession();
}

}  // namespace

// The one type test of the handle: SetHandle borrows any session, and only
// the engine's own session reaches a database file.
TQXLLocalSession* TQXLDatabase::LocalHandle() const { return dynamic_cast<TQXLLocalSession*>(FHandle); }

TQXLDatabase::TQXLDatabase(const TComponent* Owner, TQXLSession* Session)
    : FOwner(Owner), FKeptTables(std::make_unique<TQXLKeptTables>()), FFileSystem(&platform::RealFileSystem()) {
  // The session is settled before its name is copied, so FSessionName starts as the joined
  // session's name and that session lists the database from construction on.
  FSession = Session ? Session : SessionForOwner(Owner);
  FSessionName = FSession->SessionName();
  FSession->AddDatabase(this);
}

TQXLDatabase::~TQXLDatabase() {
  // Set before closing: SetSessionName reads it and then attaches no other session.
  FDestroying = true;
  try {
    Close();
  } catch (...) {
    // A failed disconnect cannot be reported by a destructor; the handle is freed all the same.
  }
  // FSession is null here after SessionGone, which has already left the session.
  if (FSession) FSession->RemoveDatabase(this);
}

void TQXLDatabase::SessionGone() {
  try {
    Close();
  } catch (...) {
    // The session is going whatever the database reports.
  }
  // Only a database of a non-default session forgets the session's name; one of the default
  // session keeps it for a later AttachSession.
  if (FSession && !FSession->IsDefault()) FSessionName.clear();
  FSession = nullptr;
}

void TQXLDatabase::CheckDatabaseName() const {
  if (FDatabaseName.empty() && !FTemporary) DatabaseError("Database name missing", this);
}

void TQXLDatabase::CheckActive() const {
  if (!FHandle) DatabaseError("Cannot perform this operation on a closed database", this);
}

void TQXLDatabase::CheckInactive() const {
  if (FHandle) DatabaseError("Cannot perform this operation on an open database", this);
}

void TQXLDatabase::EnsureDatabaseClosed() {
  if (!FHandle) return;
  // In form-editor mode an open database is closed so the setting can change; otherwise the change
  // is refused with the open-database error.
  if (FormEditorMode)
    Close();
  else
    CheckInactive();
}

void TQXLDatabase::SetConnected(bool Value) {
  if (Value)
    Open();
  else
    Close();
}

void TQXLDatabase::SetDatabaseName(const std::string& Value) {
  EnsureDatabaseClosed();
  ValidateName(Value);
  FDatabaseName = Value;
}

void TQXLDatabase::SetSessionName(const std::string& Value) {
  EnsureDatabaseClosed();
  // The database is closed even when the name is unchanged.
  if (Value == FSessionName) return;
  FSessionName = Value;
  if (!FDestroying) AttachSession(false);
}

void TQXLDatabase::SetDatabaseFileName(const std::string& Value) {
  if (Value == FDatabaseFileName) return;
  Close();
  FDatabaseFileName = Value;
}

void TQXLDatabase::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection) return;
  FKeepConnection = Value;
  // Turning the setting off closes at once only while no dataset counts on the database (FRefCount
  // zero).
  if (!Value && FRefCount == 0) Close();
}

void TQXLDatabase::SetHandle(TQXLBaseSession* Value) {
  // Any current connection goes first, so nullptr only disconnects; when the session check below
  // raises, FHandle stays null.
  Close();
  if (!Value) return;
  CheckDatabaseName();
  AttachSession(true);
  if (Value->FSessionHandle != FSession->Handle())
    DatabaseError("Database handle owned by a different session", this);
  FHandle = Value;
  FSession->DBNotification(TQXLDatabaseEvent::dbOpen, this);
  FAcquiredHandle = true;
}

void TQXLDatabase::AttachSession(bool Activate) {
  // With Activate, GetSessionByName is used and the session is made active; otherwise FindSession
  // may find none, and then nothing changes.
  TQXLSession* Session =
      Activate ? SessionList().GetSessionByName(FSessionName) : SessionList().FindSession(FSessionName);
  if (!Session) return;
  if (Session != FSession) {
    if (FSession) FSession->RemoveDatabase(this);
    FSession = Session;
    Session->AddDatabase(this);
    // After the move the name is checked against the new session's databases; when that raises,
    // the name is cleared but the database stays in the new session.
    TQXLScopeExit ForgetNameOnFailure([this] { FDatabaseName.clear(); });
    ValidateName(FDatabaseName);
    ForgetNameOnFailure.Dismiss();
  }
  if (Activate) Session->SetActive(true);
}

void TQXLDatabase::ValidateName(const std::string& Name) {
  if (Name.empty() || !FSession) return;
  // The lock only, without making the session current: naming a database
  // must not activate its session.
  std::lock_guard Guard(SessionList().SessionLock());
  // After a temporary database is freed the scan starts again at 0, as the session's list has
  // changed; for example "x" held by an unused temporary database is freed, the rescan finds no
  // match, and the loop ends. A used or non-temporary match raises instead.
  for (std::size_t i = 0; i < FSession->DatabaseCount();) {
    TQXLDatabase* Other = FSession->GetDatabase(i);
    if (Other == this || !SameNameIgnoringCase(Other->DatabaseName(), Name) || (HandleShared && Other->HandleShared)) {
      ++i;
      continue;
    }
    if (!Other->Temporary() || Other->RefCount() != 0 || !FSession->FreeDatabase(Other))
      DatabaseErrorFmt(this, "Duplicate database name '%s'", Name);
    i = 0;
  }
}

void TQXLDatabase::AddDataSet(TQXLDatabaseDataSet* DataSet) { FDataSets.push_back(DataSet); }

void TQXLDatabase::RemoveDataSet(TQXLDatabaseDataSet* DataSet) { std::erase(FDataSets, DataSet); }

void TQXLDatabase::CloseDataSets() {
  std::set<TQXLDatabaseDataSet*> Closed;
  // Queries close one at a time, the scan restarting after each because closing one may close
  // others and change FDataSets; Closed keeps any dataset from being closed twice.
  for (bool Again = true; Again;) {
    Again = false;
    for (TQXLDatabaseDataSet* DataSet : FDataSets)
      if (DataSet->IsQuery() && Closed.insert(DataSet).second) {
        DataSet->CloseByDatabase();
        Again = true;
        break;
      }
  }
  // The rest close from the end; the index check skips positions past a list that a close has
  // shortened.
  for (std::size_t i = FDataSets.size(); i-- > 0;) {
    if (i >= FDataSets.size()) continue;
    if (Closed.insert(FDataSets[i]).second) FDataSets[i]->CloseByDatabase();
  }
}

void TQXLDatabase::GetTablesList(std::vector<std::string>& List) {
  List.clear();
  // Connect records whether this call opened the database, so only a connection made here is
  // closed.
  const bool Connect = !Connected();
  if (Connect) Open();
  // The list's own error is the one to report, and a list read whole stands.
  TQXLScopeExit CloseAtEnd(QXLQuietly([this, Connect] {
    if (Connect) Close();
  }));
  // Declared after CloseAtEnd, so on failure the list is emptied before the quiet close runs.
  TQXLScopeExit EmptyOnFailure([&List] { List.clear(); });
  FHandle->GetTablesList(List);
  EmptyOnFailure.Dismiss();
}

bool TQXLDatabase::TableExists(const std::string& TableName) {
  // Unlike GetTablesList, the connection made here stays open.
  if (!Connected()) Open();
  return FHandle->TableExists(TableName);
}

bool TQXLDatabase::Exists() { return FileSystem().Exists(FDatabaseFileName); }

void TQXLDatabase::StartTransaction() {
  CheckActive();
  // Only one transaction at a time: a second start is refused before the handle is asked.
  if (FHandle->FInTransaction) DatabaseError("Database is already within a transaction", this);
  FHandle->StartTransaction();
}

void TQXLDatabase::Commit(bool DoFlushBuffers) {
  CheckActive();
  FHandle->Commit(DoFlushBuffers);
}

void TQXLDatabase::Rollback() {
  CheckActive();
  FHandle->Rollback();
}

bool TQXLDatabase::InTransaction() const { return FHandle && FHandle->FInTransaction; }

void TQXLDatabase::FlushBuffers() {
  CheckActive();
  FHandle->FlushBuffers();
}

}  // namespace qxl
