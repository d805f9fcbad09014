#pragma once
// The locks a data statement holds outside a transaction: the table data
// lock of the process for the whole statement, and the table's write lock
// (RW, with XIRW when it can be had at once) for the statement's batch,
// with the table's write scope, so that its changes reload nothing.
// Waiting for the write lock gives the table data lock up between tries, so
// that other cursors of the process on the table get on meanwhile. Both
// are released on every way out of their scope.
//
// Threads: used by the thread that runs the statement.
#include <cstdint>
#include <memory>

namespace qxl {

class TQXLCursor;
class TQXLTableWriteScope;

class TQXLTableDataLock {
public:
  explicit TQXLTableDataLock(TQXLCursor& Cursor);
  ~TQXLTableDataLock();
  TQXLTableDataLock(const TQXLTableDataLock&) = delete;
  TQXLTableDataLock& operator=(const TQXLTableDataLock&) = delete;

private:
  TQXLCursor& FCursor;
};

// The table data lock given up for the scope and taken again after it: a
// subquery that runs per row plans and opens tables, which takes the session
// lock that opening a database takes before the section this lock is. The
// table's write lock stays, so other users' changes stay out; the process's
// other cursors on the table may read meanwhile, as between the write lock's
// tries.
class TQXLTableDataGap {
public:
  explicit TQXLTableDataGap(TQXLCursor& Cursor);
  ~TQXLTableDataGap();
  TQXLTableDataGap(const TQXLTableDataGap&) = delete;
  TQXLTableDataGap& operator=(const TQXLTableDataGap&) = delete;

private:
  TQXLCursor& FCursor;
};

// The table's write scope when the write lock can be had at once, else
// nullptr (each change then waits for the lock itself, as without a scope).
// Raises what loading the counters raises.
std::unique_ptr<TQXLTableWriteScope> TryTableWriteScope(TQXLCursor& Cursor);

// The table's write lock RW, with XIRW taken in the same step when the table
// allows it at once (XIRWGranted); without it the caller asks for XIRW
// itself. As the cursor's LockTable, through the cursor's table when it has one.
bool LockTableForWrite(TQXLCursor& Cursor, std::int32_t TryCount, std::int32_t Delay, bool& XIRWGranted);

class TQXLTableWriteLock {
public:
  static constexpr std::int32_t Tries = 1125;
  static constexpr std::int32_t DelayMS = 80;

  // Needs the table data lock held. Raises Code "Table is locked" when
  // every try failed.
  TQXLTableWriteLock(TQXLCursor& Cursor, std::int32_t Code);
  ~TQXLTableWriteLock();
  TQXLTableWriteLock(const TQXLTableWriteLock&) = delete;
  TQXLTableWriteLock& operator=(const TQXLTableWriteLock&) = delete;

private:
  void Release();

  TQXLCursor& FCursor;
  bool FXIRW = false;
  std::unique_ptr<TQXLTableWriteScope> FScope;
};

}  // namespace qxl
