#pragma once
// The main window without its widgets: where the database is, how it opens,
// and the tab change, which closes the table and the query before the next
// page sets itself up, so that the live query never stays open under a table.
// Thread rule: the GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/ManagerPages.h"

namespace qxl {
class TDataSet;
class TQXLDatabase;
class TQXLQuery;
class TQXLTable;
}  // namespace qxl

namespace manager {

// The database file: the first argument when that file exists, else KEMU.qxl
// in the program's folder; neither: the error "Database file not found!".
std::string ResolveDatabaseFile(const std::vector<std::string>& Arguments, const std::string& ProgramDir,
                                const std::function<bool(const std::string&)>& FileExists);

// "Db", multi-user, not exclusive, 30 connections, session "Default".
void SetUpDatabase(qxl::TQXLDatabase& Db, const std::string& FileName);

class TMainLogic {
public:
  TMainLogic(qxl::TQXLDatabase& Db, qxl::TQXLTable& Table, qxl::TQXLQuery& Query);

  // Closes both datasets and opens the grid's dataset of the page; a page
  // form sets itself up (the caller shows it). The page's definition.
  const TPageDef& ChangePage(std::int32_t Index);
  // The dataset the shared grid shows, nullptr on a page form.
  qxl::TDataSet* GridDataSet() const { return FGridDataSet; }
  // Closes the datasets and the database (the window goes).
  void Shutdown();

private:
  qxl::TQXLDatabase& FDb;
  qxl::TQXLTable& FTable;
  qxl::TQXLQuery& FQuery;
  qxl::TDataSet* FGridDataSet = nullptr;
};

}  // namespace manager
