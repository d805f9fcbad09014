#pragma once
// A statement's hold on a table, for the statement's length. A read scope:
// in a file shared between processes, the shared table lock, the counters
// loaded and the session's temporary indexes brought up to date, once; the
// record reads inside take no lock and reload nothing. A write scope: the
// table's write lock (RW, in a transaction XIRW kept until it ends) and the
// counters loaded once; the changes inside reload nothing. Both give back
// what they took on every way out; a lock that cannot be had raises
// LockedCode "Table is locked" with nothing held, or, through TryBegin,
// gives no scope.
// Thread rule: on the stack (or in the statement object) of the statement's
// thread.
#include <cstdint>
#include <memory>

#include "engine/core/abstract/QXLTableData.h"

namespace qxl {

class TQXLCursor;

class TQXLTableReadScope {
public:
  TQXLTableReadScope(TQXLTableData& Table, TQXLCursor& Cursor, std::int32_t LockedCode,
                     std::int32_t TryCount = TQXLTableData::ReadLockTries,
                     std::int32_t Delay = TQXLTableData::ReadLockDelayMS);
  // On the cursor's open table (10260 when it has none).
  TQXLTableReadScope(TQXLCursor& Cursor, std::int32_t LockedCode, std::int32_t TryCount = TQXLTableData::ReadLockTries,
                     std::int32_t Delay = TQXLTableData::ReadLockDelayMS);
  // nullptr when the lock was refused; other failures raise.
  static std::unique_ptr<TQXLTableReadScope> TryBegin(TQXLCursor& Cursor, std::int32_t TryCount, std::int32_t Delay);
  ~TQXLTableReadScope();
  TQXLTableReadScope(const TQXLTableReadScope&) = delete;
  TQXLTableReadScope& operator=(const TQXLTableReadScope&) = delete;

private:
  struct TBegun {};
  TQXLTableReadScope(TBegun, TQXLTableData& Table, TQXLCursor& Cursor) : FTable(Table), FCursor(Cursor) {}

  TQXLTableData& FTable;
  TQXLCursor& FCursor;
};

class TQXLTableWriteScope {
public:
  TQXLTableWriteScope(TQXLTableData& Table, TQXLCursor& Cursor, std::int32_t LockedCode,
                      std::int32_t TryCount = TQXLTableData::WriteLockTries,
                      std::int32_t Delay = TQXLTableData::WriteLockDelayMS);
  // On the cursor's open table (10260 when it has none).
  TQXLTableWriteScope(TQXLCursor& Cursor, std::int32_t LockedCode,
                      std::int32_t TryCount = TQXLTableData::WriteLockTries,
                      std::int32_t Delay = TQXLTableData::WriteLockDelayMS);
  ~TQXLTableWriteScope();
  TQXLTableWriteScope(const TQXLTableWriteScope&) = delete;
  TQXLTableWriteScope& operator=(const TQXLTableWriteScope&) = delete;

private:
  TQXLTableData& FTable;
  TQXLCursor& FCursor;
};

}  // namespace qxl
