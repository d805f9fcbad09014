/*
 * Makes a scratch task database file with MakeTaskDatabase, opens it as the component "Db" with
 * the file's password in multi-user mode, and replaces its lookup rows with a fixed seed. Exec,
 * Column and Value each run SQL through a fresh query bound to "Db", so they work only while FDb
 * is open. SQL expression registration brackets the database's life: it is registered before the
 * file is made and unregistered after FDb is reset.
 */
#include "tests/user/TaskDatabase.h"

#include <QTextDocument>

#include "Common/TaskSchema.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/memo/MemoStore.h"
#include "gui/richtext/RtfReader.h"
#include "user/sql/BlobText.h"

namespace kemu::testing {

TTaskDatabase::TTaskDatabase() : TTaskDatabase(platform::RealFileSystem()) {}

// FFile names KEMU.qxl inside FDir, which is declared before FFile and so exists when this
// initializer runs.
TTaskDatabase::TTaskDatabase(platform::FileSystem& Files) : FFile(FDir.File("KEMU.qxl")) {
  qxl::RegisterSQLExpressions();
  MakeTaskDatabase(FFile);
  FDb = std::make_unique<qxl::TQXLDatabase>();
  FDb->SetFileSystem(Files);
  FDb->SetDatabaseName("Db");
  FDb->SetDatabaseFileName(FFile);
  FDb->Password = TaskDatabasePassword;
  FDb->MultiUser = true;
  FDb->SilentMode = true;
  FDb->Open();
  // Runs after Open because its queries reach the database only by the name "Db".
  ReplaceLookups();
}

TTaskDatabase::~TTaskDatabase() {
  // The database is closed before the expressions are unregistered, reversing the constructor's
  // order.
  FDb.reset();
  qxl::UnregisterSQLExpressions();
}

std::int32_t TTaskDatabase::Exec(const std::string& Sql) {
  qxl::TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SetParamCheck(false);
  Query.SetSQL({Sql});
  Query.ExecSQL();
  return Query.RowsAffected();
}

std::vector<std::string> TTaskDatabase::Column(const std::string& Sql) {
  qxl::TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SetParamCheck(false);
  Query.SetSQL({Sql});
  Query.Open();
  std::vector<std::string> Values;
  for (Query.First(); !Query.Eof(); Query.Next()) {
    qxl::TField& F = Query.Fields(0);
    // Blob fields are read through ReadBlobText instead of AsString.
    Values.push_back(F.IsNull() ? "NULL" : F.DataType() == qxl::ftBlob ? ReadBlobText(Query, F) : F.AsString());
  }
  return Values;
}

std::string TTaskDatabase::Value(const std::string& Sql) {
  const std::vector<std::string> Values = Column(Sql);
  // Any count but exactly one row gives a count instead, so an empty result yields "rows: 0" and
  // three rows yield "rows: 3".
  return Values.size() == 1 ? Values[0] : "rows: " + std::to_string(Values.size());
}

std::string TTaskDatabase::MemoText(const std::string& MemoId) {
  gui::TMemoStore Store;
  QTextDocument Document;
  // std::stoul throws on a MemoId that is not a number; the stored bytes are read as RTF into the
  // document.
  gui::TRtfReader::Read(Store.Read(static_cast<std::uint32_t>(std::stoul(MemoId))), Document);
  return Document.toPlainText().toStdString();
}

void TTaskDatabase::ReplaceLookups() {
  // The seed's user 0 stays: unassigned tasks point at it.
  for (const char* Sql : {
           "DELETE FROM Memos",
           "DELETE FROM Clients",
           "DELETE FROM Categories",
           "DELETE FROM Priorities",
           "DELETE FROM States",
           "DELETE FROM Users WHERE Id > 0",
           "INSERT INTO Memos(Id, Text) VALUES(1, NULL)",
           "INSERT INTO Clients(Id, Client, Extension) VALUES(1, 'Acme', 1), (2, 'O''Brien: \"x\"', 1)",
           "INSERT INTO Categories(Id, Category, Private, Extension, Template_Id) VALUES (1, 'Bug', 0, 1, NULL), "
           "(2, 'Feature', 0, 2, 1), (3, 'Secret', 1, 3, 0), (4, 'Plain', 0, 4, 0)",
           "INSERT INTO Priorities(Id, Priority, Extension) VALUES (1, 'High', 11), (2, 'Low', 23)",
           "INSERT INTO States(Id, State, Extension) VALUES (1, 'Open', 1), (2, 'Done', 100001)",
           "INSERT INTO Users(Id, Name, Extension) VALUES (1, 'anna', 2), (2, 'ben', 2)",
       })
    Exec(Sql);
  // Memo 1 was inserted with NULL text; a live query then fills it through WriteBlobText rather
  // than as an SQL literal.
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
