#include "engine/datasets/dataset/QXLKeptTemporaryTable.h"

#include <utility>

#include "engine/datasets/table/QXLTable.h"

namespace qxl {

TQXLKeptTemporaryTable::~TQXLKeptTemporaryTable() { Drop(); }

std::optional<std::string> TQXLKeptTemporaryTable::Take(const std::string& SessionName,
                                                         const std::string& LayoutKey) {
  if (FTableName.empty()) return std::nullopt;
  if (FSessionName != SessionName || FLayoutKey != LayoutKey) {
    // The component's results took another layout: the table is not kept beside the new one.
    Drop();
    return std::nullopt;
  }
  std::string Name = std::move(FTableName);
  FTableName.clear();
  FSessionName.clear();
  FLayoutKey.clear();
  return Name;
}

void TQXLKeptTemporaryTable::Keep(const std::string& SessionName, const std::string& TableName,
                                  const std::string& LayoutKey) noexcept {
  Drop();
  try {
    FSessionName = SessionName;
    FTableName = TableName;
    FLayoutKey = LayoutKey;
  } catch (...) {
    // Without memory for the names the table is left to the temporary database.
    FTableName.clear();
  }
}

void TQXLKeptTemporaryTable::Drop() noexcept {
  if (FTableName.empty()) return;
  try {
    TQXLTable Table;
    Table.SetSessionName(FSessionName);
    Table.SetTemporary(true);
    Table.SetTableName(FTableName);
    Table.DeleteTable();
  } catch (...) {
    // The temporary database forgets the table with the session at the latest.
  }
  FTableName.clear();
  FSessionName.clear();
  FLayoutKey.clear();
}

}  // namespace qxl
