// The lock manager's sessions that leave: a session gives back what it holds
// but its open tables' locks, and when a release runs out (another process
// keeps a table's locks file past the wait), its locks are its process's
// from then on. They stay listed under the session's number, which stays
// taken so that no session of any process is given it with them, every lock
// action of any session makes one more try at each, without a pause, and
// the number is given back once the last went. A close of the file gives
// them back with it.
#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"
#include "engine/storage/locks/QXLLockAction.h"
#include "engine/storage/locks/QXLTableLocksFile.h"

namespace qxl {

bool TQXLDatabaseTableLockManager::ReleaseLeftLocks(std::int32_t SessionID) {
  const TAction Action(*this);
  RetryLeftSessions();
  return ReleaseSessionLocks(SessionID, ReleaseTries);
}

bool TQXLDatabaseTableLockManager::LeaveSession(std::int32_t SessionID) {
  const TAction Action(*this);
  RetryLeftSessions();
  if (ReleaseSessionLocks(SessionID, ReleaseTries)) return true;
  FLeftSessions.push_back(SessionID);
  return false;
}

bool TQXLDatabaseTableLockManager::ReleaseSessionLocks(std::int32_t SessionID, std::int32_t Tries) {
  TQXLTableLockList& Locks = List(SessionID);
  auto Left = [&] {
    std::vector<TQXLTableLockItem> Items;
    for (const TQXLTableLockItem& Item : Locks.Items())
      if ((Item.LockType != ltIS && Item.LockType != ltX) || Item.ReleasePending) Items.push_back(Item);
    return Items;
  };
  for (const TQXLTableLockItem& Item : Left()) {
    // Gone already with a lock released before it.
    if (!Locks.LockExists(Item.LockType, Item.LocksFilePageNo)) continue;
    TQXLTableLocksFile File(LPageManager);
    File.OpenFile(Item.LocksFilePageNo);
    if (Item.LockType == ltU)
      ReleaseRecordLock(SessionID, File, Tries);
    else
      ReleaseTableLock(SessionID, Item.LockType, File, true, Tries);
  }
  return Left().empty();
}

void TQXLDatabaseTableLockManager::RetryLeftSessions() {
  // A copy: the list loses each number whose locks all went.
  const std::vector<std::int32_t> Left = FLeftSessions;
  for (const std::int32_t SessionID : Left) {
    if (!ReleaseSessionLocks(SessionID, 1)) continue;
    std::erase(FLeftSessions, SessionID);
    FFreedNumbers.push_back(SessionID);
  }
}

void TQXLDatabaseTableLockManager::ReleaseFreedNumbers() {
  std::vector<std::int32_t> Freed;
  {
    std::lock_guard Guard(FCSect);
    Freed.swap(FFreedNumbers);
  }
  for (const std::int32_t SessionID : Freed) {
    bool Released = !FReleaseNumber;
    if (!Released) QXLRunQuietly([&] { Released = FReleaseNumber(SessionID); });
    if (Released) continue;
    // Its locks went; only the number waits for the next action.
    std::lock_guard Guard(FCSect);
    FLeftSessions.push_back(SessionID);
  }
}

}  // namespace qxl
