#pragma once
// The table components a database's statements opened, kept closed between
// statements with their cursors parked (TQXLTable::CloseKeepingHandle), so
// that the next statement on a table opens it again without reading and
// converting its definitions or making its fields anew. A kept component
// holds no lock and no place among the table's cursors: another process may
// change or drop the table meanwhile, which the next open finds out through
// the table's definitions stamp. The database component empties the holder
// before its session goes.
//
// Threads: the thread that runs the database's statements.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qxl {

class TQXLTable;

class TQXLKeptTables {
public:
  // More statement tables than a statement joins seldom take turns.
  static constexpr std::size_t Capacity = 16;

  TQXLKeptTables();
  ~TQXLKeptTables();
  TQXLKeptTables(const TQXLKeptTables&) = delete;
  TQXLKeptTables& operator=(const TQXLKeptTables&) = delete;

  // The component kept last for TableName (as the statement names it,
  // ignoring case), given up; null when none is kept.
  std::unique_ptr<TQXLTable> Take(const std::string& TableName);
  // Closes Table keeping its cursor and holds it; a table that cannot be
  // kept so is closed and freed, and the oldest kept goes when Capacity are
  // held. Raises nothing: a table whose close fails is freed.
  void Keep(std::unique_ptr<TQXLTable> Table) noexcept;
  // Gives a statement's table component, which the statement is done with,
  // to the database it is open in to keep; Table is empty afterwards.
  // Raises nothing.
  static void KeepInItsDatabase(std::unique_ptr<TQXLTable>& Table) noexcept;
  // Frees every component kept. Raises nothing.
  void Clear() noexcept;
  std::size_t Count() const { return FTables.size(); }

private:
  std::vector<std::unique_ptr<TQXLTable>> FTables;  // the oldest first
};

}  // namespace qxl
