/*
 * Builds the manager's task database in a scratch folder with the engine's table objects, then
 * opens it again for the tests. A temporary "Maker" database component owns the file while
 * MakeManagerDatabase creates each table and posts its rows, and it closes the file when done.
 * TManagerDbScope then registers the SQL expressions, builds the file and opens its own database
 * component through SetUpDatabase. Column and Exec reach that open component by the task database
 * name, so they work only while a scope is alive.
 */
#include "tests/manager/ManagerTestDb.h"

#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "manager/MainLogic.h"
#include "manager/ManagerTexts.h"

namespace manager::testing {

using namespace qxl;

namespace {

// Every table is bound to the "Maker" alias, so it can only be created or filled while
// MakeManagerDatabase's Maker is open.
std::unique_ptr<TQXLTable> NewTable(const std::string& Name) {
  auto T = std::make_unique<TQXLTable>();
  T->SetDatabaseName("Maker");
  T->SetTableName(Name);
  return T;
}

// Each lookup table gets an autoincrement Id as primary key, an 80-wide name column and an
// Extension index; Categories also gets Private and Template_Id.
void Lookup(const std::string& Name, const std::string& Column, const std::vector<std::string>& Rows,
            bool Categories = false) {
  std::unique_ptr<TQXLTable> T = NewTable(Name);
  T->AdvFieldDefs().Add("Id", aftAutoInc, 0, false);
  T->AdvFieldDefs().Add(Column, aftString, 80, false);
  if (Categories) T->AdvFieldDefs().Add("Private", aftInteger, 0, false);
  T->AdvFieldDefs().Add("Extension", aftInteger, 0, false);
  if (Categories) T->AdvFieldDefs().Add("Template_Id", aftInteger, 0, false);
  T->AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
  T->AdvIndexDefs().Add("ExtensionAscIdx", "Extension", TIndexOptions{});
  T->CreateTable();
  T->Open();
  // Extension counts up in row order, so Priorities ends up with High=1 and Low=2.
  std::int32_t Rank = 0;
  for (const std::string& Row : Rows) {
    T->Append();
    T->FieldByName(Column).SetAsString(Row);
    T->FieldByName("Extension").SetAsInteger(++Rank);
    if (Categories) T->FieldByName("Private").SetAsInteger(0);
    T->Post();
  }
}

void MakeClients(bool OldStructure, std::int32_t OldClientWidth) {
  std::unique_ptr<TQXLTable> T = NewTable("Clients");
  T->AdvFieldDefs().Add("Id", aftAutoInc, 0, false);
  // The old structure passes false for the last flag, giving the nullable Client and Extension the
  // header describes, and takes Client's width from the options.
  T->AdvFieldDefs().Add("Client", aftString, OldStructure ? OldClientWidth : 80, !OldStructure);
  TQXLAdvFieldDef& Extension = T->AdvFieldDefs().Add("Extension", aftByte, 0, !OldStructure);
  if (!OldStructure) Extension.DefaultValue.SetAsByte(1);
  T->AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
  T->CreateTable();
  T->Open();
  for (const char* Name : {"Alpha Ltd", "Beta & Sons", "Gamma"}) {
    T->Append();
    T->FieldByName("Client").SetAsString(Name);
    T->FieldByName("Extension").SetAsInteger(1);
    T->Post();
  }
  // Appended after the three named rows, these become Id 4 (no Client, Extension 2) and Id 5
  // ("Delta", no Extension). The process tests rely on both: Id 4's null Client and a total of
  // five rows.
  if (OldStructure) {
    // What older versions left behind: a nameless client, one without extension.
    T->Append();
    T->FieldByName("Extension").SetAsInteger(2);
    T->Post();
    T->Append();
    T->FieldByName("Client").SetAsString("Delta");
    T->Post();
  }
}

// Users and Memos are created with their columns but no rows.
void MakeUsers() {
  std::unique_ptr<TQXLTable> T = NewTable("Users");
  TQXLAdvFieldDefs& D = T->AdvFieldDefs();
  D.Add("Id", aftAutoInc, 0, false);
  D.Add("Name", aftString, 40, false);
  D.Add("Extension", aftInteger, 0, false);
  D.Add("PwdKey", aftString, 32, false);
  D.Add("Permission", aftString, 40, false);
  D.Add("Setting_Id", aftInteger, 0, false);
  T->AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
  T->CreateTable();
}

void MakeMemos() {
  std::unique_ptr<TQXLTable> T = NewTable("Memos");
  T->AdvFieldDefs().Add("Id", aftAutoInc, 0, false);
  T->AdvFieldDefs().Add("Text", aftBlob, 0, false);
  T->AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
  T->CreateTable();
}

void MakeTexts(const TDbOptions& Options) {
  std::unique_ptr<TQXLTable> T = NewTable("AppInternals");
  T->AdvFieldDefs().Add("Id", aftInteger, 0, true);
  T->AdvFieldDefs().Add("Data", aftString, 250, false);
  T->AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
  T->CreateTable();
  T->Open();
  // Without this row AppInternals stays empty. Id 101 is the same row that SetDatabaseVersionSql
  // updates.
  if (Options.WithVersionRow) {
    T->Append();
    T->FieldByName("Id").SetAsInteger(101);
    T->FieldByName("Data").SetAsString(Options.Version);
    T->Post();
  }
  std::unique_ptr<TQXLTable> Texts = NewTable("AppTexts");
  Texts->AdvFieldDefs().Add("Id", aftInteger, 0, true);
  Texts->AdvFieldDefs().Add("Text", aftString, 120, false);
  Texts->AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
  Texts->CreateTable();
  Texts->Open();
  for (std::int32_t Id : {1, 2}) {
    Texts->Append();
    Texts->FieldByName("Id").SetAsInteger(Id);
    Texts->FieldByName("Text").SetAsString("Caption " + std::to_string(Id));
    Texts->Post();
  }
}

}  // namespace

// Maker is closed at the end so the file is released before the scope opens it under the task
// database name.
void MakeManagerDatabase(const std::string& File, const TDbOptions& Options) {
  TQXLDatabase Maker;
  Maker.SetDatabaseName("Maker");
  Maker.SetDatabaseFileName(File);
  Maker.Password = kemu::TaskDatabasePassword;
  Maker.CreateDatabase();
  Maker.Open();
  MakeClients(Options.OldStructure, Options.OldClientWidth);
  Lookup("Categories", "Category", {"Support", "Sales"}, true);
  Lookup("Priorities", "Priority", {"High", "Low"});
  Lookup("States", "State", {"Open", "Done"});
  MakeUsers();
  MakeMemos();
  MakeTexts(Options);
  Maker.Close();
}

// A null field is returned as "<null>" so that tests can tell it apart from an empty string.
std::vector<std::string> Column(const std::string& Sql, const std::string& Field) {
  TQXLQuery Q;
  Q.SetDatabaseName(kemu::TaskDatabaseName);
  Q.SetSQL({Sql});
  Q.Open();
  std::vector<std::string> Result;
  for (Q.First(); !Q.Eof(); Q.Next())
    Result.push_back(Q.FieldByName(Field).IsNull() ? "<null>" : Q.FieldByName(Field).AsString());
  return Result;
}

void Exec(const std::string& Sql) {
  TQXLQuery Q;
  Q.SetDatabaseName(kemu::TaskDatabaseName);
  Q.SetSQL({Sql});
  Q.ExecSQL();
}

// FFile is taken from FDir, which works only because FDir is declared before FFile; the engine
// scope is declared first of all.
TManagerDbScope::TManagerDbScope(const TDbOptions& Options) : FFile(FDir.File("KEMU.qxl")) {
  RegisterSQLExpressions();
  MakeManagerDatabase(FFile, Options);
  FDb = std::make_unique<TQXLDatabase>();
  SetUpDatabase(*FDb, FFile);
  FDb->Open();
}

// The database is closed before the expressions are unregistered; the scratch folder and the
// engine scope go afterwards, in reverse order of declaration.
TManagerDbScope::~TManagerDbScope() {
  FDb.reset();
  UnregisterSQLExpressions();
}

}  // namespace manager::testing
