// A statement that reaches one task by its key reads about as many pages
// from a task list of 40,000 tasks as from one of 400: it walks the key's
// index to its row and touches nothing else of the table. A statement that
// scans the table, sorts it into a temporary index or copies it reads pages
// in proportion to the tasks, hundreds more in the larger file. Each count is
// taken on a cold cache (the database opened again just before), so that
// every page the statement needs is read from the file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

constexpr std::int32_t FewTasks = 400;
constexpr std::int32_t ManyTasks = 40000;
// Reads the larger file's deeper trees may add: a level or two more in each
// tree a change walks, and the neighbours a deletion looks at. A statement
// that reads the whole table reads about 900 pages more.
constexpr int Slack = 16;

// A task database of the user program's shape on a file of its own, opened
// multi-user through a file system that counts the calls.
class TTaskFile {
public:
  TTaskFile(const std::string& Name, const std::string& File, std::int32_t Tasks) : FName(Name) {
    {
      TQXLDatabase Maker;
      Maker.SetDatabaseName(Name + "Maker");
      Maker.SetDatabaseFileName(File);
      Maker.CreateDatabase();
    }
    FDb.SetDatabaseName(Name);
    FDb.SetDatabaseFileName(File);
    FDb.SetFileSystem(FFiles);
    FDb.MultiUser = true;
    FDb.Open();
    Exec("CREATE TABLE TaskList (Id AUTOINC(INTEGER), UpdateCounter INTEGER NOT NULL, Subject VARCHAR(70), "
         "Author_Id INTEGER, Memo_Id INTEGER, State_Id INTEGER, PRIMARY KEY (Id))");
    Exec("CREATE TABLE Users (Id AUTOINC(INTEGER), Name VARCHAR(40), PRIMARY KEY (Id))");
    Fill(Tasks);
  }

  void Exec(const std::string& Text) {
    TQXLQuery Query;
    Query.SetDatabaseName(FName);
    Query.SQL().Add(Text);
    Query.ExecSQL();
    FRowsAffected = Query.RowsAffected();
  }
  // The first column of the first row of a live query; -1 for no row.
  std::int64_t Value(const std::string& Text) {
    TQXLQuery Query;
    Query.SetDatabaseName(FName);
    Query.SetRequestLive(true);
    Query.SQL().Add(Text);
    Query.Open();
    return Query.Eof() ? -1 : Query.Fields(0).AsInteger();
  }
  std::int32_t RowsAffected() const { return FRowsAffected; }

  // The file reads of Step on a cold cache.
  int ColdReads(const std::function<void()>& Step) {
    FDb.Close();
    FDb.Open();
    const int Before = FFiles.Reads();
    Step();
    return FFiles.Reads() - Before;
  }

private:
  void Fill(std::int32_t Tasks) {
    FDb.StartTransaction();
    TQXLTable Users;
    Users.SetDatabaseName(FName);
    Users.SetTableName("Users");
    Users.Open();
    for (std::int32_t U = 1; U <= 50; ++U) {
      Users.Append();
      Users.FieldByName("Name").SetAsString("User " + std::to_string(U));
      Users.Post();
    }
    TQXLTable List;
    List.SetDatabaseName(FName);
    List.SetTableName("TaskList");
    List.Open();
    TField& Counter = List.FieldByName("UpdateCounter");
    TField& Subject = List.FieldByName("Subject");
    TField& Author = List.FieldByName("Author_Id");
    TField& Memo = List.FieldByName("Memo_Id");
    TField& State = List.FieldByName("State_Id");
    for (std::int32_t T = 1; T <= Tasks; ++T) {
      List.Append();
      Counter.SetAsInteger(0);
      Subject.SetAsString("Check item " + std::to_string(T));
      Author.SetAsInteger(1 + T % 50);
      Memo.SetAsInteger(T);
      State.SetAsInteger(1 + T % 6);
      List.Post();
    }
    FDb.Commit(false);
  }

  const std::string FName;
  platform::test::FaultyFileSystem FFiles;
  TQXLDatabase FDb;
  std::int32_t FRowsAffected = 0;
};

struct TPointCase {
  const char* Name;
  // Runs the statement on a task file and checks its answer.
  std::function<void(TTaskFile&)> Step;
};

class PointStatementPages : public ::testing::Test {
protected:
  void SetUp() override { RegisterSQLExpressions(); }
  void TearDown() override { UnregisterSQLExpressions(); }

  // Each case's cold reads on the small and the large file.
  void ExpectFlat(const std::vector<TPointCase>& Cases) {
    std::vector<int> Few, Many;
    {
      TTaskFile File("Few", Dir.File("few.qxl"), FewTasks);
      for (const TPointCase& C : Cases) Few.push_back(File.ColdReads([&] { C.Step(File); }));
    }
    {
      TTaskFile File("Many", Dir.File("many.qxl"), ManyTasks);
      for (const TPointCase& C : Cases) Many.push_back(File.ColdReads([&] { C.Step(File); }));
    }
    for (std::size_t I = 0; I < Cases.size(); ++I)
      EXPECT_LE(Many[I], Few[I] + Slack) << Cases[I].Name << ": " << Few[I] << " reads at " << FewTasks << " tasks";
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
};

TEST_F(PointStatementPages, OneTableStatementsByIdReadAsManyPagesWhateverTheTasks) {
  ExpectFlat({
      {"counter check", [](TTaskFile& F) { EXPECT_EQ(F.Value("SELECT UpdateCounter FROM TaskList WHERE TaskList.Id = 200"), 0); }},
      {"update with the counter check",
       [](TTaskFile& F) {
         F.Exec("UPDATE TaskList SET UpdateCounter = 1, Subject = 'Done' WHERE Id = 200 AND UpdateCounter = 0");
         EXPECT_EQ(F.RowsAffected(), 1);
       }},
      {"insert",
       [](TTaskFile& F) {
         F.Exec("INSERT INTO TaskList(UpdateCounter, Subject, Author_Id, Memo_Id, State_Id) VALUES (0, 'New', 1, 0, 1)");
         EXPECT_EQ(F.RowsAffected(), 1);
       }},
      {"delete by Id",
       [](TTaskFile& F) {
         F.Exec("DELETE FROM TaskList WHERE Id = 300");
         EXPECT_EQ(F.RowsAffected(), 1);
       }},
  });
}

// The join reads its inner side through the key's index; sorting the whole
// task table into a temporary index read 949 pages at 40,000 tasks against 47
// at 400.
TEST_F(PointStatementPages, ALoadWithItsAuthorReadsAsManyPagesWhateverTheTasks) {
  ExpectFlat({{"load with the author's name", [](TTaskFile& F) {
                 EXPECT_EQ(F.Value("SELECT TaskList.*, Users.Name FROM TaskList INNER JOIN Users ON "
                                   "(TaskList.Author_Id = Users.Id) WHERE TaskList.Id = 200"),
                           200);
               }}});
}

// LASTAUTOINC is taken once, without reading the table's rows: copying them
// read 960 pages at 40,000 tasks against 64 at 400.
TEST_F(PointStatementPages, AnInsertAndItsKeyReadAsManyPagesWhateverTheTasks) {
  ExpectFlat({{"insert and its key", [](TTaskFile& F) {
                 F.Exec("INSERT INTO TaskList(UpdateCounter, Subject, Author_Id, Memo_Id, State_Id) VALUES (0, 'New', "
                        "1, 0, 1)");
                 EXPECT_GT(F.Value("SELECT LastAutoinc(TaskList, Id) AS LastId FROM TaskList"), FewTasks);
               }}});
}

}  // namespace
