#pragma once
// What the widget tests share: one Qt application for the test program (on
// the offscreen platform) and a database file with a People table behind a
// live query, as the data widgets meet it in the programs.
#include <QApplication>

#include <memory>
#include <string>

#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"

namespace qxl::test {

// Made once and never destroyed: Qt's own statics (the input devices that
// QTest registers) are gone by the time a static application would end.
inline QApplication& QtApp() {
  static int argc = 1;
  static char name[] = "gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// People(Id, Name NOT NULL, Born): Count rows, Id 1..Count, Name "P<Id>",
// Born 1 January 2000 plus Id days.
class TPeopleDb {
public:
  explicit TPeopleDb(std::int32_t Count) {
    QtApp();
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
    for (std::int32_t id = 1; id <= Count; ++id) {
      people.Append();
      people.FieldByName("Id").SetAsInteger(id);
      people.FieldByName("Name").SetAsString("P" + std::to_string(id));
      people.FieldByName("Born").SetAsDateTime(36526.0 + id);
      people.Post();
    }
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

}  // namespace qxl::test
