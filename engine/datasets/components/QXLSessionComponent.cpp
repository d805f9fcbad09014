/*
 * Manages a session component: it joins a session list, becomes active either on the list's
 * default session manager or on a manager it owns, and on deactivation closes or frees its
 * databases. FDatabases holds every database attached to the session without owning it, while
 * FOwnedDatabases holds the temporary ones the session made itself. OpenDatabaseForOwner and
 * CloseDatabase keep a reference count per database, and a made database goes once its count
 * reaches zero. The list's recursive SessionLock guards activation, session numbers and database
 * removal.
 */
#include "engine/datasets/components/QXLSessionComponent.h"

#include <algorithm>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"

namespace qxl {

TQXLSession::TQXLSession(const TComponent* Owner, TQXLSessionList* List)
    : FOwner(Owner), FList(List ? List : &SessionList()) {
  // Checked before AddSession, so a session refused here never enters the list.
  CheckAutoSessionOwner(false);
  FList->AddSession(this);
}

TQXLSession::~TQXLSession() {
  FDestroying = true;
  try {
    // Deactivation runs before ReleaseDatabases, so databases are closed while the session still
    // has its manager.
    if (FList) SetActive(false);
  } catch (...) {
    // A database that fails to close cannot stop the session from going.
  }
  ReleaseDatabases();
  if (FList) {
    // Hands back the number taken for the automatic session name.
    if (FSessionNumber >= 0) FList->GiveBackSessionNumber(FSessionNumber);
    FList->RemoveSession(this);
  }
}

TQXLSessionList& TQXLSession::List() const {
  if (!FList) throw EQXLException(20007, "Database Engine is not initialized");
  return *FList;
}

void TQXLSession::ReleaseDatabases() {
  FOwnedDatabases.clear();
  // Databases their owners still hold fall back to the default session.
  std::vector<TQXLDatabase*> Remaining = std::move(FDatabases);
  for (TQXLDatabase* Database : Remaining) Database->SessionGone();
}

void TQXLSession::SetActive(bool Value) {
  // The mutex is recursive because Activate, while holding it, activates the default session
  // through this same method.
  std::lock_guard Guard(List().SessionLock());
  if (Value == Active()) return;
  if (Value)
    Activate();
  else
    Deactivate();
}

void TQXLSession::Activate() {
  // OnStartup runs before the name check, so a handler may still supply the name.
  if (OnStartup) OnStartup(*this);
  if (FSessionName.empty()) DatabaseError("Session name missing", this);
  // A non-default session first activates the default one and then owns its own manager; the
  // default session takes the list's shared one.
  if (!FDefault) {
    if (TQXLSession* Default = List().DefaultSession()) Default->SetActive(true);
    FOwnToken = std::make_unique<TQXLSessionComponentManager>();
    FHandle = FOwnToken.get();
    return;
  }
  List().CreateDefaultSessionManager();
  FHandle = List().GetDefaultSessionManager();
}

void TQXLSession::Deactivate() {
  // The manager being torn down is made current while its databases close.
  List().SetCurrentSessionManager(FHandle);
  for (std::size_t i = FDatabases.size(); i-- > 0;) {
    // Freeing or closing a database may shrink FDatabases, so indexes past the new end are
    // skipped.
    if (i >= FDatabases.size()) continue;
    TQXLDatabase* Database = FDatabases[i];
    // A temporary database is freed only if this session made it; any other is just closed.
    if (!Database->Temporary() || !FreeDatabase(Database)) Database->Close();
  }
  if (FDefault) {
    List().FreeDefaultSessionManager();
  } else {
    FOwnToken.reset();
    TQXLSession* Default = List().DefaultSession();
    // Afterwards the default session's manager becomes current if it is active, otherwise none is.
    List().SetCurrentSessionManager(Default && Default->Active() ? Default->FHandle : nullptr);
  }
  FHandle = nullptr;
}

void TQXLSession::MakeCurrent() {
  if (!Active()) SetActive(true);
  List().SetCurrentSessionManager(FHandle);
}

void TQXLSession::LockSession() {
  std::recursive_mutex& Lock = List().SessionLock();
  Lock.lock();
  // If MakeCurrent throws, the mutex is released instead of staying held.
  TQXLScopeExit UnlockOnFailure([&Lock] { Lock.unlock(); });
  MakeCurrent();
  UnlockOnFailure.Dismiss();
}

void TQXLSession::UnlockSession() { List().SessionLock().unlock(); }

// Activates the session on demand before handing out its manager.
TQXLSessionComponentManager* TQXLSession::Handle() {
  MakeCurrent();
  return FHandle;
}

void TQXLSession::CheckInactive() {
  if (Active()) DatabaseError("Cannot perform this operation on an active session", this);
}

void TQXLSession::SetSessionName(const std::string& Value) {
  // The automatic rename passes this check through FUpdatingAutoSessionName.
  if (FAutoSessionName && !FUpdatingAutoSessionName)
    DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
  CheckInactive();
  // Only non-empty names are checked against other sessions in the list.
  if (!Value.empty()) {
    TQXLSession* Other = List().FindSession(Value);
    if (Other && Other != this) DatabaseErrorFmt(this, "Duplicate session name '%s'", Value);
  }
  FSessionName = Value;
}

void TQXLSession::CheckAutoSessionOwner(bool Enabling) const {
  if (!FOwner) return;
  // Enabling fails on any other session with the same owner; adding fails only when such a session
  // has AutoSessionName on.
  for (std::size_t i = 0, n = FList->Count(); i < n; ++i) {
    const TQXLSession* Other = FList->GetSession(i);
    if (Other == this || Other->FOwner != FOwner) continue;
    if (Enabling) DatabaseError("Cannot enable AutoSessionName property with more than one session on a form or data-module", this);
    if (Other->FAutoSessionName)
      DatabaseErrorFmt(this, "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
                       Other->Name);
  }
}

void TQXLSession::SetAutoSessionName(bool Value) {
  if (Value == FAutoSessionName) return;
  if (Value) {
    CheckInactive();
    CheckAutoSessionOwner(true);
    {
      std::lock_guard Guard(List().SessionLock());
      // The number is taken under the lock, so two sessions cannot get the same one.
      FSessionNumber = List().TakeSessionNumber();
    }
    FAutoSessionName = true;
    UpdateAutoSessionName();
    return;
  }
  if (FSessionNumber >= 0) {
    std::lock_guard Guard(List().SessionLock());
    List().GiveBackSessionNumber(FSessionNumber);
    FSessionNumber = -1;
  }
  FAutoSessionName = false;
}

void TQXLSession::SetName(const std::string& Value) {
  Name = Value;
  if (FAutoSessionName) UpdateAutoSessionName();
}

void TQXLSession::UpdateAutoSessionName() {
  FUpdatingAutoSessionName = true;
  TQXLScopeExit Done([this] { FUpdatingAutoSessionName = false; });
  // Name "Session1" with number 0 gives "Session1_1".
  SetSessionName(platform::Format("%s_%d", Name, FSessionNumber + 1));
  if (!FOwner) return;
  // The other components on the same form follow the session's new name.
  for (std::size_t s = 0; s < List().Count(); ++s) {
    TQXLSession* Session = List().GetSession(s);
    for (std::size_t d = Session->DatabaseCount(); d-- > 0;) {
      TQXLDatabase* Database = Session->GetDatabase(d);
      // Only databases of the same owner whose session name differs are renamed.
      if (Database->Owner() == FOwner && !SameNameIgnoringCase(Database->SessionName(), FSessionName))
        Database->SetSessionName(FSessionName);
    }
  }
}

TQXLDatabase* TQXLSession::FindDatabase(const std::string& DatabaseName) {
  TQXLSessionLock Guard(*this);
  for (TQXLDatabase* Database : FDatabases)
    if (SameNameIgnoringCase(Database->DatabaseName(), DatabaseName) &&
        (!DatabaseName.empty() || Database->Temporary()))
      return Database;
  return nullptr;
}

TQXLDatabase* TQXLSession::OpenDatabaseForOwner(const std::string& DatabaseName, const TComponent* Owner) {
  TQXLSessionLock Guard(*this);
  TQXLDatabase* Database = nullptr;
  // A shared-handle database of the same owner is preferred over any other database of that name.
  if (Owner)
    for (TQXLDatabase* D : FDatabases)
      if (D->Owner() == Owner && D->HandleShared && SameNameIgnoringCase(D->DatabaseName(), DatabaseName)) {
        Database = D;
        break;
      }
  if (!Database) Database = FindDatabase(DatabaseName);
  bool Made = false;
  if (!Database) {
    auto New = std::make_unique<TQXLDatabase>(this, this);
    New->SetDatabaseName(DatabaseName);
    New->SetKeepConnection(KeepConnections);
    New->SetTemporary(true);
    New->SilentMode = true;
    Database = AdoptDatabase(std::move(New));
    Made = true;
  }
  {
    // A database made here is freed if Open fails, so a failed open leaves no entry behind.
    TQXLScopeExit FreeOnFailure([this, Made, Database] {
      if (Made) FreeDatabase(Database);
    });
    Database->Open();
    FreeOnFailure.Dismiss();
  }
  // The count rises only after a successful open: two opens give 2, and it takes two CloseDatabase
  // calls to reach 0.
  Database->SetRefCount(Database->RefCount() + 1);
  return Database;
}

void TQXLSession::CloseDatabase(TQXLDatabase* Database) {
  // The count never drops below zero.
  if (Database->RefCount() > 0) Database->SetRefCount(Database->RefCount() - 1);
  if (Database->RefCount() != 0 || Database->KeepConnection()) return;
  if (!Database->Temporary() || !FreeDatabase(Database)) Database->Close();
}

void TQXLSession::DropConnections() {
  for (std::size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;
    TQXLDatabase* Database = FDatabases[i];
    // Temporary databases that this session did not make are left as they are.
    if (Database->Temporary() && Database->RefCount() == 0) FreeDatabase(Database);
  }
}

TQXLBaseSession* TQXLSession::FindDatabaseHandle(const std::string& DatabaseName) {
  for (TQXLDatabase* Database : FDatabases)
    if (Database->Handle() && Database->HandleShared && SameNameIgnoringCase(Database->DatabaseName(), DatabaseName))
      return Database->Handle();
  return nullptr;
}

void TQXLSession::GetDatabaseNames(std::vector<std::string>& List) {
  std::vector<std::string> Names;
  for (TQXLDatabase* Database : FDatabases) Names.push_back(Database->DatabaseName());
  auto Upper = [](const std::string& S) { return platform::UpperCaseWide(platform::Utf8ToWide(S)); };
  // Sorting by the uppercased wide form puts names that differ only in case next to each other,
  // which std::unique needs to drop them; which spelling survives is not fixed.
  std::sort(Names.begin(), Names.end(), [&](const std::string& A, const std::string& B) { return Upper(A) < Upper(B); });
  Names.erase(std::unique(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) {
                return SameNameIgnoringCase(A, B);
              }),
              Names.end());
  List = std::move(Names);
}

void TQXLSession::GetTableNames(const std::string& DatabaseName, std::vector<std::string>& List) {
  List.clear();
  // An empty name yields an empty list and opens nothing.
  if (DatabaseName.empty()) return;
  TQXLDatabase* Database = OpenDatabase(DatabaseName);
  // The close balances the open even when listing the tables throws.
  TQXLScopeExit CloseAtEnd([this, Database] { CloseDatabase(Database); });
  Database->Handle()->GetTablesList(List);
}

void TQXLSession::AddDatabase(TQXLDatabase* Database) {
  FDatabases.push_back(Database);
  DBNotification(TQXLDatabaseEvent::dbAdd, Database);
}

void TQXLSession::RemoveDatabase(TQXLDatabase* Database) {
  if (FList) {
    std::lock_guard Guard(FList->SessionLock());
    std::erase(FDatabases, Database);
  } else {
    std::erase(FDatabases, Database);
  }
  DBNotification(TQXLDatabaseEvent::dbRemove, Database);
}

void TQXLSession::DBNotification(TQXLDatabaseEvent Event, TQXLDatabase* Database) {
  if (OnDBNotify) OnDBNotify(Event, Database);
}

TQXLDatabase* TQXLSession::AdoptDatabase(std::unique_ptr<TQXLDatabase> Database) {
  FOwnedDatabases.push_back(std::move(Database));
  return FOwnedDatabases.back().get();
}

bool TQXLSession::FreeDatabase(TQXLDatabase* Database) {
  auto Owned = std::find_if(FOwnedDatabases.begin(), FOwnedDatabases.end(),
                            [Database](const std::unique_ptr<TQXLDatabase>& D) { return D.get() == Database; });
  if (Owned == FOwnedDatabases.end()) return false;
  // The entry leaves FOwnedDatabases before the database is destroyed. Returns false for databases
  // the session did not make.
  std::unique_ptr<TQXLDatabase> Freed = std::move(*Owned);
  FOwnedDatabases.erase(Owned);
  Freed.reset();
  return true;
}

}  // namespace qxl
