#include "engine/datasets/dataset/QXLKeptTemporaryTable.h"

#include <utility>

#include "engine/datasets/table/QXLTable.h"

namespace qxl {

TQXLKeptTemporaryTable::TQXLKeptTemporaryTable() = default;

TQXLKeptTemporaryTable::~TQXLKeptTemporaryTable() { Drop(); }

std::optional<std::string> TQXLKeptTemporaryTable::Take(const std::string& SessionName,
                                                         const std::string& LayoutKey) {
  if (FTableName.empty()) return std::nullopt;
  if (FSessionName != SessionName || FLayoutKey != LayoutKey) {
    // The component's results took another layout: the table is not kept beside the new one.
    Drop();
    return std::nullopt;
  }
  if (FOpenTable) {
    try {
      FOpenTable->Close();
    } catch (...) {
      // The table is dropped, and the taker makes one of its own.
      Drop();
      return std::nullopt;
    }
    FOpenTable.reset();
  }
  std::string Name = std::move(FTableName);
  FTableName.clear();
  FSessionName.clear();
  FLayoutKey.clear();
  return Name;
}

std::unique_ptr<TQXLTable> TQXLKeptTemporaryTable::TakeOpen(const std::string& SessionName,
                                                           const std::string& LayoutKey) {
  if (!FOpenTable) return nullptr;
  if (FSessionName != SessionName || FLayoutKey != LayoutKey || !FOpenTable->Active()) {
    Drop();
    return nullptr;
  }
  std::unique_ptr<TQXLTable> Table = std::move(FOpenTable);
  FTableName.clear();
  FSessionName.clear();
  FLayoutKey.clear();
  return Table;
}

void TQXLKeptTemporaryTable::KeepOpen(std::unique_ptr<TQXLTable> Table, const std::string& LayoutKey) noexcept {
  Drop();
  try {
    FSessionName = Table->SessionName();
    FTableName = Table->TableName();
    FLayoutKey = LayoutKey;
    FOpenTable = std::move(Table);
  } catch (...) {
    // Without memory for the names the table goes at once.
    FTableName.clear();
    try {
      Table->Close();
      Table->DeleteTable();
    } catch (...) {
      // The temporary database forgets the table with the session at the latest.
    }
  }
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
  if (FOpenTable) {
    try {
      FOpenTable->Close();
      FOpenTable->DeleteTable();
    } catch (...) {
      // The temporary database forgets the table with the session at the latest.
    }
    FOpenTable.reset();
    FTableName.clear();
    FSessionName.clear();
    FLayoutKey.clear();
    return;
  }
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
