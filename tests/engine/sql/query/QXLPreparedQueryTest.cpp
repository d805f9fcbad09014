// A prepared query of one statement run many times with new parameter
// values: the text is lexed and parsed once and every run changes or reads
// the rows its own values name; a SELECT plans a copy of its kept parse for
// each run. A value the parse depended on (another type, a NULL where there
// was a value, a LIKE pattern it rewrote) has the text parsed again, and so
// does a failed run and a change of the table's definitions by another
// process, after which the run works on the new structure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "engine/sql/statements/QXLSQLProcessor.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"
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
  // The query's plan is made for each run; the tokens are not, and the parse
  // only where a value turns to NULL (the empty text) and back: twice a
  // round after the first parse.
  EXPECT_EQ(Query.StmtHandle()->LexCount(), 1);
  EXPECT_EQ(Parses(), 1 + 19 * 2 + 1);
}

class PreparedSelect : public PreparedQuery {
protected:
  void SetUp() override {
    PreparedQuery::SetUp();
    std::unique_ptr<TQXLTable> Other = CreatePeople("Other");
    Other->Open();
    for (std::int32_t Id = 1; Id <= 3; ++Id) AddPerson(*Other, Id, "O" + std::to_string(Id), Id);
    AddPerson(*Other, 6, "", 6);
    Other->Close();
  }
  // Sql run by a query component of its own with the parameters given, as
  // a text seen for the first time.
  std::vector<std::string> Fresh(const std::string& Sql, const std::vector<std::pair<std::string, std::int32_t>>& Values) {
    TQXLQuery Once;
    Once.SetDatabaseName("Db");
    Once.SetSQL({Sql});
    for (const auto& [Name, Value] : Values) Once.ParamByName(Name).SetAsInteger(Value);
    Once.Open();
    std::vector<std::string> Rows = RowsOf(Once);
    Once.Close();
    return Rows;
  }
  std::vector<std::string> Opened(const std::vector<std::pair<std::string, std::int32_t>>& Values) {
    for (const auto& [Name, Value] : Values) Query.ParamByName(Name).SetAsInteger(Value);
    Query.Open();
    std::vector<std::string> Rows = RowsOf(Query);
    Query.Close();
    return Rows;
  }
};

TEST_F(PreparedSelect, AJoinRunAThousandTimesIsParsedOnceAndReadsEachRunsRows) {
  Prepare("SELECT P.ID, O.Name, P.Score + O.Score AS Total FROM People P JOIN Other O ON O.ID = P.ID "
          "WHERE P.Score >= :Min AND O.Score <> :Skip ORDER BY P.ID DESC");
  struct Case {
    std::int32_t Min;
    std::int32_t Skip;
    std::vector<std::string> Rows;
  } Cases[] = {
      {0, 0, {"3|O3|33", "2|O2|22", "1|O1|11"}},
      {20, 0, {"3|O3|33", "2|O2|22"}},
      {0, 2, {"3|O3|33", "1|O1|11"}},
      {35, 0, {}},
      {30, 3, {}},
      {10, 1, {"3|O3|33", "2|O2|22"}},
  };
  constexpr std::int32_t Runs = 1000;
  for (std::int32_t Run = 0; Run < Runs; ++Run) {
    const Case& C = Cases[static_cast<std::size_t>(Run) % std::size(Cases)];
    ASSERT_EQ(Opened({{"Min", C.Min}, {"Skip", C.Skip}}), C.Rows) << "run " << Run << ": " << C.Min << " " << C.Skip;
  }
  EXPECT_EQ(Query.StmtHandle()->LexCount(), 1);
  EXPECT_EQ(Parses(), 1);
}

// Each statement, prepared, gives for every set of values the rows the same
// text gives a query component that sees it for the first time, and is
// parsed once for all of them.
TEST_F(PreparedSelect, EachKindOfClauseReadsWhatAFreshParseReads) {
  const char* Statements[] = {
      "SELECT ID, CASE WHEN Score > :A THEN 'high' WHEN Score = :B THEN 'mid' ELSE 'low' END AS Band FROM People "
      "ORDER BY ID",
      "SELECT ID, CASE ID WHEN :A THEN 'one' WHEN :B THEN 'two' ELSE UPPER(Name) END, COALESCE(Name, 'none') FROM Other ORDER BY ID",
      "SELECT ID, CAST(Score * :A AS INTEGER) AS Scaled, Name || '-' || CAST(:B AS VARCHAR(5)) AS Tag FROM People "
      "WHERE ID BETWEEN :A AND :B ORDER BY ID",
      "SELECT COUNT(*) AS N, SUM(Score) AS S, MAX(Name) AS M FROM People WHERE Score > :A HAVING COUNT(*) >= :B",
      "SELECT P.ID, O.Name FROM People P LEFT JOIN Other O ON O.ID = P.ID AND O.Score < :A "
      "WHERE P.ID <> :B ORDER BY P.ID",
      "SELECT ID FROM People WHERE ID < :A UNION SELECT ID FROM Other WHERE ID > :B ORDER BY 1",
      "SELECT DISTINCT Score - Score + :A AS K FROM Other WHERE Name IS NOT NULL OR ID = :B",
      "SELECT ID FROM People WHERE ID IN (:A, :B, 4) AND Name LIKE 'P%' ORDER BY ID DESC",
      "SELECT O.ID, COUNT(P.ID) AS Matches FROM Other O, People P WHERE P.Score > O.Score * :A GROUP BY O.ID "
      "HAVING COUNT(P.ID) > :B ORDER BY O.ID",
  };
  const std::vector<std::pair<std::string, std::int32_t>> Values[] = {
      {{"A", 1}, {"B", 3}}, {{"A", 20}, {"B", 2}}, {{"A", 2}, {"B", 0}}, {{"A", 3}, {"B", 1}}, {{"A", 1}, {"B", 3}}};
  for (const char* Sql : Statements) {
    SCOPED_TRACE(Sql);
    Prepare(Sql);
    for (const auto& Set : Values) {
      const std::vector<std::string> Expected = Fresh(Sql, Set);
      ASSERT_EQ(Opened(Set), Expected) << Set[0].second << " " << Set[1].second;
    }
    EXPECT_EQ(Parses(), 1);
    Query.UnPrepare();
  }
}

// A query whose parse holds a statement of its own is made anew for each
// run, and each run still reads its own values' rows.
TEST_F(PreparedSelect, AQueryWithAStatementInsideIsParsedForEachRun) {
  const char* Statements[] = {
      "SELECT ID FROM People WHERE ID IN (SELECT ID FROM Other WHERE Score > :A) AND ID <> :B ORDER BY ID",
      "SELECT D.ID, D.Score FROM (SELECT ID, Score FROM People WHERE Score > :A) D WHERE D.ID <> :B ORDER BY D.ID",
      "SELECT ID, (SELECT MAX(O.ID) FROM Other O WHERE O.ID <= :A) AS Highest FROM People WHERE ID > :B ORDER BY ID",
  };
  const std::vector<std::pair<std::string, std::int32_t>> Values[] = {
      {{"A", 1}, {"B", 3}}, {{"A", 20}, {"B", 2}}, {{"A", 2}, {"B", 0}}};
  for (const char* Sql : Statements) {
    SCOPED_TRACE(Sql);
    Prepare(Sql);
    // Each set twice: a run with the values unchanged needs the text parsed as much.
    for (const auto& Set : Values)
      for (std::int32_t Again = 0; Again < 2; ++Again)
        ASSERT_EQ(Opened(Set), Fresh(Sql, Set)) << Set[0].second << " " << Set[1].second << " " << Again;
    EXPECT_EQ(Parses(), static_cast<std::int64_t>(2 * std::size(Values)));
    Query.UnPrepare();
  }
}

// A pattern may be rewritten into a prefix search when the plan is made:
// each run's plan is made from its own pattern.
TEST_F(PreparedSelect, EachRunsLikePatternPicksItsOwnRows) {
  const std::string Sql = "SELECT ID FROM People WHERE Name LIKE :Pattern ORDER BY ID";
  Prepare(Sql);
  struct Case {
    const char* Pattern;
    std::vector<std::string> Ids;
  } Cases[] = {{"P%", {"1", "2", "3", "4"}}, {"%3", {"3"}}, {"P4%", {"4"}}, {"P_", {"1", "2", "3", "4"}},
               {"Q%", {}},                   {"P1", {"1"}}};
  for (std::int32_t Round = 0; Round < 3; ++Round)
    for (const Case& C : Cases) {
      Query.ParamByName("Pattern").SetAsString(C.Pattern);
      Query.Open();
      ASSERT_EQ(RowsOf(Query), C.Ids) << C.Pattern;
      Query.Close();
    }
}

TEST_F(PreparedSelect, UnprepareAndANewTextLetTheKeptParseGo) {
  Prepare("SELECT Name FROM People WHERE ID = :Id");
  for (std::int32_t Id : {1, 2}) {
    Query.ParamByName("Id").SetAsInteger(Id);
    Query.Open();
    EXPECT_EQ(RowsOf(Query), (std::vector<std::string>{"P" + std::to_string(Id)}));
    Query.Close();
  }
  ASSERT_NE(Query.StmtHandle(), nullptr);
  EXPECT_TRUE(Query.StmtHandle()->KeepsStatement());
  Query.UnPrepare();
  EXPECT_EQ(Query.StmtHandle(), nullptr);
  Query.Prepare();
  EXPECT_EQ(Parses(), 0);

  // A processor given another text forgets the former parse before the first run of the new one.
  TQXLDataSet Host;
  Host.SetDatabaseName("Db");
  Host.SetDatabaseUse(TQXLDataSet::duExecSQL, true);
  TQXLLocalSQLProcessor Processor(&Host);
  Processor.PrepareStatement("SELECT Name FROM People WHERE ID = ?");
  for (std::int32_t Id : {3, 4}) {
    Processor.SQLParams().Clear();
    Processor.SQLParams().AddCreated()->SetAsInteger(Id);
    Processor.OpenQuery();
  }
  EXPECT_TRUE(Processor.KeepsStatement());
  EXPECT_EQ(Processor.ParseCount(), 1);
  Processor.PrepareStatement("SELECT ID FROM People WHERE ID > ?");
  EXPECT_FALSE(Processor.KeepsStatement());
  EXPECT_EQ(Processor.Statement(), nullptr);
  TQXLCursor* Cursor = Processor.OpenQuery();
  ASSERT_NE(Cursor, nullptr);
  EXPECT_EQ(Processor.ParseCount(), 2);
  Processor.PrepareStatement("");
  Host.SetDatabaseUse(TQXLDataSet::duExecSQL, false);
}

TEST_F(PreparedSelect, AnUnpreparedSelectKeepsItsParseWhileTheTextStays) {
  Query.SetSQL({"SELECT Name FROM People WHERE Score > :Min ORDER BY ID"});
  for (std::int32_t Run = 0; Run < 50; ++Run) {
    const std::int32_t Min = 10 * (Run % 5);
    const std::vector<std::string> Expected = Fresh("SELECT Name FROM People WHERE Score > :Min ORDER BY ID", {{"Min", Min}});
    ASSERT_EQ(Opened({{"Min", Min}}), Expected) << Run;
    ASSERT_EQ(Expected.size(), static_cast<std::size_t>(4 - Run % 5)) << Run;
  }
  Query.Prepare();
  EXPECT_EQ(Parses(), 1);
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
  void RunElsewhere(const std::string& Sql) { ASSERT_TRUE(RunSqlElsewhere(Dir, File, Sql, ++Runs)); }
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

TEST_F(PreparedQueryProcesses, ADefinitionChangeElsewhereHasAPreparedSelectParseAgain) {
  Prepare("SELECT * FROM People WHERE ID >= :From ORDER BY ID");
  const auto FieldNames = [&] {
    std::vector<std::string> Names;
    for (std::int32_t I = 0; I < Query.FieldCount(); ++I) Names.push_back(Query.Fields(I).FieldName);
    return Names;
  };
  const auto Ids = [&](std::int32_t From) {
    Query.ParamByName("From").SetAsInteger(From);
    Query.Open();
    std::vector<std::int32_t> Found;
    for (Query.First(); !Query.Eof(); Query.Next()) Found.push_back(Query.FieldByName("ID").AsInteger());
    return Found;
  };
  EXPECT_EQ(Ids(2), (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"ID", "Name", "Score", "Notes"}));
  Query.Close();
  EXPECT_EQ(Ids(4), (std::vector<std::int32_t>{4}));
  Query.Close();
  EXPECT_EQ(Parses(), 1);

  RunElsewhere("ALTER TABLE People RENAME COLUMN Score TO Points");
  EXPECT_EQ(Ids(3), (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"ID", "Name", "Points", "Notes"}));
  Query.Close();
  EXPECT_EQ(Parses(), 2);
  // The new parse is kept in its turn.
  EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{1, 2, 3, 4}));
  Query.Close();
  EXPECT_EQ(Parses(), 2);
}

}  // namespace
