// A table the statements of one connection open and close again keeps what
// its first open read (definitions, counters, page indexes) for the next
// statement, holding no lock in between: a statement on an unchanged table
// makes fewer file calls than one that reads the table afresh, while another
// process's commit, index, ALTER TABLE or DROP and CREATE between two
// statements (qxl_store_worker's sql-repeat, run once) is met by the next
// one, and a rollback in this process leaves none of its rows or counters
// behind.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/SqlFileFixture.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;

namespace {

class KeptTablesProcesses : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    // The gates of sql-repeat stand open: each worker runs its statement at once.
    std::ofstream(Gate) << "open\n";
    std::ofstream(Gate + ".second") << "open\n";
  }

  // Sql run once by another process on the file, to its end.
  ::testing::AssertionResult OtherProcessRuns(const std::string& Sql) {
    TWorker Worker({"sql-repeat", File, "-", Gate, Sql, "1"}, Dir.File("w" + std::to_string(++Runs) + ".out"));
    return Worker.Succeeds();
  }

  // Every row of Sql, its columns as text joined by commas; the first row
  // holds the column names.
  std::vector<std::string> Rows(const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName("Db");
    Query.SQL().Add(Sql);
    Query.Open();
    std::vector<std::string> Result(1);
    for (std::int32_t c = 0; c < Query.FieldCount(); ++c)
      Result[0] += (c ? "," : "") + Query.Fields(c).FieldName;
    for (Query.First(); !Query.Eof(); Query.Next()) {
      std::string Row;
      for (std::int32_t c = 0; c < Query.FieldCount(); ++c) Row += (c ? "," : "") + Query.Fields(c).AsString();
      Result.push_back(Row);
    }
    return Result;
  }

  std::string Gate = Dir.File("gate");
  int Runs = 0;
};

TEST_F(KeptTablesProcesses, AnotherProcesssCommitBetweenTwoStatementsIsSeen) {
  Run("CREATE TABLE Items (ID INTEGER, V INTEGER, PRIMARY KEY (ID))");
  Run("INSERT INTO Items VALUES (1, 10), (2, 20)");
  EXPECT_EQ(Rows("SELECT V FROM Items WHERE ID = 1"), (std::vector<std::string>{"V", "10"}));
  ASSERT_TRUE(OtherProcessRuns("UPDATE Items SET V = 11 WHERE ID = 1"));
  EXPECT_EQ(Rows("SELECT V FROM Items WHERE ID = 1"), (std::vector<std::string>{"V", "11"}));
  ASSERT_TRUE(OtherProcessRuns("INSERT INTO Items VALUES (3, 30)"));
  ASSERT_TRUE(OtherProcessRuns("DELETE FROM Items WHERE ID = 2"));
  EXPECT_EQ(Rows("SELECT ID, V FROM Items"), (std::vector<std::string>{"ID,V", "1,11", "3,30"}));
  // This process's change after theirs keeps both.
  EXPECT_EQ(Run("UPDATE Items SET V = V + 1 WHERE ID = 3"), 1);
  std::unique_ptr<TQXLTable> T = Opened("Items");
  EXPECT_EQ(T->RecordCount(), 2);
  EXPECT_EQ(Forward(*T, "V"), (std::vector<std::int32_t>{11, 31}));
}

TEST_F(KeptTablesProcesses, AnotherProcesssStructureChangeIsMetByTheNextStatement) {
  Run("CREATE TABLE Items (ID INTEGER, V INTEGER, PRIMARY KEY (ID))");
  Run("INSERT INTO Items VALUES (1, 10), (2, 20)");
  EXPECT_EQ(Rows("SELECT * FROM Items WHERE ID = 2"), (std::vector<std::string>{"ID,V", "2,20"}));

  // A new index: this process's next change keeps it up to date, so that a
  // search through it by the other process finds the row.
  ASSERT_TRUE(OtherProcessRuns("CREATE INDEX ByV ON Items (V)"));
  EXPECT_EQ(Opened("Items")->AdvIndexDefs().Count(), 2);
  EXPECT_EQ(Run("UPDATE Items SET V = 25 WHERE ID = 2"), 1);
  ASSERT_TRUE(OtherProcessRuns("DELETE FROM Items WHERE V = 25"));
  EXPECT_EQ(Rows("SELECT ID FROM Items"), (std::vector<std::string>{"ID", "1"}));

  ASSERT_TRUE(OtherProcessRuns("ALTER TABLE Items ADD (W INTEGER)"));
  EXPECT_EQ(Rows("SELECT * FROM Items WHERE ID = 1"), (std::vector<std::string>{"ID,V,W", "1,10,"}));
  EXPECT_EQ(Run("UPDATE Items SET W = 5 WHERE ID = 1"), 1);
  EXPECT_EQ(Rows("SELECT * FROM Items WHERE ID = 1"), (std::vector<std::string>{"ID,V,W", "1,10,5"}));

  // The same name made again with other fields and rows.
  ASSERT_TRUE(OtherProcessRuns("DROP TABLE Items"));
  ASSERT_TRUE(OtherProcessRuns("CREATE TABLE Items (ID INTEGER, Name VARCHAR(10), PRIMARY KEY (ID))"));
  ASSERT_TRUE(OtherProcessRuns("INSERT INTO Items VALUES (7, 'seven')"));
  EXPECT_EQ(Rows("SELECT * FROM Items WHERE ID = 7"), (std::vector<std::string>{"ID,Name", "7,seven"}));
  EXPECT_EQ(Rows("SELECT * FROM Items"), (std::vector<std::string>{"ID,Name", "7,seven"}));
  EXPECT_EQ(Run("INSERT INTO Items VALUES (8, 'eight')"), 1);
  EXPECT_EQ(Opened("Items")->RecordCount(), 2);

  // Dropped and not made again: the next statement is told so.
  ASSERT_TRUE(OtherProcessRuns("DROP TABLE Items"));
  EXPECT_NE(Failure("SELECT * FROM Items WHERE ID = 7").first, 0);
}

// Another process drops an index and makes a new one, which takes the freed
// pages of the old: this process's pages of that table, cached from before,
// are never read as the new index, neither by a query kept from before nor
// by a new one.
TEST_F(KeptTablesProcesses, AnIndexDroppedAndMadeAgainElsewhereIsNotReadFromTheOldPages) {
  struct Case {
    const char* Create;
    std::int64_t Seen;
  } Cases[] = {{"CREATE INDEX UByV ON U (V)", 13}, {"CREATE INDEX UById ON U (Id DESC)", 13}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Create);
    Run("CREATE TABLE T (Id INTEGER, PRIMARY KEY (Id))");
    Run("CREATE TABLE U (K INTEGER, Id INTEGER, V INTEGER, PRIMARY KEY (K))");
    Run("CREATE INDEX UById ON U (Id)");
    for (std::int32_t Id = 1; Id <= 20; ++Id) {
      Run("INSERT INTO T VALUES (" + std::to_string(Id) + ")");
      Run("INSERT INTO U VALUES (" + std::to_string(Id) + ", " + std::to_string(Id) + ", " + std::to_string(7 * Id) +
          ")");
    }
    const std::string Sql = "SELECT Id FROM T WHERE Id IN (SELECT Id FROM U WHERE V > :v)";
    TQXLQuery Kept;
    Kept.SetDatabaseName("Db");
    Kept.SQL().Add(Sql);
    const auto Count = [](TQXLQuery& Q) {
      Q.ParamByName("v").SetAsInteger(50);
      Q.Open();
      std::int64_t Seen = 0;
      for (Q.First(); !Q.Eof(); Q.Next()) ++Seen;
      Q.Close();
      return Seen;
    };
    EXPECT_EQ(Count(Kept), C.Seen);
    ASSERT_TRUE(OtherProcessRuns("DROP INDEX U.UById"));
    EXPECT_EQ(Count(Kept), C.Seen);
    ASSERT_TRUE(OtherProcessRuns(C.Create));
    EXPECT_EQ(Count(Kept), C.Seen);
    TQXLQuery Fresh;
    Fresh.SetDatabaseName("Db");
    Fresh.SQL().Add(Sql);
    EXPECT_EQ(Count(Fresh), C.Seen);
    EXPECT_EQ(Rows("SELECT Id FROM U WHERE V > 50").size(), 1u + 13u);
    Run("DROP TABLE T");
    Run("DROP TABLE U");
  }
}

// The key check of an INSERT or UPDATE walks index pages this process kept
// from its last statement: a key another process added since is a duplicate,
// one it removed is free again.
TEST_F(KeptTablesProcesses, AKeyAnotherProcessAddedOrRemovedIsMetByTheNextKeyCheck) {
  Run("CREATE TABLE Items (ID INTEGER, V INTEGER, PRIMARY KEY (ID))");
  Run("INSERT INTO Items VALUES (1, 10), (2, 20)");
  EXPECT_EQ(Run("INSERT INTO Items VALUES (3, 30)"), 1);
  ASSERT_TRUE(OtherProcessRuns("INSERT INTO Items VALUES (4, 40)"));
  // The key violation comes through the dataset's error, which names its code.
  const auto IsDuplicate = [&](const std::string& Sql) {
    return Failure(Sql).second.ends_with("Duplicate found. - Native error: 30319");
  };
  EXPECT_TRUE(IsDuplicate("INSERT INTO Items VALUES (4, 41)"));
  ASSERT_TRUE(OtherProcessRuns("INSERT INTO Items VALUES (5, 50)"));
  EXPECT_TRUE(IsDuplicate("UPDATE Items SET ID = 5 WHERE ID = 1"));
  ASSERT_TRUE(OtherProcessRuns("DELETE FROM Items WHERE ID = 2"));
  EXPECT_EQ(Run("INSERT INTO Items VALUES (2, 22)"), 1);
  EXPECT_EQ(Rows("SELECT ID, V FROM Items"),
            (std::vector<std::string>{"ID,V", "1,10", "2,22", "3,30", "4,40", "5,50"}));
}

TEST_F(KeptTablesProcesses, ARollbackLeavesNoRowOrCounterOfTheTransaction) {
  Run("CREATE TABLE Items (ID AUTOINC, V INTEGER, PRIMARY KEY (ID))");
  Run("INSERT INTO Items (V) VALUES (10), (20)");
  EXPECT_EQ(Rows("SELECT ID, V FROM Items WHERE ID = 2"), (std::vector<std::string>{"ID,V", "2,20"}));
  Db->StartTransaction();
  Run("INSERT INTO Items (V) VALUES (30), (40)");
  Run("UPDATE Items SET V = 21 WHERE ID = 2");
  Run("DELETE FROM Items WHERE ID = 1");
  EXPECT_EQ(Rows("SELECT ID, V FROM Items"), (std::vector<std::string>{"ID,V", "2,21", "3,30", "4,40"}));
  Db->Rollback();

  EXPECT_EQ(Rows("SELECT ID, V FROM Items"), (std::vector<std::string>{"ID,V", "1,10", "2,20"}));
  EXPECT_EQ(Opened("Items")->RecordCount(), 2);
  // The counter went back with the rows: the next key is the one after 2.
  Run("INSERT INTO Items (V) VALUES (50)");
  EXPECT_EQ(Rows("SELECT ID FROM Items WHERE V = 50"), (std::vector<std::string>{"ID", "3"}));
  // And another process builds on the same state.
  ASSERT_TRUE(OtherProcessRuns("INSERT INTO Items (V) VALUES (60)"));
  EXPECT_EQ(Rows("SELECT ID, V FROM Items"), (std::vector<std::string>{"ID,V", "1,10", "2,20", "3,50", "4,60"}));
}

// Lock and read calls on the database file, through a counting file system.
class KeptTableCalls : public testsupport::SqlFileFixture {
protected:
  void SetUp() override {
    MakeAndOpen(1024, [this](TQXLDatabase& Component) {
      Component.SetFileSystem(Files);
      Component.MultiUser = true;
    });
  }
  static std::string ValueOf(const std::string& Text) { return Opened(Text)->Fields(0).AsString(); }
  int ReadsOf(const std::function<void()>& Step) {
    const int Before = Files.Reads();
    Step();
    return Files.Reads() - Before;
  }
  int LocksOf(const std::function<void()>& Step) {
    const int Before = Files.Locks();
    Step();
    return Files.Locks() - Before;
  }
  void CreateWide() {
    // Enough fields that the stored definitions fill several pages.
    std::string Create = "CREATE TABLE Wide (ID INTEGER";
    for (int i = 0; i < 40; ++i) Create += ", Field" + std::to_string(i) + " INTEGER";
    Run(Create + ", PRIMARY KEY (ID))");
    Run("INSERT INTO Wide (ID, Field0) VALUES (1, 10), (2, 20)");
  }
};

TEST_F(KeptTableCalls, AStatementOnAnUnchangedTableReadsLessThanOneThatReadsItAfresh) {
  CreateWide();
  const std::string Select = "SELECT Field0 FROM Wide WHERE ID = 2";
  EXPECT_EQ(ValueOf(Select), "20");
  const int Kept = ReadsOf([&] { EXPECT_EQ(ValueOf(Select), "20"); });
  const int KeptAgain = ReadsOf([&] { EXPECT_EQ(ValueOf(Select), "20"); });
  // A rollback makes the next open read the table afresh; the pages stay cached.
  Db->StartTransaction();
  Db->Rollback();
  const int Afresh = ReadsOf([&] { EXPECT_EQ(ValueOf(Select), "20"); });
  EXPECT_LT(Kept, Afresh);
  EXPECT_EQ(Kept, KeptAgain);
  // The update, and a read after it, stay on what the first open kept.
  const int Update = ReadsOf([&] { Run("UPDATE Wide SET Field0 = 21 WHERE ID = 2"); });
  EXPECT_GT(Update, 0);
  EXPECT_EQ(ValueOf(Select), "21");
  EXPECT_LE(ReadsOf([&] { EXPECT_EQ(ValueOf(Select), "21"); }), Kept);
}

TEST_F(KeptTableCalls, InATransactionTheTablesWriteLockSparesTheNextOpenItsChecks) {
  CreateWide();
  const std::string Select = "SELECT Field0 FROM Wide WHERE ID = 2";
  EXPECT_EQ(ValueOf(Select), "20");
  const int Outside = LocksOf([&] { EXPECT_EQ(ValueOf(Select), "20"); });
  Db->StartTransaction();
  Run("UPDATE Wide SET Field0 = 21 WHERE ID = 2");
  const int Inside = LocksOf([&] { EXPECT_EQ(ValueOf(Select), "21"); });
  Db->Commit(false);
  EXPECT_LT(Inside, Outside);
  EXPECT_EQ(ValueOf(Select), "21");
}

}  // namespace
