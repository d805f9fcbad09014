// A statement, and a run of a dataset's fetches, holds its table once for
// its whole length in a file several users share: the number of lock and
// read calls it makes on the database file does not grow with the rows it
// reads or changes. A row that takes the table lock again, reloads the
// table's counters or rereads the locks file's layout to lock its record
// makes several calls per row.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/SqlFileFixture.h"

using namespace qxl;

namespace {

// Lock and read calls on the database file.
struct TCalls {
  int Locks = 0;
  int Reads = 0;
};

class StatementScopes : public testsupport::SqlFileFixture {
protected:
  void SetUp() override {
    MakeAndOpen(0, [this](TQXLDatabase& Component) {
      Component.SetFileSystem(Files);
      Component.MultiUser = true;
    });
    TQXLTable Items;
    Items.SetDatabaseName("Db");
    Items.SetTableName("Items");
    Items.AdvFieldDefs().Add("N", aftInteger, 0, false);
    Items.CreateTable();
  }
  void AddRows(std::int32_t From, std::int32_t To) {
    Run("START TRANSACTION");
    for (std::int32_t N = From; N <= To; ++N) Run("INSERT INTO Items VALUES (" + std::to_string(N) + ")");
    Run("COMMIT");
  }
  // The rows a query gives.
  std::int64_t RowsOf(const std::string& Text) { return Opened(Text)->RecordCount(); }
  // The calls Step makes, once the pages it reads are cached.
  TCalls CallsOf(const std::function<void()>& Step) {
    Step();
    const TCalls Before{Files.Locks(), Files.Reads()};
    Step();
    return {Files.Locks() - Before.Locks, Files.Reads() - Before.Reads};
  }
};

// Ten rows against four hundred: what grows per row would show several
// hundred calls more.
constexpr std::int32_t FewRows = 10;
constexpr std::int32_t ManyRows = 400;
constexpr int ScopeSlack = 8;

TEST_F(StatementScopes, AQueryReadsItsTableUnderOneHoldWhateverItsRows) {
  // The join orders each side by N through a temporary index filled from
  // the table's records.
  for (const std::string Select : {"SELECT N, N * 2 AS M FROM Items WHERE N > 0 ORDER BY M DESC",
                                   "SELECT A.N FROM Items A INNER JOIN Items B ON A.N = B.N"}) {
    SCOPED_TRACE(Select);
    Run("DELETE FROM Items");
    AddRows(1, FewRows);
    TCalls Few = CallsOf([&] { EXPECT_EQ(RowsOf(Select), FewRows); });
    AddRows(FewRows + 1, ManyRows);
    TCalls Many = CallsOf([&] { EXPECT_EQ(RowsOf(Select), ManyRows); });
    EXPECT_LE(Many.Locks, Few.Locks + ScopeSlack) << Few.Locks;
    EXPECT_LE(Many.Reads, Few.Reads + ScopeSlack) << Few.Reads;
  }
}

TEST_F(StatementScopes, AnUpdateAndADeleteReloadNothingPerRow) {
  const auto Change = [&](std::int32_t Rows) {
    AddRows(1, Rows);
    const TCalls Update = CallsOf([&] { Run("UPDATE Items SET N = N + 1"); });
    const int ReadsBefore = Files.Reads();
    Run("DELETE FROM Items");
    EXPECT_EQ(RowsOf("SELECT N FROM Items"), 0);
    return TCalls{Update.Locks, Update.Reads + Files.Reads() - ReadsBefore};
  };
  const TCalls Few = Change(FewRows);
  const TCalls Many = Change(ManyRows);
  EXPECT_LE(Many.Reads, Few.Reads + ScopeSlack) << Few.Reads;
}

TEST_F(StatementScopes, ADatasetFillsItsRingUnderOneHold) {
  AddRows(1, ManyRows);
  TQXLTable Items;
  Items.SetDatabaseName("Db");
  Items.SetTableName("Items");
  Items.Open();
  const auto Fill = [&](std::int32_t Buffers) {
    Items.SetBufferCount(Buffers);
    return CallsOf([&] {
      Items.Last();
      Items.First();
      Items.MoveBy(Buffers);
      EXPECT_EQ(Items.Fields(0).AsInteger(), Buffers + 1);
    });
  };
  const TCalls Few = Fill(2);
  const TCalls Many = Fill(60);
  EXPECT_LE(Many.Locks, Few.Locks + ScopeSlack) << Few.Locks;
  EXPECT_LE(Many.Reads, Few.Reads + ScopeSlack) << Few.Reads;
}

// A committed one-row statement by key takes its table's locks a fixed few
// times: the open, the open's check, the write lock with its commit and the
// release; an INSERT's post and the read that shows the posted row share
// one hold of the write lock, and an UPDATE or DELETE reads its first row
// only under its write lock (a read at the open, before the condition is
// set, would hold the table once more for a row nobody uses). Every further
// hold is several lock calls and a reload of the table's counters. Its reads
// are few too: the commit reads no page the statement already had (its
// journal keeps the copy), the table list and the table's own files are checked once at the open, and
// an INSERT's key check walks the index under the statement's lock without
// checking its pages against the file again.
TEST_F(StatementScopes, AOneRowStatementByKeyTakesFewLocks) {
  Run("CREATE TABLE Keyed (Id INTEGER, Subject VARCHAR(40), PRIMARY KEY (Id))");
  Run("START TRANSACTION");
  for (std::int32_t Id = 1; Id <= ManyRows; ++Id)
    Run("INSERT INTO Keyed VALUES (" + std::to_string(Id) + ", 'Row " + std::to_string(Id) + "')");
  Run("COMMIT");
  std::int32_t Next = ManyRows;
  const struct {
    const char* Name;
    int MostLocks;
    int MostReads;
    std::function<void()> Step;
  } Cases[] = {
      {"update by key", 8, 7, [&] { Run("UPDATE Keyed SET Subject = 'Changed' WHERE Id = 200"); }},
      {"insert", 7, 8, [&] { ++Next; Run("INSERT INTO Keyed VALUES (" + std::to_string(Next) + ", 'New')"); }},
      {"delete by key", 8, 8, [&] { Run("DELETE FROM Keyed WHERE Id = " + std::to_string(Next--)); }},
      {"read by key", 4, 3, [&] { EXPECT_EQ(RowsOf("SELECT Subject FROM Keyed WHERE Id = 200"), 1); }},
  };
  for (const auto& Case : Cases) {
    const TCalls Calls = CallsOf(Case.Step);
    EXPECT_LE(Calls.Locks, Case.MostLocks) << Case.Name;
    EXPECT_LE(Calls.Reads, Case.MostReads) << Case.Name;
  }
  EXPECT_EQ(RowsOf("SELECT Id FROM Keyed WHERE Subject = 'Changed'"), 1);
  EXPECT_EQ(RowsOf("SELECT Id FROM Keyed"), ManyRows);
}

// A load by key, alone and joined with a lookup by its key, takes each
// table's shared lock once for the statement besides the table's open and
// close: the table operator reads no row before the statement holds its
// table. A read at the open (and again at a projection's reopen) took and
// gave back the lock on its own, three lock calls each time and table.
TEST_F(StatementScopes, ALoadByKeyHoldsEachTableOnce) {
  Run("CREATE TABLE People (Id INTEGER, Name VARCHAR(20), PRIMARY KEY (Id))");
  Run("CREATE TABLE Jobs (Id INTEGER, Author INTEGER, Subject VARCHAR(40), PRIMARY KEY (Id))");
  Run("START TRANSACTION");
  for (std::int32_t Id = 1; Id <= 5; ++Id)
    Run("INSERT INTO People VALUES (" + std::to_string(Id) + ", 'Person " + std::to_string(Id) + "')");
  for (std::int32_t Id = 1; Id <= ManyRows; ++Id)
    Run("INSERT INTO Jobs VALUES (" + std::to_string(Id) + ", " + std::to_string(Id % 5 + 1) + ", 'Job " +
        std::to_string(Id) + "')");
  Run("COMMIT");
  const struct {
    const char* Text;
    const char* Field;
    const char* Expected;
    int MostLocks;
  } Cases[] = {
      {"SELECT * FROM Jobs WHERE Id = 200", "Subject", "Job 200", 4},
      {"SELECT Subject FROM Jobs WHERE Id = 200", "Subject", "Job 200", 4},
      {"SELECT J.Id, J.Subject, P.Name FROM Jobs J INNER JOIN People P ON J.Author = P.Id WHERE J.Id = 200",
       "Name", "Person 1", 8},
      {"SELECT J.Subject, P.Name AS Author FROM Jobs J LEFT OUTER JOIN People P ON J.Author = P.Id "
       "WHERE J.Id = 199", "Author", "Person 5", 8},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TCalls Calls = CallsOf([&] {
      const auto Q = Opened(Case.Text);
      EXPECT_EQ(Q->RecordCount(), 1);
      EXPECT_EQ(Q->FieldByName(Case.Field).AsString(), Case.Expected);
    });
    EXPECT_LE(Calls.Locks, Case.MostLocks) << Calls.Reads << " reads";
  }
}

// A prepared one-row statement by key, run again with new values as the
// programs run them, holds its table once: the open takes its shared lock
// along with the open lock, in one hold of the locks file's own lock, and
// the statement's scope takes that lock over; a write lock is taken beside
// it and the shared one goes. Taken per component again (the open's load,
// the scope and the write lock each locking and loading on its own) the
// statement makes a few lock calls more and reads the counters again.
TEST_F(StatementScopes, APreparedStatementByKeyHoldsItsTableOnce) {
  Run("CREATE TABLE Points (Id INTEGER, Subject VARCHAR(40), Counter INTEGER, PRIMARY KEY (Id))");
  Run("START TRANSACTION");
  for (std::int32_t Id = 1; Id <= ManyRows; ++Id)
    Run("INSERT INTO Points VALUES (" + std::to_string(Id) + ", 'Row " + std::to_string(Id) + "', 0)");
  Run("COMMIT");
  std::int32_t Step = 0;
  const struct {
    const char* Text;
    int MostLocks;
    int MostReads;
    std::function<void(TQXLQuery&)> Run;
  } Cases[] = {
      {"SELECT * FROM Points WHERE Id = :Id", 4, 3,
       [&](TQXLQuery& Q) {
         Q.ParamByName("Id").SetAsInteger(1 + ++Step % ManyRows);
         Q.Open();
         EXPECT_EQ(Q.FieldByName("Subject").AsString(), "Row " + std::to_string(1 + Step % ManyRows));
         Q.Close();
       }},
      {"UPDATE Points SET Counter = :Counter, Subject = :Subject WHERE Id = :Id", 8, 7,
       [&](TQXLQuery& Q) {
         Q.ParamByName("Counter").SetAsInteger(++Step);
         Q.ParamByName("Subject").SetAsString("Changed");
         Q.ParamByName("Id").SetAsInteger(1 + Step % ManyRows);
         Q.ExecSQL();
         EXPECT_EQ(Q.RowsAffected(), 1);
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SQL().Add(Case.Text);
    Q.Prepare();
    const TCalls Calls = CallsOf([&] { Case.Run(Q); });
    EXPECT_LE(Calls.Locks, Case.MostLocks);
    EXPECT_LE(Calls.Reads, Case.MostReads);
    Q.UnPrepare();
  }
  EXPECT_EQ(RowsOf("SELECT Id FROM Points WHERE Subject = 'Changed'"), 2);
}

}  // namespace
