#pragma once
// A database file of its own in a scratch folder, opened as the database
// component "Db", with SQL run through query components the way the
// programs run it. The SQL layer's expressions answer filters and defaults
// while the fixture lives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/FaultyFileSystem.h"

namespace qxl::testsupport {

// Every row's values as text, "|" between columns, in the result's order.
inline std::vector<std::string> RowTexts(TQXLDataSet& Result) {
  std::vector<std::string> Rows;
  for (Result.First(); !Result.Eof(); Result.Next()) {
    std::string Row;
    for (std::int32_t i = 0; i < Result.FieldCount(); ++i)
      Row += (i > 0 ? "|" : "") + (Result.Fields(i).IsNull() ? std::string("NULL") : Result.Fields(i).AsString());
    Rows.push_back(Row);
  }
  return Rows;
}

// Makes an empty database file at File (pages of PageSize bytes; 0 keeps
// the default).
inline void MakeDatabaseFile(const std::string& File, std::int32_t PageSize = 0) {
  TQXLDatabase Maker;
  Maker.SetDatabaseName("Maker");
  Maker.SetDatabaseFileName(File);
  if (PageSize > 0) Maker.PageSize = PageSize;
  Maker.CreateDatabase();
}

// Runs Text on the database component "Db" through a query of its own.
inline void RunSql(const std::string& Text) {
  TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SQL().Add(Text);
  Query.ExecSQL();
}

// The first column of every row Text gives on "Db", each followed by ";".
inline std::string FirstColumnRows(const std::string& Text) {
  TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SQL().Add(Text);
  Query.Open();
  std::string Seen;
  for (Query.First(); !Query.Eof(); Query.Next()) Seen += Query.Fields(0).AsString() + ";";
  return Seen;
}

class SqlFileFixture : public ::testing::Test {
protected:
  SqlFileFixture() { RegisterSQLExpressions(); }
  ~SqlFileFixture() override {
    Db.reset();
    UnregisterSQLExpressions();
  }

  // Makes the file (pages of PageSize bytes; 0 keeps the default) and opens
  // it as "Db"; Configure sees the component before it opens.
  void MakeAndOpen(std::int32_t PageSize = 0, const std::function<void(TQXLDatabase&)>& Configure = {}) {
    MakeDatabaseFile(File, PageSize);
    Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    if (Configure) Configure(*Db);
    Db->Open();
  }

  static void Run(const std::string& Text) { RunSql(Text); }

  // The query of Text, open on its first row.
  static std::unique_ptr<TQXLQuery> Opened(const std::string& Text) {
    auto Query = std::make_unique<TQXLQuery>();
    Query->SetDatabaseName("Db");
    Query->SQL().Add(Text);
    Query->Open();
    return Query;
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  const std::string File = Dir.File("test.qxl");
  // Counts the file's calls for a test that opens "Db" on it (Configure).
  platform::test::FaultyFileSystem Files;
  std::unique_ptr<TQXLDatabase> Db;
};

}  // namespace qxl::testsupport
