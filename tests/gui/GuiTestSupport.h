#pragma once
// What the widget tests share: a database file with a People table behind
// a live query, as the data widgets meet it in the programs.
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ExceptionGuard.h"
#include "tests/engine/storage/StorageTestUtil.h"

namespace qxl::test {

// People(Id, Name NOT NULL, Born): Count rows, Id 1..Count, Name "P<Id>",
// Born 1 January 2000 plus Id days.
class TPeopleDb {
public:
  explicit TPeopleDb(std::int32_t Count) {
    RegisterSQLExpressions();
    TQXLDatabase maker;
    maker.SetDatabaseName("Maker");
    maker.SetDatabaseFileName(FFile);
    maker.CreateDatabase();
    FDb = std::make_unique<TQXLDatabase>();
    FDb->SetDatabaseName("Db");
    FDb->SetDatabaseFileName(FFile);
    FDb->Open();
    TQXLTable people;
    people.SetDatabaseName("Db");
    people.SetTableName("People");
    people.AdvFieldDefs().Add("Id", aftInteger, 0, true);
    people.AdvFieldDefs().Add("Name", aftString, 20, true);
    people.AdvFieldDefs().Add("Born", aftDate, 0, false);
    people.AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
    people.CreateTable();
    people.Open();
    // One commit for the whole fill: a commit per row made the large grids'
    // fixture most of their time.
    FDb->StartTransaction();
    for (std::int32_t id = 1; id <= Count; ++id) {
      people.Append();
      people.FieldByName("Id").SetAsInteger(id);
      people.FieldByName("Name").SetAsString("P" + std::to_string(id));
      people.FieldByName("Born").SetAsDateTime(36526.0 + id);
      people.Post();
    }
    FDb->Commit(false);
  }
  ~TPeopleDb() {
    FQuery.reset();
    FDb.reset();
    UnregisterSQLExpressions();
  }

  // A live query of every person by Id, open, with a source.
  TQXLQuery& Query() {
    if (!FQuery) {
      FQuery = std::make_unique<TQXLQuery>();
      FQuery->SetDatabaseName("Db");
      FQuery->SetSQL({"SELECT * FROM People ORDER BY Id"});
      FQuery->SetRequestLive(true);
      FQuery->Open();
      FSource.SetDataSet(FQuery.get());
    }
    return *FQuery;
  }
  TDataSource& Source() {
    Query();
    return FSource;
  }
  const std::string& File() const { return FFile; }

private:
  TQXLEngineScope FEngine;
  TScratchDir FDir;
  std::string FFile = FDir.File("people.qxl");
  std::unique_ptr<TQXLDatabase> FDb;
  TDataSource FSource;
  std::unique_ptr<TQXLQuery> FQuery;
};

// A guard that keeps the messages of what it caught.
struct TRecordingGuard {
  std::vector<std::string> Errors;
  gui::TExceptionGuard Guard{[this](std::exception_ptr E) { Errors.push_back(gui::ExceptionMessage(E)); }};
};

}  // namespace qxl::test
