/*
 * Cleans up the tables that an interrupted restructure left behind in a database file. It lists
 * the file's tables, and TablesKept decides which name each table should stand under. An old table
 * that was set aside and whose own name is now free gets that name back. A table that has
 * leftovers must then open before those leftovers are deleted. Names are compared in ASCII upper
 * case, and a failed rename or delete is ignored, so that table stays for the next pass.
 */
#include "engine/datasets/movers/QXLRestructureLeftovers.h"

#include <memory>
#include <set>
#include <vector>

#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/CaseMap.h"

namespace qxl {

namespace {

// Builds an inactive component on Name, in the database's session and database, and does nothing
// else; the caller opens it, renames it or drops it.
std::unique_ptr<TQXLTable> TableNamed(TQXLDatabase& Database, const std::string& Name) {
  auto Table = std::make_unique<TQXLTable>();
  Table->SetSessionName(Database.SessionName());
  Table->SetDatabaseName(Database.DatabaseName());
  Table->SetTableName(Name);
  return Table;
}

// Answers true only when both the open and the close succeed; any std::exception gives false.
bool Opens(TQXLDatabase& Database, const std::string& Name) {
  try {
    std::unique_ptr<TQXLTable> Table = TableNamed(Database, Name);
    Table->Open();
    Table->Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::vector<TKeptTable> TablesKept(const std::vector<std::string>& Names) {
  // Own is filled from the whole list first, so a leftover cannot claim a name that an ordinary
  // table later in the list already holds.
  std::set<std::string> Own;
  for (const std::string& Name : Names)
    if (!IsRestructureLeftover(Name)) Own.insert(platform::UpperCaseAscii(Name));
  std::vector<TKeptTable> Kept;
  for (const std::string& Name : Names) {
    if (!IsRestructureLeftover(Name)) {
      Kept.push_back({Name, Name});
      continue;
    }
    const std::string Table = TableOfRestructureName(Name);
    // insert answers false when the name is taken, by an ordinary table or by an earlier leftover
    // of the same table; so for {A, a replaced leftover of B} the result is {A as A, leftover as
    // B}, but with B present the leftover is dropped.
    if (IsReplacedName(Name) && Own.insert(platform::UpperCaseAscii(Table)).second)
      Kept.push_back({Name, Table});
  }
  return Kept;
}

void DropRestructureLeftovers(TQXLDatabase& Database) {
  std::vector<std::string> Names;
  Database.Handle()->GetTablesList(Names);
  // Only the tables that have a leftover are opened: an open of the file
  // costs nothing more when there is none.
  std::set<std::string> Restructured, Whole;
  // Restructured holds the upper-cased names of the tables that have at least one leftover; only
  // those are opened below.
  for (const std::string& Name : Names)
    if (IsRestructureLeftover(Name)) Restructured.insert(platform::UpperCaseAscii(TableOfRestructureName(Name)));
  for (const TKeptTable& Table : TablesKept(Names)) {
    if (!Restructured.count(platform::UpperCaseAscii(Table.KeptAs))) continue;
    // A differing KeptAs marks a set-aside old table; a failed rename is ignored and the open
    // below decides.
    if (Table.Name != Table.KeptAs)
      QXLRunQuietly([&] { TableNamed(Database, Table.Name)->RenameTable(Table.KeptAs); });
    // Whole holds only the tables that opened, so a table that fails to open keeps all its
    // leftovers.
    if (Opens(Database, Table.KeptAs)) Whole.insert(platform::UpperCaseAscii(Table.KeptAs));
  }
  for (const std::string& Name : Names) {
    if (!IsRestructureLeftover(Name) || !Whole.count(platform::UpperCaseAscii(TableOfRestructureName(Name)))) continue;
    // A leftover whose table is not in Whole is kept, and a failed delete is ignored.
    QXLRunQuietly([&] { TableNamed(Database, Name)->DeleteTable(); });
  }
}

}  // namespace qxl
