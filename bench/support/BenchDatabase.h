#pragma once
// The database file of 4 KiB pages that the engine's benchmarks make anew
// and open.
// Thread rule: the benchmark's thread.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/datasets/components/QXLDatabase.h"

namespace qxl::enginebench {

// File made anew (whatever was there is removed) and opened under Name.
inline std::unique_ptr<TQXLDatabase> OpenNewDatabase(const std::string& File, const std::string& Name, bool MultiUser) {
  std::filesystem::remove(File);
  {
    TQXLDatabase Maker;
    Maker.SetDatabaseName(Name + "Maker");
    Maker.SetDatabaseFileName(File);
    Maker.PageSize = 4096;
    Maker.CreateDatabase();
  }
  auto Db = std::make_unique<TQXLDatabase>();
  Db->Name = Name;
  Db->SetDatabaseName(Name);
  Db->SetDatabaseFileName(File);
  Db->MultiUser = MultiUser;
  Db->Open();
  return Db;
}

}  // namespace qxl::enginebench
