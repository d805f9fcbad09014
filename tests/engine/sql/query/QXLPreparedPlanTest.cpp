// A prepared query is planned once: its first run chooses how each join
// runs (which side is sought through which index, or a merge) and later runs
// with new parameter values build their trees from those choices. A new
// parse plans again: a value that has the text parsed again (a NULL), and a
// change of a table's definitions by another process (a dropped index the
// plan walked, a new column), after which the run sees the new structure.
// Every run gives the rows the same text gives a query seen for the first
// time.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/sql/planner/QXLPlanChoices.h"
#include "engine/sql/query/QXLQuery.h"
#include "engine/sql/statements/QXLSQLProcessor.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

namespace {

// A parameter's value; nullopt: NULL.
using TValues = std::vector<std::pair<std::string, std::optional<std::int32_t>>>;

const char* const LoadById =
    "SELECT T.*, P.Name FROM Tasks T INNER JOIN People P ON (T.Author_Id = P.ID) WHERE T.Id = :Id";
const char* const PeopleAndTasks =
    "SELECT P.ID, P.Name, T.Id, T.Subject FROM People P LEFT JOIN Tasks T ON T.Author_Id = P.ID "
    "WHERE P.Score >= :Min ORDER BY P.ID, T.Id";
const char* const OpenTasksView =
    "SELECT T.Id, T.Subject, P.Name FROM Tasks T LEFT JOIN People P ON P.ID = T.Author_Id "
    "WHERE T.Done = :Done AND T.Id > :After ORDER BY T.Subject DESC";

class PreparedPlan : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    std::unique_ptr<TQXLTable> People = CreatePeople();
    People->Open();
    for (std::int32_t Id = 1; Id <= 5; ++Id) AddPerson(*People, Id, "P" + std::to_string(Id), Id * 10);
    People->Close();
    Run("CREATE TABLE Tasks (Id INTEGER, Author_Id INTEGER, Subject VARCHAR(20), Done INTEGER, PRIMARY KEY (Id))");
    Run("CREATE INDEX ByAuthor ON Tasks (Author_Id)");
    // Authors with several tasks, one task without an author, one whose author does not exist; P4 and P5 have none.
    const char* Rows[] = {"1, 1, 'S-a', 0", "2, 1, 'S-b', 1",  "3, 2, 'S-c', 0", "4, 3, 'S-d', 0",
                          "5, 3, 'S-e', 1", "6, 3, 'S-f', 0",  "7, NULL, 'S-g', 0", "8, 9, 'S-h', 1"};
    for (const char* Row : Rows)
      Run(std::string("INSERT INTO Tasks (Id, Author_Id, Subject, Done) VALUES (") + Row + ")");
    Query.SetDatabaseName("Db");
  }
  void TearDown() override { Query.UnPrepare(); }

  static void SetValues(TQXLQuery& Q, const TValues& Values) {
    for (const auto& [Name, Value] : Values) {
      TParam& Param = Q.ParamByName(Name);
      if (Value) {
        Param.SetAsInteger(*Value);
      } else {
        Param.Clear();
        Param.DataType = ftInteger;
      }
    }
  }
  // Sql run by a query component of its own, as a text seen for the first time.
  std::vector<std::string> Fresh(const std::string& Sql, const TValues& Values) {
    TQXLQuery Once;
    Once.SetDatabaseName("Db");
    Once.SetSQL({Sql});
    SetValues(Once, Values);
    Once.Open();
    std::vector<std::string> Rows = RowsOf(Once);
    Once.Close();
    return Rows;
  }
  void Prepare(const std::string& Sql) {
    Query.SetSQL({Sql});
    Query.Prepare();
  }
  std::vector<std::string> Opened(const TValues& Values) {
    SetValues(Query, Values);
    Query.Open();
    std::vector<std::string> Rows = RowsOf(Query);
    Query.Close();
    return Rows;
  }
  TQXLSQLProcessor& Processor() { return *Query.StmtHandle(); }
  // The index the kept plan's first join seeks its inner side through; "" for a merge.
  std::string FirstJoinIndex() {
    const TQXLPlanChoices* Choices = Processor().PlanChoices();
    if (!Choices || Choices->JoinCount() == 0) return "<no join recorded>";
    return Choices->Join(0) ? Choices->Join(0)->IndexName : std::string();
  }

  TQXLQuery Query;
};

TEST_F(PreparedPlan, AThousandRunsWithNewValuesPlanOnceAndReadWhatAFreshQueryReads) {
  struct Shape {
    const char* Sql;
    std::vector<TValues> Values;
    // The index the plan seeks its join's inner side through.
    const char* Index;
  } Shapes[] = {
      {LoadById, {{{"Id", 1}}, {{"Id", 4}}, {{"Id", 7}}, {{"Id", 8}}, {{"Id", 99}}, {{"Id", 6}}}, "ByID"},
      {PeopleAndTasks, {{{"Min", 0}}, {{"Min", 25}}, {{"Min", 60}}, {{"Min", 10}}, {{"Min", 31}}}, "ByAuthor"},
      {OpenTasksView,
       {{{"Done", 0}, {"After", 0}},
        {{"Done", 1}, {"After", 2}},
        {{"Done", 0}, {"After", 5}},
        {{"Done", 1}, {"After", 100}}},
       "ByID"},
  };
  constexpr std::int32_t Runs = 1000;
  for (const Shape& S : Shapes) {
    SCOPED_TRACE(S.Sql);
    std::vector<std::vector<std::string>> Expected;
    for (const TValues& Values : S.Values) Expected.push_back(Fresh(S.Sql, Values));
    Prepare(S.Sql);
    for (std::int32_t Run = 0; Run < Runs; ++Run) {
      const std::size_t Case = static_cast<std::size_t>(Run) % S.Values.size();
      ASSERT_EQ(Opened(S.Values[Case]), Expected[Case]) << "run " << Run << ", values " << Case;
    }
    EXPECT_EQ(Processor().ParseCount(), 1);
    EXPECT_EQ(Processor().PlanCount(), 1);
    EXPECT_EQ(FirstJoinIndex(), S.Index);
    Query.UnPrepare();
  }
}

// The choice of the driving side is the first run's: rows added later do
// not make a kept plan choose again (no definition changed), and its runs
// still read every row.
TEST_F(PreparedPlan, RowsAddedBetweenRunsKeepThePlan) {
  Prepare(LoadById);
  ASSERT_EQ(Opened({{"Id", 3}}).size(), 1u);
  for (std::int32_t Id = 100; Id < 140; ++Id)
    Run("INSERT INTO Tasks (Id, Author_Id, Subject, Done) VALUES (" + std::to_string(Id) + ", 2, 'N', 0)");
  for (std::int32_t Id : {3, 100, 139, 140}) ASSERT_EQ(Opened({{"Id", Id}}), Fresh(LoadById, {{"Id", Id}})) << Id;
  EXPECT_EQ(Opened({{"Id", 139}}), (std::vector<std::string>{"139|2|N|0|P2"}));
  EXPECT_EQ(Processor().PlanCount(), 1);
}

// Values in turn, NULL among them: each run reads what a fresh query reads;
// a NULL (and the value after it) has the text parsed again, and every
// parse plans once, no run plans without one.
TEST_F(PreparedPlan, NullAndNoRowValuesReadWhatAFreshQueryReads) {
  struct Shape {
    const char* Sql;
    std::vector<TValues> Values;
  } Shapes[] = {
      {LoadById, {{{"Id", 2}}, {{"Id", std::nullopt}}, {{"Id", 5}}, {{"Id", 99}}, {{"Id", 7}}, {{"Id", 5}}}},
      {OpenTasksView,
       {{{"Done", 0}, {"After", 1}},
        {{"Done", std::nullopt}, {"After", 1}},
        {{"Done", 1}, {"After", std::nullopt}},
        {{"Done", 1}, {"After", 0}},
        {{"Done", 1}, {"After", 8}},
        {{"Done", 0}, {"After", 3}}}},
  };
  for (const Shape& S : Shapes) {
    SCOPED_TRACE(S.Sql);
    Prepare(S.Sql);
    for (std::int32_t Round = 0; Round < 2; ++Round)
      for (const TValues& Values : S.Values) ASSERT_EQ(Opened(Values), Fresh(S.Sql, Values)) << Round;
    EXPECT_GT(Processor().ParseCount(), 1);
    EXPECT_EQ(Processor().PlanCount(), Processor().ParseCount());
    Query.UnPrepare();
  }
}

// A run that fails lets its plan go with its parse: the next run plans anew.
TEST_F(PreparedPlan, AFailedRunHasTheNextRunPlanAgain) {
  const char* Sql = "SELECT T.Id, P.Name, 120 / :Div AS Share FROM Tasks T JOIN People P ON T.Author_Id = P.ID "
                    "WHERE T.Id <= :Last ORDER BY T.Id";
  Prepare(Sql);
  EXPECT_EQ(Opened({{"Div", 4}, {"Last", 2}}), (std::vector<std::string>{"1|P1|30", "2|P1|30"}));
  EXPECT_EQ(Opened({{"Div", 6}, {"Last", 3}}), Fresh(Sql, {{"Div", 6}, {"Last", 3}}));
  ASSERT_EQ(Processor().PlanCount(), 1);
  EXPECT_ANY_THROW(Opened({{"Div", 0}, {"Last", 3}}));
  const std::int64_t Failed = Processor().PlanCount();
  EXPECT_EQ(Processor().PlanChoices(), nullptr);
  EXPECT_EQ(Opened({{"Div", 3}, {"Last", 4}}), Fresh(Sql, {{"Div", 3}, {"Last", 4}}));
  EXPECT_EQ(Processor().PlanCount(), Failed + 1);
  EXPECT_EQ(FirstJoinIndex(), "ByID");
  EXPECT_EQ(Opened({{"Div", 2}, {"Last", 1}}), (std::vector<std::string>{"1|P1|60"}));
  EXPECT_EQ(Processor().PlanCount(), Failed + 1);
}

// A processor given another text lets the former text's plan go before the
// new text's first run, which plans anew.
TEST_F(PreparedPlan, ANewTextLetsThePlanGo) {
  TQXLDataSet Host;
  Host.SetDatabaseName("Db");
  Host.SetDatabaseUse(TQXLDataSet::duExecSQL, true);
  TQXLLocalSQLProcessor Processor(&Host);
  const auto Run = [&](const char* Sql, std::int32_t Value) {
    Processor.PrepareStatement(Sql);
    Processor.SQLParams().Clear();
    Processor.SQLParams().AddCreated()->SetAsInteger(Value);
    Processor.OpenQuery();
  };
  const auto FirstIndex = [&] {
    const TQXLPlanChoices* Choices = Processor.PlanChoices();
    return Choices && Choices->JoinCount() > 0 && Choices->Join(0) ? Choices->Join(0)->IndexName : std::string();
  };
  const char* ByAuthor = "SELECT P.ID, T.Id FROM People P LEFT JOIN Tasks T ON T.Author_Id = P.ID WHERE P.Score >= ?";
  const char* ByTask = "SELECT T.Id, P.Name FROM Tasks T JOIN People P ON T.Author_Id = P.ID WHERE T.Id = ?";
  Run(ByAuthor, 0);
  Run(ByAuthor, 20);
  EXPECT_EQ(FirstIndex(), "ByAuthor");
  EXPECT_EQ(Processor.PlanCount(), 1);
  Processor.PrepareStatement(ByTask);
  EXPECT_EQ(Processor.PlanChoices(), nullptr);
  Run(ByTask, 1);
  Run(ByTask, 2);
  EXPECT_EQ(FirstIndex(), "ByID");
  EXPECT_EQ(Processor.PlanCount(), 2);
  Processor.PrepareStatement("");
  Host.SetDatabaseUse(TQXLDataSet::duExecSQL, false);
}

class PreparedPlanProcesses : public PreparedPlan {
protected:
  // Sql run once by another process on the file.
  void RunElsewhere(const std::string& Sql) { ASSERT_TRUE(RunSqlElsewhere(Dir, File, Sql, ++Runs)); }
  std::vector<std::string> FieldNames() {
    std::vector<std::string> Names;
    for (std::int32_t I = 0; I < Query.FieldCount(); ++I) Names.push_back(Query.Fields(I).FieldName);
    return Names;
  }
  std::int32_t Runs = 0;
};

TEST_F(PreparedPlanProcesses, ADroppedIndexThePlanWalkedHasTheNextRunPlanAgain) {
  Prepare(PeopleAndTasks);
  const std::vector<std::string> Before = Fresh(PeopleAndTasks, {{"Min", 0}});
  EXPECT_EQ(Opened({{"Min", 0}}), Before);
  EXPECT_EQ(Opened({{"Min", 20}}), Fresh(PeopleAndTasks, {{"Min", 20}}));
  EXPECT_EQ(Processor().PlanCount(), 1);
  ASSERT_EQ(FirstJoinIndex(), "ByAuthor");

  RunElsewhere("DROP INDEX Tasks.ByAuthor");
  EXPECT_EQ(Opened({{"Min", 0}}), Before);
  EXPECT_EQ(Processor().PlanCount(), 2);
  // No index of Tasks starts with the key any more: the join merges.
  EXPECT_EQ(FirstJoinIndex(), "");
  EXPECT_EQ(Opened({{"Min", 30}}), Fresh(PeopleAndTasks, {{"Min", 30}}));
  EXPECT_EQ(Processor().PlanCount(), 2);
}

TEST_F(PreparedPlanProcesses, AColumnAddedElsewhereIsSeenByTheNextRunsNewPlan) {
  Prepare(LoadById);
  EXPECT_EQ(Opened({{"Id", 1}}), (std::vector<std::string>{"1|1|S-a|0|P1"}));
  EXPECT_EQ(Opened({{"Id", 4}}), (std::vector<std::string>{"4|3|S-d|0|P3"}));
  EXPECT_EQ(Processor().PlanCount(), 1);

  RunElsewhere("ALTER TABLE Tasks ADD (Estimate INTEGER)");
  EXPECT_EQ(Opened({{"Id", 4}}), (std::vector<std::string>{"4|3|S-d|0|<null>|P3"}));
  EXPECT_EQ(Processor().PlanCount(), 2);
  Query.Open();
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Id", "Author_Id", "Subject", "Done", "Estimate", "Name"}));
  Query.Close();
  EXPECT_EQ(FirstJoinIndex(), "ByID");
  // The new plan is kept in its turn.
  EXPECT_EQ(Opened({{"Id", 2}}), Fresh(LoadById, {{"Id", 2}}));
  EXPECT_EQ(Processor().PlanCount(), 2);
}

}  // namespace
