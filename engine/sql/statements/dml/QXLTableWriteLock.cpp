#include "engine/sql/statements/dml/QXLTableWriteLock.h"

#include "engine/core/QXLException.h"
#include "engine/core/QXLLockWait.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableScope.h"
#include "platform/Clock.h"

namespace qxl {

TQXLTableDataLock::TQXLTableDataLock(TQXLCursor& Cursor) : FCursor(Cursor) { FCursor.LockTableData(); }

TQXLTableDataLock::~TQXLTableDataLock() {
  try {
    FCursor.UnlockTableData();
  } catch (...) {
    // Leaving a scope never raises; the statement's own error is the one reported.
  }
}

TQXLTableDataGap::TQXLTableDataGap(TQXLCursor& Cursor) : FCursor(Cursor) { FCursor.UnlockTableData(); }

TQXLTableDataGap::~TQXLTableDataGap() {
  try {
    FCursor.LockTableData();
  } catch (...) {
    // Taking it again fails only for a closed cursor, which holds nothing.
  }
}

std::unique_ptr<TQXLTableWriteScope> TryTableWriteScope(TQXLCursor& Cursor) {
  // Only a refusal carries this code: a failure to load is raised as it is.
  constexpr std::int32_t Refused = 20224;
  if (!Cursor.TableData()) return nullptr;
  try {
    return std::make_unique<TQXLTableWriteScope>(Cursor, Refused, 1, 0);
  } catch (const EQXLException& E) {
    if (E.NativeError != Refused) throw;
    return nullptr;
  }
}

bool LockTableForWrite(TQXLCursor& Cursor, std::int32_t TryCount, std::int32_t Delay, bool& XIRWGranted) {
  TQXLTableData* Table = Cursor.TableData();
  XIRWGranted = false;
  if (!Table) return Cursor.LockTable(ltRW, TryCount, Delay, true);
  // XIRW is asked as the statement asks it alone: never after another's SIRW.
  return Table->LockTableWith(Cursor.SessionID(), ltRW, ltXIRW, TryCount, Delay, false, XIRWGranted);
}

TQXLTableWriteLock::TQXLTableWriteLock(TQXLCursor& Cursor, std::int32_t Code) : FCursor(Cursor) {
  bool Locked = false;
  const TQXLLockWait Wait;
  for (std::int32_t Try = 0; Try < Tries && !Locked; ++Try) {
    Locked = LockTableForWrite(FCursor, 1, 0, FXIRW);
    if (Locked || Try + 1 == Tries || Wait.Expired()) break;
    FCursor.UnlockTableData();
    platform::Sleep(DelayMS);
    FCursor.LockTableData();
  }
  if (!Locked) throw EQXLException(Code, "Table is locked");
  try {
    if (!FXIRW) FXIRW = FCursor.LockTable(ltXIRW, 1, 0, false);
    // The write lock is held: the scope's own take of it cannot be refused.
    FScope = std::make_unique<TQXLTableWriteScope>(FCursor, Code, 1, 0);
  } catch (...) {
    Release();
    throw;
  }
}

TQXLTableWriteLock::~TQXLTableWriteLock() { Release(); }

void TQXLTableWriteLock::Release() {
  FScope.reset();
  try {
    if (FXIRW) FCursor.UnlockTable(ltXIRW, true);
  } catch (...) {
    // As above; the write lock is released all the same.
  }
  FXIRW = false;
  try {
    FCursor.UnlockTable(ltRW, true);
  } catch (...) {
    // As above.
  }
}

}  // namespace qxl
