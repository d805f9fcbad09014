// The work of a view over a task table joined to lookup tables on their keys
// grows with the rows it returns and the rows its filter reads, not with the
// lookup tables' sizes: each lookup is sought through its key's index for the
// rows that pass the filter, never sorted or read whole. Work is counted as
// the reads of the database file from a cold page cache (a fresh connection).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;

namespace {

constexpr std::int32_t Tasks = 300;
constexpr std::int32_t Referenced = 40;  // lookup keys the tasks use: 1 .. 40

class ViewWork : public ::testing::Test {
protected:
  void SetUp() override { RegisterSQLExpressions(); }
  void TearDown() override {
    Db.reset();
    UnregisterSQLExpressions();
  }

  // A task database whose two lookup tables have LookupRows rows each.
  void MakeDatabase(const std::string& File, std::int32_t LookupRows) {
    {
      TQXLDatabase Maker;
      Maker.SetDatabaseName("Maker");
      Maker.SetDatabaseFileName(File);
      Maker.CreateDatabase();
    }
    Connect(File);
    for (const char* Name : {"Clients", "Users"}) {
      TQXLTable T;
      T.SetDatabaseName("Db");
      T.SetTableName(Name);
      T.AdvFieldDefs().Add("Id", aftInteger, 0, true);
      T.AdvFieldDefs().Add("Name", aftString, 40, false);
      T.AdvIndexDefs().Add("PK", "Id", TIndexOptions{ixPrimary});
      T.CreateTable();
      T.Open();
      Db->StartTransaction();
      for (std::int32_t Id = 1; Id <= LookupRows; ++Id) {
        T.Append();
        T.Fields(0).SetAsInteger(Id);
        T.Fields(1).SetAsString(std::string(Name) + " " + std::to_string(Id) + std::string(24, '.'));
        T.Post();
      }
      Db->Commit(false);
    }
    TQXLTable T;
    T.SetDatabaseName("Db");
    T.SetTableName("TaskList");
    for (const char* Field : {"Id", "Client_Id", "Author_Id", "Open"}) T.AdvFieldDefs().Add(Field, aftInteger, 0, false);
    T.AdvIndexDefs().Add("PK", "Id", TIndexOptions{ixPrimary});
    T.CreateTable();
    T.Open();
    Db->StartTransaction();
    for (std::int32_t Id = 1; Id <= Tasks; ++Id) {
      T.Append();
      T.Fields(0).SetAsInteger(Id);
      T.Fields(1).SetAsInteger(1 + Id % Referenced);
      T.Fields(2).SetAsInteger(1 + (Id * 7) % Referenced);
      T.Fields(3).SetAsInteger(Id % 10 == 0 ? 1 : 0);
      T.Post();
    }
    Db->Commit(false);
  }

  void Connect(const std::string& File) {
    Db.reset();
    Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    Db->SetFileSystem(Files);
    Db->MultiUser = true;
    Db->Open();
  }

  // The reads of the file one run of Text makes on a fresh connection, and
  // the rows it gave.
  int ReadsOf(const std::string& File, const std::string& Text, std::int64_t& Rows) {
    Connect(File);
    const int Before = Files.Reads();
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Text);
    Query.Open();
    Rows = 0;
    for (Query.First(); !Query.Eof(); Query.Next()) ++Rows;
    Query.Close();
    return Files.Reads() - Before;
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  platform::test::FaultyFileSystem Files;
  std::unique_ptr<TQXLDatabase> Db;
};

TEST_F(ViewWork, GrowsWithTheRowsReadNotWithTheLookupTables) {
  const std::string Small = Dir.File("small.qxl"), Large = Dir.File("large.qxl");
  MakeDatabase(Small, Referenced);
  MakeDatabase(Large, 6000);
  for (const std::string View :
       {"SELECT TaskList.Id, Clients.Name AS Client, Users.Name AS Author FROM TaskList "
        "INNER JOIN Clients ON (TaskList.Client_Id = Clients.Id) "
        "INNER JOIN Users ON (TaskList.Author_Id = Users.Id) WHERE (TaskList.Open = 1) ORDER BY Client",
        "SELECT TaskList.Id, Clients.Name AS Client, Users.Name AS Author FROM TaskList "
        "LEFT JOIN Clients ON (TaskList.Client_Id = Clients.Id) "
        "LEFT JOIN Users ON (TaskList.Author_Id = Users.Id) WHERE (TaskList.Open = 1)",
        "SELECT TaskList.*, Users.Name FROM TaskList INNER JOIN Users ON (TaskList.Author_Id = Users.Id) "
        "WHERE TaskList.Id = 17"}) {
    SCOPED_TRACE(View);
    std::int64_t SmallRows = 0, LargeRows = 0;
    const int SmallReads = ReadsOf(Small, View, SmallRows);
    const int LargeReads = ReadsOf(Large, View, LargeRows);
    EXPECT_EQ(SmallRows, LargeRows);
    EXPECT_GT(SmallRows, 0);
    // 6,000 rows of a lookup fill well over a hundred pages; a seek per row
    // read reads a few more index levels at most.
    EXPECT_LE(LargeReads, SmallReads + 24) << "reads with small lookups: " << SmallReads;
  }
}

}  // namespace
