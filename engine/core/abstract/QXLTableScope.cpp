/*
 * Ties a table's read or write scope to an object's lifetime: each constructor begins the scope
 * for a cursor, with a try count and delay, and each destructor ends it. A failed begin throws a
 * "Table is locked" exception carrying the caller's code. TryBegin returns a read scope or a null
 * pointer instead of throwing. A cursor without table data raises error 10260 before any lock is
 * tried.
 */
#include "engine/core/abstract/QXLTableScope.h"

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"

namespace qxl {

namespace {

TQXLTableData& OpenTableOf(TQXLCursor& Cursor) {
  TQXLTableData* Table = Cursor.TableData();
  if (!Table) throw EQXLException(10260, "Nil pointer occured");
  return *Table;
}

[[noreturn]] void RaiseLocked(std::int32_t Code) { throw EQXLException(Code, "Table is locked"); }

}  // namespace

TQXLTableReadScope::TQXLTableReadScope(TQXLTableData& Table, TQXLCursor& Cursor, std::int32_t LockedCode,
                                       std::int32_t TryCount, std::int32_t Delay)
    : FTable(Table), FCursor(Cursor) {
  // A throwing constructor leaves no object behind, so EndReadScope never runs for a scope that
  // was not begun.
  if (!FTable.BeginReadScope(&FCursor, TryCount, Delay)) RaiseLocked(LockedCode);
}

TQXLTableReadScope::TQXLTableReadScope(TQXLCursor& Cursor, std::int32_t LockedCode, std::int32_t TryCount,
                                       std::int32_t Delay)
    : TQXLTableReadScope(OpenTableOf(Cursor), Cursor, LockedCode, TryCount, Delay) {}

std::unique_ptr<TQXLTableReadScope> TQXLTableReadScope::TryBegin(TQXLCursor& Cursor, std::int32_t TryCount,
                                                                 std::int32_t Delay) {
  TQXLTableData& Table = OpenTableOf(Cursor);
  // The object is built only after the begin has succeeded, through the TBegun overload.
  if (!Table.BeginReadScope(&Cursor, TryCount, Delay)) return nullptr;
  return std::unique_ptr<TQXLTableReadScope>(new TQXLTableReadScope(TBegun{}, Table, Cursor));
}

TQXLTableReadScope::~TQXLTableReadScope() {
  // Nothing may escape here, because a destructor is noexcept by default and a throw would call
  // std::terminate.
  try {
    FTable.EndReadScope(&FCursor);
  } catch (...) {
    // A lock that cannot be given back stays to the session's next release.
  }
}

TQXLTableWriteScope::TQXLTableWriteScope(TQXLTableData& Table, TQXLCursor& Cursor, std::int32_t LockedCode,
                                         std::int32_t TryCount, std::int32_t Delay)
    : FTable(Table), FCursor(Cursor) {
  if (!FTable.BeginWriteScope(&FCursor, TryCount, Delay)) RaiseLocked(LockedCode);
}

TQXLTableWriteScope::TQXLTableWriteScope(TQXLCursor& Cursor, std::int32_t LockedCode, std::int32_t TryCount,
                                         std::int32_t Delay)
    : TQXLTableWriteScope(OpenTableOf(Cursor), Cursor, LockedCode, TryCount, Delay) {}

TQXLTableWriteScope::~TQXLTableWriteScope() {
  try {
    FTable.EndWriteScope(&FCursor);
  } catch (...) {
    // A lock that cannot be given back stays to the session's next release.
  }
}

}  // namespace qxl
