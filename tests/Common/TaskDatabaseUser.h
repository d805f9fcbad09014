#pragma once
// A task database made in a scratch folder and opened as the programs open
// it (the component "Db", the fixed password, several users), with a query
// on it for the tests' SQL.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"

class TTaskDatabaseUser {
public:
  explicit TTaskDatabaseUser(kemu::TTaskDatabaseKind Kind, const std::string& FileName = "kemu.qxl")
      : File(Dir.File(FileName)) {
    qxl::RegisterSQLExpressions();
    kemu::TTaskDatabaseOptions Options;
    Options.Kind = Kind;
    kemu::MakeTaskDatabase(File, Options);
    Db = std::make_unique<qxl::TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    Db->Password = kemu::TaskDatabasePassword;
    Db->MultiUser = true;
    Db->SilentMode = true;
    Db->Open();
    Query.SetDatabaseName("Db");
  }
  ~TTaskDatabaseUser() {
    Query.Close();
    Query.UnPrepare();
    Db.reset();
    qxl::UnregisterSQLExpressions();
  }

  void Exec(const std::string& Sql) {
    Query.SetSQL({Sql});
    Query.ExecSQL();
  }
  // Opens the query on Sql; the caller reads and closes it.
  qxl::TQXLQuery& Select(const std::string& Sql) {
    Query.Close();
    Query.SetSQL({Sql});
    Query.Open();
    return Query;
  }
  // The first column of the first row as text, "<none>" without a row.
  std::string Value(const std::string& Sql) {
    Select(Sql);
    const std::string Text = Query.Eof() ? "<none>" : Query.Fields(0).AsString();
    Query.Close();
    return Text;
  }
  std::int32_t Count(const std::string& Sql) {
    Select(Sql);
    std::int32_t N = 0;
    for (; !Query.Eof(); Query.Next()) ++N;
    Query.Close();
    return N;
  }

  // The bytes of a Memos row's Text, read as the programs read it.
  std::string MemoText(std::int32_t Id) {
    Select("SELECT * FROM Memos WHERE Id = " + std::to_string(Id));
    std::string Text;
    if (!Query.Eof()) {
      qxl::TQXLBLOBStream Stream(Query.FieldByName("Text"), qxl::bmRead);
      Text.resize(static_cast<std::size_t>(Stream.GetSize()));
      if (!Text.empty()) Stream.Read(Text.data(), static_cast<std::int32_t>(Text.size()));
    }
    Query.Close();
    return Text;
  }

  qxl::TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File;
  std::unique_ptr<qxl::TQXLDatabase> Db;
  qxl::TQXLQuery Query;
};
