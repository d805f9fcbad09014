#include "engine/datasets/components/QXLKeptTables.h"

#include "engine/core/values/QXLShortString.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {

TQXLKeptTables::TQXLKeptTables() = default;

TQXLKeptTables::~TQXLKeptTables() { Clear(); }

std::unique_ptr<TQXLTable> TQXLKeptTables::Take(const std::string& TableName) {
  for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) {
    if (!SameNameIgnoringCase((*it)->TableName(), TableName)) continue;
    std::unique_ptr<TQXLTable> Table = std::move(*it);
    FTables.erase(std::next(it).base());
    return Table;
  }
  return nullptr;
}

void TQXLKeptTables::Keep(std::unique_ptr<TQXLTable> Table) noexcept {
  if (!Table) return;
  try {
    if (!Table->CloseKeepingHandle()) return;
    if (FTables.size() >= Capacity) FTables.erase(FTables.begin());
    FTables.push_back(std::move(Table));
  } catch (...) {
    // The table goes with its failure: the statement that used it has ended.
  }
}

void TQXLKeptTables::KeepInItsDatabase(std::unique_ptr<TQXLTable>& Table) noexcept {
  if (!Table) return;
  // Only the database the table was opened in may open it again.
  if (TQXLDatabase* Db = Table->Database()) Db->KeptTables().Keep(std::move(Table));
  Table.reset();
}

void TQXLKeptTables::Clear() noexcept {
  // The newest first, as a statement's tables would have closed.
  while (!FTables.empty()) FTables.pop_back();
}

}  // namespace qxl
