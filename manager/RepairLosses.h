#pragma once
// What a repair lost, table by table, read from the lines of its log: the
// rows it left out, the values it stored empty (a description that could
// not be read), a copy that failed. The repair's box says it in a few lines
// where its log, a line per record, may be taller than the screen. The log
// is read by the engine's own list of every line its repair writes; a line
// the list does not hold is never taken for no loss.
// Thread rule: none (pure).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace manager {

struct TTableLoss {
  // Empty for rows the log does not say whose they are.
  std::string Table;
  std::int64_t RowsLeftOut = 0;
  // The record after which no record could be reached, 0 when every one
  // could: how many rows lay after it the log does not say.
  std::int64_t UnreachableAfter = 0;
  // Per field, the values stored empty because they could not be read.
  std::map<std::string, std::int64_t> EmptiedFields;
  bool CopyFailed = false;
  // Neither its record page index nor its record count could be read: the
  // rows of pages that could not be read may be lost, uncounted.
  bool RowsUncounted = false;
  // The log says that every row its record pages hold was left out.
  bool EveryRowLeftOut = false;
  // Given back empty where no record count of it could be read: the rows it
  // held, if any, were lost, and nothing says how many.
  bool EmptyUncounted = false;
  // Fields none of whose values could be copied.
  std::set<std::string> FieldsNotCopied;
  // A line not read here names it, or names no table: the log says what.
  bool Unread = false;
};

// The tables whose lines in Log say they lost something, in the order the
// log first names them.
std::vector<TTableLoss> RepairLosses(const std::string& Log);

// Whether a line of Log says that a table, or an entry of the table list,
// was left out with whatever rows it held: a repaired file that lacks none
// of the tables a program needs may still have lost another's rows.
bool LeavesOutTables(const std::string& Log);

// The tables whose rows a line of Log says were left out and stay in the
// damaged file the repair kept (record pages that came back under no table,
// a definition that did not hold for them, a table the rebuilt file could
// not take, rows that the definitions of several tables held for), by the
// names the lines give. Rows of a table no line names so went with the pages
// the damage took.
std::set<std::string> TablesWithRowsInDamagedFile(const std::string& Log);

// One line for a table's loss, in words ("Memos: 13 texts stored empty
// (descriptions, templates or settings).").
std::string LossLine(const TTableLoss& Loss);

// What Log says each table lost, a line each, as the repair's box says it;
// "" only where every line was read and none said a loss.
std::string LossLines(const std::string& Log);

}  // namespace manager
