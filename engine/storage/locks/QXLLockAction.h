#pragma once
// The lock manager's section around one lock action of a session: entered
// for the action, and once it is left, the numbers of left sessions whose
// locks all went during the action are given back, outside it, since giving
// one back takes the database's section, which callers take before the
// manager's.
// Thread rule: made and ended on the thread of the action.
#include "engine/storage/locks/QXLDatabaseTableLockManager.h"

namespace qxl {

class TQXLDatabaseTableLockManager::TAction {
public:
  // Enter false: the caller holds the section already, and the numbers wait
  // for a later action.
  explicit TAction(TQXLDatabaseTableLockManager& Manager, bool Enter = true) : LManager(Manager), FEntered(Enter) {
    if (FEntered) LManager.FCSect.lock();
  }
  ~TAction() {
    if (!FEntered) return;
    LManager.FCSect.unlock();
    LManager.ReleaseFreedNumbers();
  }
  TAction(const TAction&) = delete;
  TAction& operator=(const TAction&) = delete;

private:
  TQXLDatabaseTableLockManager& LManager;
  bool FEntered;
};

}  // namespace qxl
