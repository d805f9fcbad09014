/*
 * Finds and configures the database file, and switches the shared datasets when the tab changes.
 * TMainLogic holds references to one database, table and query owned elsewhere, points both
 * datasets at the task database, and records which one the grid shows. ChangePage and Shutdown
 * both clear that record and close both datasets before anything else.
 */
#include "manager/MainLogic.h"

#include "Common/MsgExceptions.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "manager/ManagerTexts.h"

namespace manager {

std::string ResolveDatabaseFile(const std::vector<std::string>& Arguments, const std::string& ProgramDir,
                                const std::function<bool(const std::string&)>& FileExists) {
  // An argument naming a file that does not exist is passed over without error, and the program
  // folder is tried instead.
  if (!Arguments.empty() && FileExists(Arguments.front())) return Arguments.front();
  std::string Beside = ProgramDir;
  // A folder of "/opt/app" becomes "/opt/app/KEMU.qxl"; an empty folder gives a bare "KEMU.qxl".
  if (!Beside.empty() && Beside.back() != '/') Beside += '/';
  Beside += "KEMU.qxl";
  if (FileExists(Beside)) return Beside;
  throw kemu::EMsg("Database file not found!", IdDbFileNotFound, 0);
}

void SetUpDatabase(qxl::TQXLDatabase& Db, const std::string& FileName) {
  Db.SetDatabaseName(kemu::TaskDatabaseName);
  Db.SetSessionName("Default");
  Db.MultiUser = true;
  Db.Exclusive = false;
  Db.MaxConnections = MaxConnections;
  Db.SetDatabaseFileName(FileName);
  Db.Password = kemu::TaskDatabasePassword;
}

TMainLogic::TMainLogic(qxl::TQXLDatabase& Db, qxl::TQXLTable& Table, qxl::TQXLQuery& Query)
    : FDb(Db), FTable(Table), FQuery(Query) {
  FTable.SetDatabaseName(kemu::TaskDatabaseName);
  FQuery.SetDatabaseName(kemu::TaskDatabaseName);
}

const TPageDef& TMainLogic::ChangePage(std::int32_t Index) {
  FGridDataSet = nullptr;
  FTable.Close();
  FQuery.Close();
  const TPageDef& Page = PageDef(Index);
  switch (Page.Kind) {
    case TPageKind::Form: break;
    case TPageKind::GridOverQuery:
      FQuery.SetSQL({Page.Sql});
      FQuery.SetRequestLive(true);
      FQuery.Open();
      FGridDataSet = &FQuery;
      break;
    case TPageKind::GridOverTable:
      FTable.SetTableName(Page.TableName);
      FTable.SetIndexName(Page.IndexName);
      FTable.Open();
      FGridDataSet = &FTable;
      break;
  }
  return Page;
}

void TMainLogic::Shutdown() {
  FGridDataSet = nullptr;
  FTable.Close();
  FQuery.Close();
  FDb.Close();
}

}  // namespace manager
