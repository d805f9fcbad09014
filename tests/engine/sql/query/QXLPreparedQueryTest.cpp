// A prepared query of one data statement run many times with new parameter
// values: the text is lexed and parsed once and every run changes the rows
// its own values name; a prepared SELECT is cut into tokens once and
// parsed and planned for each run. A value the parse depended on (another type, a NULL
// where there was a value, a LIKE pattern it rewrote) has the text parsed
// again, and so does a failed run and a change of the table's definitions
// by another process, after which the run works on the new structure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "engine/sql/statements/QXLSQLProcessor.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace {

class PreparedQuery : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    std::unique_ptr<TQXLTable> People = CreatePeople();
    People->Open();
    for (std::int32_t Id = 1; Id <= 4; ++Id) AddPerson(*People, Id, "P" + std::to_string(Id), Id * 10);
    People->Close();
    Query.SetDatabaseName("Db");
  }
  void TearDown() override { Query.UnPrepare(); }

  void Prepare(const std::string& Sql) {
    Query.SetSQL({Sql});
    Query.Prepare();
  }
  std::int64_t Parses() const { return Query.StmtHandle() ? Query.StmtHandle()->ParseCount() : -1; }

  // ID -> Score of every row, and the names, in ID order.
  std::vector<std::pair<std::int32_t, double>> Scores() {
    std::vector<std::pair<std::int32_t, double>> Rows;
    std::unique_ptr<TQXLTable> T = Opened("People");
    for (T->First(); !T->Eof(); T->Next())
      Rows.emplace_back(T->FieldByName("ID").AsInteger(), T->FieldByName("Score").AsFloat());
    return Rows;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> Rows;
    std::unique_ptr<TQXLTable> T = Opened("People");
    for (T->First(); !T->Eof(); T->Next())
      Rows.push_back(T->FieldByName("Name").IsNull() ? "<null>" : T->FieldByName("Name").AsString());
    return Rows;
  }

  TQXLQuery Query;
};

TEST_F(PreparedQuery, PointStatementsRunAThousandTimesParseOnce) {
  constexpr std::int32_t Runs = 1000;
  // Insert rows 100 .. 1099, raise each one's score by its own amount, delete them one by one.
  Prepare("INSERT INTO People (ID, Name, Score) VALUES (:Id, :Name, :Score)");
  for (std::int32_t Run = 0; Run < Runs; ++Run) {
    Query.ParamByName("Id").SetAsInteger(100 + Run);
    Query.ParamByName("Name").SetAsString("N" + std::to_string(Run));
    Query.ParamByName("Score").SetAsInteger(Run);
    Query.ExecSQL();
    ASSERT_EQ(Query.RowsAffected(), 1) << Run;
  }
  EXPECT_EQ(Parses(), 1);

  Prepare("UPDATE People SET Score = Score + :Delta WHERE ID = :Id");
  for (std::int32_t Run = 0; Run < Runs; ++Run) {
    Query.ParamByName("Delta").SetAsInteger(2 * Run + 1);
    Query.ParamByName("Id").SetAsInteger(100 + Run);
    Query.ExecSQL();
    ASSERT_EQ(Query.RowsAffected(), 1) << Run;
  }
  EXPECT_EQ(Parses(), 1);
  const auto Rows = Scores();
  ASSERT_EQ(Rows.size(), 4u + Runs);
  for (std::int32_t Run = 0; Run < Runs; ++Run) {
    const auto& Row = Rows[static_cast<std::size_t>(4 + Run)];
    ASSERT_EQ(Row.first, 100 + Run);
    ASSERT_EQ(Row.second, Run + 2 * Run + 1) << Row.first;
  }
  EXPECT_EQ(Names()[4 + 517], "N517");

  Prepare("DELETE FROM People WHERE ID = :Id");
  for (std::int32_t Run = Runs - 1; Run >= 0; --Run) {
    Query.ParamByName("Id").SetAsInteger(100 + Run);
    Query.ExecSQL();
    ASSERT_EQ(Query.RowsAffected(), 1) << Run;
  }
  EXPECT_EQ(Parses(), 1);
  EXPECT_EQ(Scores(), (std::vector<std::pair<std::int32_t, double>>{{1, 10}, {2, 20}, {3, 30}, {4, 40}}));
}

TEST_F(PreparedQuery, APreparedSelectCutsItsTextOnceAndReadsEachRunsRows) {
  Prepare("SELECT ID, Name FROM People WHERE ID >= :From AND Name <> :Not ORDER BY ID");
  struct Case {
    std::int32_t From;
    const char* Not;
    std::vector<std::int32_t> Ids;
  } Cases[] = {{1, "P2", {1, 3, 4}}, {3, "P2", {3, 4}}, {2, "P4", {2, 3}}, {5, "P1", {}}, {1, "", {1, 2, 3, 4}}};
  for (std::int32_t Round = 0; Round < 20; ++Round)
    for (const Case& C : Cases) {
      Query.ParamByName("From").SetAsInteger(C.From);
      Query.ParamByName("Not").SetAsString(C.Not);
      Query.Open();
      std::vector<std::int32_t> Ids;
      for (Query.First(); !Query.Eof(); Query.Next()) Ids.push_back(Query.FieldByName("ID").AsInteger());
      Query.Close();
      ASSERT_EQ(Ids, C.Ids) << C.From << " " << C.Not;
    }
  // The query's plan is made for each run; the tokens are not.
  EXPECT_EQ(Query.StmtHandle()->LexCount(), 1);
  EXPECT_EQ(Parses(), 100);
}

TEST_F(PreparedQuery, AnUnpreparedQueryKeepsItsParseWhileTheTextStays) {
  Query.SetSQL({"UPDATE People SET Score = :Score WHERE ID = :Id"});
  for (std::int32_t Run = 0; Run < 50; ++Run) {
    Query.ParamByName("Score").SetAsInteger(Run);
    Query.ParamByName("Id").SetAsInteger(1 + Run % 4);
    Query.ExecSQL();
    ASSERT_EQ(Query.RowsAffected(), 1);
  }
  EXPECT_EQ(Scores(), (std::vector<std::pair<std::int32_t, double>>{{1, 48}, {2, 49}, {3, 46}, {4, 47}}));
  Query.Prepare();
  EXPECT_EQ(Parses(), 1);
  // UnPrepare and a new text let it go.
  Query.UnPrepare();
  Query.Prepare();
  EXPECT_EQ(Parses(), 0);
}

TEST_F(PreparedQuery, AValueThatShapedTheParseHasTheTextParsedAgain) {
  struct Step {
    const char* What;
    std::function<void(TQXLQuery&)> Set;
    std::int32_t Rows;
    std::int64_t Parses;
  };
  Prepare("UPDATE People SET Name = :Name WHERE ID = :Id");
  const Step Steps[] = {
      {"a text", [](TQXLQuery& Q) { Q.ParamByName("Name").SetAsString("A"); Q.ParamByName("Id").SetAsInteger(1); }, 1,
       1},
      {"another text, same types", [](TQXLQuery& Q) { Q.ParamByName("Name").SetAsString("B"); Q.ParamByName("Id").SetAsInteger(2); },
       1, 1},
      {"a NULL text", [](TQXLQuery& Q) { Q.ParamByName("Name").Clear(); Q.ParamByName("Name").DataType = ftString; Q.ParamByName("Id").SetAsInteger(3); },
       1, 2},
      {"a key given as a float", [](TQXLQuery& Q) { Q.ParamByName("Name").SetAsString("D"); Q.ParamByName("Id").SetAsFloat(4); },
       1, 3},
      {"a key as a number again", [](TQXLQuery& Q) { Q.ParamByName("Name").SetAsString("E"); Q.ParamByName("Id").SetAsInteger(1); },
       1, 4},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.What);
    S.Set(Query);
    Query.ExecSQL();
    EXPECT_EQ(Query.RowsAffected(), S.Rows);
    EXPECT_EQ(Parses(), S.Parses);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"E", "B", "<null>", "D"}));

  // The first pattern becomes a prefix comparison at parse time; the second may not reuse it.
  Prepare("UPDATE People SET Score = 0 WHERE Name LIKE :Pattern");
  Query.ParamByName("Pattern").SetAsString("E%");
  Query.ExecSQL();
  EXPECT_EQ(Query.RowsAffected(), 1);
  Query.ParamByName("Pattern").SetAsString("%D");
  Query.ExecSQL();
  EXPECT_EQ(Query.RowsAffected(), 1);
  EXPECT_EQ(Parses(), 2);
  EXPECT_EQ(Scores(), (std::vector<std::pair<std::int32_t, double>>{{1, 0}, {2, 20}, {3, 30}, {4, 0}}));
}

TEST_F(PreparedQuery, ATableNamedByAParameterIsParsedAgainForAnotherName) {
  std::unique_ptr<TQXLTable> Other = CreatePeople("Other");
  Other->Open();
  for (std::int32_t Id = 1; Id <= 3; ++Id) AddPerson(*Other, Id, "O" + std::to_string(Id));
  Other->Close();
  TQXLDataSet Host;
  Host.SetDatabaseName("Db");
  Host.SetDatabaseUse(TQXLDataSet::duExecSQL, true);
  TQXLLocalSQLProcessor Processor(&Host);
  Processor.PrepareStatement("DELETE FROM :Tab WHERE ID = ?");
  // The first "?" takes the list's first value; the name is found anywhere.
  const auto Run = [&](const char* Table, std::int32_t Id) {
    Processor.SQLParams().Clear();
    Processor.SQLParams().AddCreated()->SetAsInteger(Id);
    TQXLSQLParam* Name = Processor.SQLParams().AddCreated();
    Name->Name = "Tab";
    Name->SetAsAnsiString(Table);
    Processor.ExecuteQuery();
    return Processor.FRowsAffected;
  };
  EXPECT_EQ(Run("People", 1), 1);
  EXPECT_EQ(Run("People", 2), 1);
  EXPECT_EQ(Processor.ParseCount(), 1);
  EXPECT_EQ(Run("Other", 3), 1);
  EXPECT_EQ(Processor.ParseCount(), 2);
  Host.SetDatabaseUse(TQXLDataSet::duExecSQL, false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"P3", "P4"}));
  std::unique_ptr<TQXLTable> Left = Opened("Other");
  EXPECT_EQ(Forward(*Left), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(PreparedQuery, AFailedRunHasTheNextOneParseAgain) {
  Prepare("INSERT INTO People (ID, Name) VALUES (:Id, :Name)");
  Query.ParamByName("Name").SetAsString("X");
  Query.ParamByName("Id").SetAsInteger(10);
  Query.ExecSQL();
  // The key is taken: the run fails and leaves no row.
  Query.ParamByName("Id").SetAsInteger(1);
  EXPECT_ANY_THROW(Query.ExecSQL());
  EXPECT_EQ(Parses(), 1);
  Query.ParamByName("Id").SetAsInteger(11);
  Query.ExecSQL();
  EXPECT_EQ(Query.RowsAffected(), 1);
  EXPECT_EQ(Parses(), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"P1", "P2", "P3", "P4", "X", "X"}));
}

// A table in memory has no stored version: a kept statement binds its columns
// by name on each run, so a table this process made again with another layout
// and types is written as a new parse would write it.
TEST_F(PreparedQuery, AMemoryTableMadeAgainByThisProcessIsBoundAnewByTheKeptStatement) {
  Run("SELECT * INTO MEMORY M FROM People");
  Prepare("UPDATE MEMORY M SET Score = :Score WHERE ID = :Id");
  Query.ParamByName("Score").SetAsString("7");
  Query.ParamByName("Id").SetAsInteger(1);
  Query.ExecSQL();
  Run("DROP TABLE MEMORY M");
  Run("CREATE TABLE MEMORY M (Name VARCHAR(20), Score VARCHAR(3), ID INTEGER)");
  Run("INSERT INTO MEMORY M (Name, Score, ID) VALUES ('a', 'x', 4)");
  Query.ParamByName("Id").SetAsInteger(4);
  Query.ExecSQL();
  EXPECT_EQ(Query.RowsAffected(), 1);
  EXPECT_EQ(Parses(), 1);
  std::unique_ptr<TQXLTable> T = NewTable("M");
  T->SetDatabaseName("MEMORY");
  T->Open();
  T->First();
  EXPECT_EQ(T->FieldByName("Name").AsString() + "|" + T->FieldByName("Score").AsString() + "|" +
                T->FieldByName("ID").AsString(),
            "a|7|4");
  T->Close();

  // A renamed column is refused by the next run, as by a new parse.
  Run("ALTER TABLE MEMORY M RENAME COLUMN Score TO Points");
  EXPECT_EQ(NativeCodeOf([&] { Query.ExecSQL(); }), 30523);
  // Tables in memory live as long as the process.
  Query.UnPrepare();
  Run("DROP TABLE MEMORY M");
}

class PreparedQueryProcesses : public PreparedQuery {
protected:
  // Sql run once by another process on the file.
  void RunElsewhere(const std::string& Sql) {
    const std::string Gate = Dir.File("gate" + std::to_string(++Runs));
    std::vector<std::unique_ptr<TWorker>> Workers;
    Workers.push_back(std::make_unique<TWorker>(std::vector<std::string>{"sql-repeat", File, "-", Gate, Sql, "1"},
                                                Dir.File("w" + std::to_string(Runs) + ".out")));
    std::vector<TWorkerOutput> Outputs;
    ASSERT_TRUE(RunThroughGate(Workers, Gate, Outputs));
  }
  std::int32_t Runs = 0;
};

TEST_F(PreparedQueryProcesses, ADefinitionChangeElsewhereHasTheNextRunParseAgain) {
  Prepare("UPDATE People SET Score = :Score WHERE ID = :Id");
  Query.ParamByName("Score").SetAsInteger(7);
  Query.ParamByName("Id").SetAsInteger(1);
  Query.ExecSQL();
  Query.ParamByName("Id").SetAsInteger(2);
  Query.ExecSQL();
  EXPECT_EQ(Parses(), 1);

  // A new index changes the definitions but not the statement's meaning.
  RunElsewhere("CREATE INDEX ByScore ON People (Score)");
  Query.ParamByName("Id").SetAsInteger(3);
  Query.ExecSQL();
  EXPECT_EQ(Query.RowsAffected(), 1);
  EXPECT_EQ(Parses(), 2);
  EXPECT_EQ(Scores(), (std::vector<std::pair<std::int32_t, double>>{{1, 7}, {2, 7}, {3, 7}, {4, 40}}));

  // A renamed column: the next run sees the new names and refuses the old one.
  RunElsewhere("ALTER TABLE People RENAME COLUMN Score TO Points");
  Query.ParamByName("Id").SetAsInteger(4);
  EXPECT_EQ(NativeCodeOf([&] { Query.ExecSQL(); }), 30523);
  EXPECT_EQ(Parses(), 3);
  EXPECT_EQ(NativeCodeOf([&] { Query.ExecSQL(); }), 30523);
  EXPECT_EQ(Parses(), 4);
}

}  // namespace
