#include "tests/user/TaskDatabase.h"

#include "engine/datasets/base/Field.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "user/BlobText.h"

namespace kemu::testing {

TTaskDatabase::TTaskDatabase() : FFile(FDir.File("KEMU.qxl"))
{
  qxl::RegisterSQLExpressions();
  {
    qxl::TQXLDatabase Maker;
    Maker.SetDatabaseName("Maker");
    Maker.SetDatabaseFileName(FFile);
    Maker.CreateDatabase();
  }
  FDb = std::make_unique<qxl::TQXLDatabase>();
  FDb->SetDatabaseName("Db");
  FDb->SetDatabaseFileName(FFile);
  FDb->MultiUser = true;
  FDb->Open();
  MakeSchema();
}

TTaskDatabase::~TTaskDatabase()
{
  FDb.reset();
  qxl::UnregisterSQLExpressions();
}

std::int32_t TTaskDatabase::Exec(const std::string& Sql)
{
  qxl::TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SetParamCheck(false);
  Query.SetSQL({Sql});
  Query.ExecSQL();
  return Query.RowsAffected();
}

std::vector<std::string> TTaskDatabase::Column(const std::string& Sql)
{
  qxl::TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SetParamCheck(false);
  Query.SetSQL({Sql});
  Query.Open();
  std::vector<std::string> Values;
  for (Query.First(); !Query.Eof(); Query.Next()) {
    qxl::TField& F = Query.Fields(0);
    Values.push_back(F.IsNull() ? "NULL" : F.DataType() == qxl::ftBlob ? ReadBlobText(Query, F) : F.AsString());
  }
  return Values;
}

std::string TTaskDatabase::Value(const std::string& Sql)
{
  const std::vector<std::string> Values = Column(Sql);
  return Values.size() == 1 ? Values[0] : "rows: " + std::to_string(Values.size());
}

void TTaskDatabase::MakeSchema()
{
  for (const char* Sql : {
           "CREATE TABLE TaskList (Id AUTOINC, UpdateCounter INTEGER NOT NULL, Registered DATE, RegisteredSet INTEGER, "
           "TargetDate DATE, TargetDateSet INTEGER, Finished DATE, Subject VARCHAR(70), Author_Id INTEGER, "
           "Memo_Id INTEGER, Client_Id INTEGER, Category_Id INTEGER, Priority_Id INTEGER, Responsible_Id INTEGER, "
           "State_Id INTEGER, PRIMARY KEY (Id))",
           "CREATE TABLE Memos (Id AUTOINC, Text BLOB, PRIMARY KEY (Id))",
           "CREATE TABLE Clients (Id AUTOINC, Client VARCHAR(80) NOT NULL, Extension BYTE NOT NULL DEFAULT 1, "
           "PRIMARY KEY (Id))",
           "CREATE TABLE Categories (Id INTEGER, Category VARCHAR(40), Private INTEGER, Extension INTEGER, "
           "Template_Id INTEGER, PRIMARY KEY (Id))",
           "CREATE TABLE Priorities (Id INTEGER, Priority VARCHAR(40), Extension INTEGER, PRIMARY KEY (Id))",
           "CREATE TABLE States (Id INTEGER, State VARCHAR(40), Extension INTEGER, PRIMARY KEY (Id))",
           "CREATE TABLE Users (Id AUTOINC, Name VARCHAR(40), Extension INTEGER, PwdKey VARCHAR(32), "
           "Permission VARCHAR(40), Setting_Id INTEGER, PRIMARY KEY (Id))",
           "INSERT INTO Memos(Text) VALUES(NULL)",
           "INSERT INTO Clients(Client, Extension) VALUES('Acme', 1), ('O''Brien: \"x\"', 1)",
           "INSERT INTO Categories VALUES (1, 'Bug', 0, 1, NULL), (2, 'Feature', 0, 2, 1), (3, 'Secret', 1, 3, 0), "
           "(4, 'Plain', 0, 4, 0)",
           "INSERT INTO Priorities VALUES (1, 'High', 11), (2, 'Low', 23)",
           "INSERT INTO States VALUES (1, 'Open', 1), (2, 'Done', 100001)",
           "INSERT INTO Users(Id, Name, Extension) VALUES (0, '(nobody)', 0), (1, 'anna', 2), (2, 'ben', 2)",
       })
    Exec(Sql);
  qxl::TQXLQuery Template;
  Template.SetDatabaseName("Db");
  Template.SetSQL({"SELECT * FROM Memos WHERE Id = 1"});
  Template.SetRequestLive(true);
  Template.Open();
  Template.Edit();
  WriteBlobText(Template, Template.FieldByName("Text"), "A template: steps");
  Template.Post();
}

}  // namespace kemu::testing
