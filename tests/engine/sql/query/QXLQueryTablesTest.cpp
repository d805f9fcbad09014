// The query component over tables of a database file: a live result edited
// through the query and one that is read-only (and runs again on Refresh),
// SELECT INTO a table of another database file, a text of several statements
// that fails midway, and a detail query that follows its master's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/components/QXLSessionComponent.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/storage/StorageTestUtil.h"

using namespace qxl;

namespace {

class QueryTables : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterSQLExpressions();
    MakeFile(File);
    Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    Db->MultiUser = true;
    Db->Open();
    TQXLTable People;
    People.SetDatabaseName("Db");
    People.SetTableName("People");
    People.AdvFieldDefs().Add("Id", aftInteger, 0, true);
    People.AdvFieldDefs().Add("Name", aftString, 20, false);
    People.AdvFieldDefs().Add("Score", aftInteger, 0, false);
    People.AdvIndexDefs().Add("ById", "Id", TIndexOptions{ixPrimary});
    People.CreateTable();
    People.Open();
    for (std::int32_t Id = 1; Id <= 4; ++Id) AddRow(People, Id, "P" + std::to_string(Id), Id * 10);
    People.Close();
    Query.SetDatabaseName("Db");
  }
  void TearDown() override {
    Query.Close();
    Db.reset();
    UnregisterSQLExpressions();
  }

  static void MakeFile(const std::string& Name) {
    TQXLDatabase Maker;
    Maker.SetDatabaseName("Maker");
    Maker.SetDatabaseFileName(Name);
    Maker.PageSize = 1024;
    Maker.CreateDatabase();
  }
  static void AddRow(TQXLTable& T, std::int32_t Id, const std::string& Name, std::int32_t Score) {
    T.Append();
    T.FieldByName("Id").SetAsInteger(Id);
    T.FieldByName("Name").SetAsString(Name);
    T.FieldByName("Score").SetAsInteger(Score);
    T.Post();
  }
  std::unique_ptr<TQXLTable> Table(const std::string& Name, const std::string& Database = "Db") {
    auto T = std::make_unique<TQXLTable>();
    T->SetDatabaseName(Database);
    T->SetTableName(Name);
    return T;
  }
  // The values of one column over the rows of Data, in its order.
  static std::vector<std::string> Column(TDataSet& Data, const char* Name) {
    std::vector<std::string> Values;
    for (Data.First(); !Data.Eof(); Data.Next()) Values.push_back(Data.FieldByName(Name).AsString());
    return Values;
  }
  // The tables of the TEMP database now; -1 when it has none.
  static std::int32_t TempTables() {
    TQXLDatabaseData* Temp =
        DatabaseDataList().Find([](const TQXLDatabaseData& D) { return D.DatabaseName() == "TEMP"; });
    return Temp ? Temp->TableDataCount() : -1;
  }
  void Run(const std::string& Sql, bool Live) {
    Query.Close();
    Query.SetSQL({Sql});
    Query.SetRequestLive(Live);
    Query.Open();
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("main.qxl");
  std::unique_ptr<TQXLDatabase> Db;
  TQXLQuery Query;
};

using Strings = std::vector<std::string>;

TEST_F(QueryTables, OnlyAPlainTableAskedForLiveIsEditable) {
  struct Case {
    const char* Sql;
    bool Live;
    bool ReadOnly;
  } Cases[] = {
      {"SELECT * FROM People WHERE Id > 1 ORDER BY Score DESC", true, false},
      {"SELECT Id, Name FROM People", true, false},
      {"SELECT * FROM People WHERE Id > 1", false, true},
      {"SELECT TOP 2 * FROM People", true, true},
      {"SELECT Id, Score + 1 AS S FROM People", true, true},
      {"SELECT Name, COUNT(*) FROM People GROUP BY Name", true, true},
      {"SELECT a.Id FROM People a JOIN People b ON a.Id = b.Id", true, true},
      {"SELECT Id FROM People UNION SELECT Id FROM People", true, true},
      // A subquery that runs once leaves the table live; one that runs per
      // row is tested above the table, between its reads, on a copy.
      {"SELECT * FROM People WHERE Id IN (SELECT Id FROM People WHERE Score > 15)", true, false},
      {"SELECT * FROM People p WHERE EXISTS (SELECT Id FROM People q WHERE q.Id = p.Id + 1)", true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    Run(C.Sql, C.Live);
    EXPECT_EQ(Query.ReadOnly(), C.ReadOnly);
    EXPECT_EQ(Query.CanModify(), !C.ReadOnly);
  }
}

TEST_F(QueryTables, ALiveResultIsEditedThroughTheQuery) {
  Run("SELECT * FROM People WHERE Score >= 20 ORDER BY Score DESC", true);
  ASSERT_FALSE(Query.ReadOnly());
  EXPECT_EQ(Column(Query, "Id"), (Strings{"4", "3", "2"}));
  Query.First();
  Query.Edit();
  Query.FieldByName("Name").SetAsString("Changed");
  Query.Post();
  Query.Close();
  std::unique_ptr<TQXLTable> People = Table("People");
  People->Open();
  EXPECT_EQ(Column(*People, "Name"), (Strings{"P1", "P2", "P3", "Changed"}));
}

TEST_F(QueryTables, AReadOnlyResultRefusesEditsAndRunsAgainOnRefresh) {
  Run("SELECT Id, Name FROM People WHERE Id > 2", false);
  ASSERT_TRUE(Query.ReadOnly());
  EXPECT_THROW(Query.Edit(), EDatabaseError);
  {
    std::unique_ptr<TQXLTable> People = Table("People");
    People->Open();
    AddRow(*People, 5, "P5", 50);
  }
  EXPECT_EQ(Column(Query, "Id"), (Strings{"3", "4"}));
  Query.Refresh();
  EXPECT_EQ(Column(Query, "Id"), (Strings{"3", "4", "5"}));
}

TEST_F(QueryTables, SelectIntoUsesTheDatabaseItNames) {
  const std::string Other = Dir.File("other.qxl");
  MakeFile(Other);
  Query.SetSQL({"SELECT Id, Name INTO \"" + Other + "\".Copied FROM People WHERE Id <= 2"});
  Query.ExecSQL();
  // The copy is in the other file, not in the query's own database.
  EXPECT_FALSE(Table("Copied")->Exists());
  TQXLDatabase OtherDb;
  OtherDb.SetDatabaseName("Other");
  OtherDb.SetDatabaseFileName(Other);
  OtherDb.MultiUser = true;
  OtherDb.Open();
  std::unique_ptr<TQXLTable> Copied = Table("Copied", "Other");
  Copied->Open();
  EXPECT_EQ(Column(*Copied, "Name"), (Strings{"P1", "P2"}));
  Copied->Close();
  // And it reads back through SQL by the same name.
  Run("SELECT Name FROM \"" + Other + "\".Copied ORDER BY Name DESC", false);
  EXPECT_EQ(Column(Query, "Name"), (Strings{"P2", "P1"}));
}

TEST_F(QueryTables, AFailingStatementStopsTheTextAndNamesItself) {
  Query.SetSQL({"SELECT * INTO MEMORY First FROM People;", "SELECT Nope FROM People;",
                "SELECT * INTO MEMORY Third FROM People"});
  try {
    Query.ExecSQL();
    FAIL() << "the text ran";
  } catch (const EQXLException& E) {
    EXPECT_EQ(E.NativeError, 10305) << E.Message;
    EXPECT_EQ(E.Message.rfind("SQL statement 2 of 3: ", 0), 0u) << E.Message;
  }
  // The first statement stays done, the third never ran.
  EXPECT_TRUE(Table("First", "MEMORY")->Exists());
  EXPECT_FALSE(Table("Third", "MEMORY")->Exists());
  EXPECT_EQ(Query.StmtHandle(), nullptr);
  // Nothing of the failed run holds People.
  std::unique_ptr<TQXLTable> People = Table("People");
  People->SetExclusive(true);
  EXPECT_NO_THROW(People->Open());
}

TEST_F(QueryTables, ADetailQueryFollowsItsMaster) {
  std::unique_ptr<TQXLTable> Master = Table("People");
  Master->Open();
  TDataSource Source;
  Source.SetDataSet(Master.get());
  Query.SetSQL({"SELECT Score FROM People WHERE Id = :Id"});
  Query.SetDataSource(&Source);
  Query.Open();
  EXPECT_EQ(Column(Query, "Score"), (Strings{"10"}));
  std::vector<TField*> MasterFields, DetailFields;
  Query.GetDetailLinkFields(MasterFields, DetailFields);
  ASSERT_EQ(MasterFields.size(), 1u);
  EXPECT_EQ(MasterFields[0], &Master->FieldByName("Id"));
  EXPECT_TRUE(DetailFields.empty());
  Master->Next();
  EXPECT_EQ(Column(Query, "Score"), (Strings{"20"}));
  Master->Last();
  EXPECT_EQ(Column(Query, "Score"), (Strings{"40"}));
  Query.Close();
  Query.SetDataSource(nullptr);
}

TEST_F(QueryTables, AnOpenQueryKeepsItsResultUntilItsTextChanges) {
  Run("SELECT Id FROM People WHERE Id < 3", false);
  EXPECT_THROW(Query.ExecSQL(), EDatabaseError);
  try {
    Query.Prepare();
    ADD_FAILURE() << "an open query was prepared";
  } catch (const EQXLException& E) {
    EXPECT_EQ(E.NativeError, 30141);
  }
  // The same text again leaves the query open; another line closes it.
  Query.SetSQL({"SELECT Id FROM People WHERE Id < 3"});
  EXPECT_TRUE(Query.Active());
  EXPECT_EQ(Column(Query, "Id"), (Strings{"1", "2"}));
  Query.SQL().Add("AND Id > 1");
  EXPECT_FALSE(Query.Active());
  Query.Open();
  EXPECT_EQ(Column(Query, "Id"), (Strings{"2"}));
  // An ExecSQL of a query text with a result keeps no handle and no count.
  Query.Close();
  Query.ExecSQL();
  EXPECT_EQ(Query.StmtHandle(), nullptr);
  EXPECT_FALSE(Query.Active());
}

TEST_F(QueryTables, FailedAndClosedQueriesLeaveNoTemporaryTable) {
  const std::int32_t Before = TempTables();
  ASSERT_GE(Before, 0);
  struct Case {
    const char* Sql;
    std::int32_t Code;
  } Cases[] = {
      // Fails while the rows are copied, after temporary tables were made.
      {"SELECT a.Id FROM People a JOIN People b ON a.Id = b.Id WHERE a.Score + b.Score > (SELECT Id FROM People)", 0},
      {"SELECT Name, COUNT(*) FROM People GROUP BY Name ORDER BY 9", 20243},
      {"SELECT a.Id FROM People a JOIN People b ON a.Id = b.Id ORDER BY Nope", 30195},
      {"SELECT Id FROM People WHERE Id IN (SELECT Id, Name FROM People)", 0},
      {"SELECT Id FROM People UNION SELECT Nope FROM People", 10305},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    Query.Close();
    Query.SetSQL({C.Sql});
    try {
      Query.Open();
      ADD_FAILURE() << "the query ran";
    } catch (const EQXLException& E) {
      if (C.Code != 0) {
        EXPECT_EQ(E.NativeError, C.Code) << E.Message;
      }
    }
    EXPECT_FALSE(Query.Active());
    EXPECT_EQ(TempTables(), Before);
  }
  // A result that lives in a temporary table goes with the closing query.
  Run("SELECT a.Name FROM People a JOIN People b ON a.Id = b.Id ORDER BY 1 DESC", false);
  EXPECT_EQ(Column(Query, "Name"), (Strings{"P4", "P3", "P2", "P1"}));
  EXPECT_GT(TempTables(), Before);
  Query.Close();
  EXPECT_EQ(TempTables(), Before);
}

// A query component keeps its result table, emptied, for its next run:
// a result with the same columns fills it again (whatever the text), one
// with other columns, names or types gets a table of its own (and the kept
// one goes), an ordered result's table goes with its index. Each run shows
// its own rows under its own names; the kept table goes with the component.
TEST_F(QueryTables, AKeptResultTableServesOnlyARunOfTheSameLayout) {
  const std::int32_t Before = TempTables();
  ASSERT_GE(Before, 0);
  struct Case {
    const char* Sql;
    const char* Column;
    Strings Values;
    TFieldType Type;
    std::int32_t KeptAfterClose;  // temporary tables beyond Before once closed
  } Cases[] = {
      {"SELECT Id, Name FROM People WHERE Id < 3", "Name", {"P1", "P2"}, ftString, 1},
      {"SELECT Id, Name FROM People WHERE Id > 2", "Name", {"P3", "P4"}, ftString, 1},
      {"SELECT Id, Name AS Label FROM People WHERE Id = 2", "Label", {"P2"}, ftString, 1},
      {"SELECT Name, Id FROM People WHERE Id = 4", "Id", {"4"}, ftInteger, 1},
      {"SELECT Score AS Id, Name FROM People WHERE Score = 10", "Id", {"10"}, ftInteger, 1},
      {"SELECT Id, Score AS Name FROM People WHERE Id < 3", "Name", {"10", "20"}, ftInteger, 1},
      {"SELECT Id, Name FROM People WHERE Id > 1 ORDER BY Name DESC", "Name", {"P4", "P3", "P2"}, ftString, 0},
      {"SELECT Id, Name FROM People WHERE Id = 3", "Name", {"P3"}, ftString, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    Run(C.Sql, false);
    EXPECT_EQ(TempTables(), Before + 1);
    EXPECT_EQ(Column(Query, C.Column), C.Values);
    EXPECT_EQ(Query.FieldByName(C.Column).DataType(), C.Type);
    Query.Close();
    EXPECT_EQ(TempTables(), Before + C.KeptAfterClose);
  }
  // Two components of the same text each keep and fill a table of their own.
  {
    TQXLQuery Other;
    Other.SetDatabaseName("Db");
    const std::pair<const char*, Strings> Runs[] = {{"SELECT Id, Name FROM People WHERE Id < 3", {"P1", "P2"}},
                                                    {"SELECT Id, Name FROM People WHERE Id > 3", {"P4"}}};
    for (const auto& [Sql, Names] : Runs) {
      SCOPED_TRACE(Sql);
      Run("SELECT Id, Name FROM People WHERE Id = 1", false);
      Other.SetSQL({Sql});
      Other.Open();
      EXPECT_EQ(TempTables(), Before + 2);
      EXPECT_EQ(Column(Query, "Name"), (Strings{"P1"}));
      EXPECT_EQ(Column(Other, "Name"), Names);
      Other.Close();
      Query.Close();
      EXPECT_EQ(TempTables(), Before + 2);
    }
  }
  // The other component's table went with it.
  EXPECT_EQ(TempTables(), Before + 1);
}

// The columns of a result: each field's name and type, in order.
std::vector<std::string> Shape(TDataSet& Data) {
  std::vector<std::string> Fields;
  for (std::int32_t i = 0; i < Data.FieldCount(); ++i)
    Fields.push_back(Data.Fields(i).FieldName + ":" + std::to_string(static_cast<int>(Data.Fields(i).DataType())));
  return Fields;
}

// The rows of a result, each its values joined by '|', sorted (a join's
// rows come in no promised order).
std::vector<std::string> Rows(TDataSet& Data) {
  std::vector<std::string> All;
  for (Data.First(); !Data.Eof(); Data.Next()) {
    std::string Row;
    for (std::int32_t i = 0; i < Data.FieldCount(); ++i) Row += (i > 0 ? "|" : "") + Data.Fields(i).AsString();
    All.push_back(Row);
  }
  std::sort(All.begin(), All.end());
  return All;
}

std::string F(const char* Name, TFieldType Type) { return std::string(Name) + ":" + std::to_string(static_cast<int>(Type)); }

// A result shows the names and types its select list gives, whatever its
// table stores and whichever table of the component's it fills: runs one
// after the other on one component swap names between types, change a
// name's type, repeat a name or a column, leave a join's key unshown and
// show values that do not come from a column; two names that differ only
// in case still fail as they did, leaving nothing in TEMP.
TEST_F(QueryTables, AResultShowsItsOwnNamesTypesAndRowsRunAfterRun) {
  const std::int32_t Before = TempTables();
  ASSERT_GE(Before, 0);
  struct Case {
    const char* Sql;
    Strings Fields;
    Strings Rows;
    std::int32_t KeptAfterClose;
    const char* Error = nullptr;
  } Cases[] = {
      {"SELECT Id, Name FROM People WHERE Id < 3", {F("Id", ftInteger), F("Name", ftString)}, {"1|P1", "2|P2"}, 1},
      {"SELECT Id AS A, Name AS B FROM People WHERE Id = 3", {F("A", ftInteger), F("B", ftString)}, {"3|P3"}, 1},
      {"SELECT Score AS A, Name AS B FROM People WHERE Id = 4", {F("A", ftInteger), F("B", ftString)}, {"40|P4"}, 1},
      {"SELECT Name AS A, Score AS B FROM People WHERE Id = 1", {F("A", ftString), F("B", ftInteger)}, {"P1|10"}, 1},
      {"SELECT Name AS B, Id AS A FROM People WHERE Id = 2", {F("B", ftString), F("A", ftInteger)}, {"P2|2"}, 1},
      {"SELECT Id AS B, Name AS A FROM People WHERE Id = 3", {F("B", ftInteger), F("A", ftString)}, {"3|P3"}, 1},
      {"SELECT p.Name, q.Name, p.Score FROM People p JOIN People q ON p.Id = q.Id + 1 WHERE p.Id > 2",
       {F("Name", ftString), F("Name_1", ftString), F("Score", ftInteger)}, {"P3|P2|30", "P4|P3|40"}, 1},
      {"SELECT q.Score, p.Name FROM People p JOIN People q ON p.Id = q.Id WHERE p.Id = 2",
       {F("Score", ftInteger), F("Name", ftString)}, {"20|P2"}, 1},
      {"SELECT Name, Name FROM People WHERE Id = 2", {F("Name", ftString), F("Name_1", ftString)}, {"P2|P2"}, 1},
      {"SELECT Id AS x, Score AS X FROM People WHERE Id = 2", {}, {}, 0, "Duplicate field name"},
      {"SELECT Id, 'k' AS K, Name FROM People WHERE Id = 1",
       {F("Id", ftInteger), F("K", ftString), F("Name", ftString)}, {"1|k|P1"}, 1},
      {"SELECT * FROM People WHERE Id = 3",
       {F("Id", ftInteger), F("Name", ftString), F("Score", ftInteger)}, {"3|P3|30"}, 1},
      {"SELECT Name FROM People WHERE Id IN (SELECT q.Id FROM People q JOIN People r ON q.Id = r.Id WHERE r.Score > 20)",
       {F("Name", ftString)}, {"P3", "P4"}, 1},
      {"SELECT Id AS A, Name AS B FROM People WHERE Id = 2", {F("A", ftInteger), F("B", ftString)}, {"2|P2"}, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    Query.Close();
    Query.SetSQL({C.Sql});
    std::string Failure;
    try {
      Query.Open();
    } catch (const std::exception& E) {
      Failure = E.what();
    }
    if (C.Error) {
      EXPECT_NE(Failure.find(C.Error), std::string::npos) << Failure;
      EXPECT_FALSE(Query.Active());
    } else {
      ASSERT_EQ(Failure, "");
      EXPECT_EQ(Shape(Query), C.Fields);
      EXPECT_EQ(Rows(Query), C.Rows);
    }
    Query.Close();
    EXPECT_EQ(TempTables(), Before + C.KeptAfterClose);
  }
}

// A run that fails while its rows are copied, into the table kept by the
// run before, leaves nothing in TEMP and holds nothing; a query closed
// before its rows were read keeps its table like one read to the end;
// two components with each other's names open at once each show their own.
TEST_F(QueryTables, AFailedOrInterruptedRunLeavesTheKeptTablesSound) {
  const std::int32_t Before = TempTables();
  ASSERT_GE(Before, 0);
  Run("SELECT Id, Name FROM People WHERE Id = 1", false);
  Query.Close();
  ASSERT_EQ(TempTables(), Before + 1);
  Query.SetSQL({"SELECT Id, Name FROM People WHERE Score > (SELECT Score FROM People)"});
  EXPECT_THROW(Query.Open(), EQXLException);
  EXPECT_FALSE(Query.Active());
  EXPECT_EQ(TempTables(), Before);
  {
    std::unique_ptr<TQXLTable> People = Table("People");
    People->SetExclusive(true);
    EXPECT_NO_THROW(People->Open());
  }
  Run("SELECT Id, Name FROM People WHERE Id > 2", false);
  EXPECT_EQ(Rows(Query), (Strings{"3|P3", "4|P4"}));
  // Closed on its first row.
  Query.First();
  EXPECT_EQ(Query.FieldByName("Name").AsString(), "P3");
  Query.Close();
  EXPECT_EQ(TempTables(), Before + 1);
  auto Other = std::make_unique<TQXLQuery>();
  Other->SetDatabaseName("Db");
  const std::pair<const char*, const char*> Texts[] = {
      {"SELECT Id AS A, Name AS B FROM People WHERE Id = 2", "SELECT Name AS A, Id AS B FROM People WHERE Id = 3"},
      {"SELECT Name AS A, Id AS B FROM People WHERE Id = 4", "SELECT Id AS A, Name AS B FROM People WHERE Id = 1"},
  };
  for (const auto& [Mine, Theirs] : Texts) {
    SCOPED_TRACE(Mine);
    Run(Mine, false);
    Other->SetSQL({Theirs});
    Other->Open();
    EXPECT_EQ(TempTables(), Before + 2);
    const bool MineByNumber = std::string(Mine).starts_with("SELECT Id");
    EXPECT_EQ(Shape(Query), MineByNumber ? (Strings{F("A", ftInteger), F("B", ftString)})
                                         : (Strings{F("A", ftString), F("B", ftInteger)}));
    EXPECT_EQ(Shape(*Other), MineByNumber ? (Strings{F("A", ftString), F("B", ftInteger)})
                                         : (Strings{F("A", ftInteger), F("B", ftString)}));
    EXPECT_EQ(Rows(Query), MineByNumber ? (Strings{"2|P2"}) : (Strings{"P4|4"}));
    EXPECT_EQ(Rows(*Other), MineByNumber ? (Strings{"P3|3"}) : (Strings{"1|P1"}));
    Query.Close();
    Other->Close();
    EXPECT_EQ(TempTables(), Before + 2);
  }
  // A closed component holds its table across a close of the database
  // it reads, and fills it again after; the other's goes with it.
  Run("SELECT Id, Name FROM People WHERE Id = 2", false);
  Query.Close();
  Db->Close();
  Db->Open();
  Run("SELECT Id, Name FROM People WHERE Id = 4", false);
  EXPECT_EQ(Rows(Query), (Strings{"4|P4"}));
  EXPECT_EQ(TempTables(), Before + 2);
  Query.Close();
  Other.reset();
  EXPECT_EQ(TempTables(), Before + 1);
}

// Opening a database takes the session lock and then the database's section;
// a table read holds the section while it tests its condition. Subqueries of
// a condition are planned (which takes the session lock) outside the reads,
// so a session opening the database and another running statements with
// subqueries on it get through together.
TEST_F(QueryTables, StatementsWithSubqueriesRunWhileAnotherSessionOpensTheDatabase) {
  TQXLSession Second;
  Second.SetSessionName("Second");
  TQXLDatabase Other;
  Other.SetSessionName("Second");
  Other.SetDatabaseName("Other");
  Other.SetDatabaseFileName(File);
  Other.MultiUser = true;
  std::latch Gate(2);
  std::string Failure;
  std::thread Opener([&] {
    Gate.arrive_and_wait();
    try {
      Other.Open();
    } catch (const std::exception& E) {
      Failure = E.what();
    }
  });
  Gate.arrive_and_wait();
  Run("SELECT Id FROM People WHERE Score IN (SELECT Score FROM People WHERE Id > 2) ORDER BY Id", false);
  EXPECT_EQ(Column(Query, "Id"), (Strings{"3", "4"}));
  Run("SELECT Id FROM People p WHERE EXISTS (SELECT Id FROM People q WHERE q.Id = p.Id + 2) ORDER BY Id", false);
  EXPECT_EQ(Column(Query, "Id"), (Strings{"1", "2"}));
  Query.Close();
  Query.SetSQL({"UPDATE People SET Score = Score + (SELECT COUNT(*) FROM People q WHERE q.Id < People.Id) "
                "WHERE EXISTS (SELECT Id FROM People q WHERE q.Id = People.Id - 1)"});
  Query.ExecSQL();
  EXPECT_EQ(Query.RowsAffected(), 3);
  Query.SetSQL({"DELETE FROM People WHERE Id IN (SELECT Id FROM People WHERE Score < 25)"});
  Query.ExecSQL();
  EXPECT_EQ(Query.RowsAffected(), 2);
  Opener.join();
  EXPECT_EQ(Failure, "");
  EXPECT_TRUE(Other.Connected());
  Run("SELECT Id, Score FROM People ORDER BY Id", false);
  EXPECT_EQ(Column(Query, "Id"), (Strings{"3", "4"}));
  EXPECT_EQ(Column(Query, "Score"), (Strings{"32", "43"}));
}

}  // namespace
