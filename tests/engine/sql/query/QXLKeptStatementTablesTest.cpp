// The table components a database's statements opened are kept between
// statements: the next statement on a table opens it again and keeps the
// definitions and fields it read while the table's definitions stay, and
// reads them afresh once they changed, in this process or in another one.
// A kept component holds no lock: another process changes or drops the
// table meanwhile, and what cannot be kept (an exclusive, filtered, in-memory
// or editing table) closes as it always did.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLKeptTables.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

namespace {

const char* const TasksWithAuthors =
    "SELECT T.Id, T.Subject, P.Name FROM Tasks T INNER JOIN People P ON (T.Author_Id = P.ID) ORDER BY T.Id";

class KeptStatementTables : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    std::unique_ptr<TQXLTable> People = CreatePeople();
    People->Open();
    for (std::int32_t Id = 1; Id <= 3; ++Id) AddPerson(*People, Id, "P" + std::to_string(Id), Id * 10);
    People->Close();
    Run("CREATE TABLE Tasks (Id INTEGER, Author_Id INTEGER, Subject VARCHAR(20), PRIMARY KEY (Id))");
    Run("INSERT INTO Tasks (Id, Author_Id, Subject) VALUES (1, 1, 'S-a')");
    Run("INSERT INTO Tasks (Id, Author_Id, Subject) VALUES (2, 3, 'S-b')");
  }

  std::vector<std::string> Rows(const std::string& Sql) {
    TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.Open();
    std::vector<std::string> Result = RowsOf(Q);
    Q.Close();
    return Result;
  }
  // The names of the fields a fresh open of the table shows.
  std::vector<std::string> FieldNamesOf(TQXLTable& T) {
    std::vector<std::string> Names;
    for (std::int32_t I = 0; I < T.FieldCount(); ++I) Names.push_back(T.Fields(I).FieldName);
    return Names;
  }
  TQXLKeptTables& Kept() { return Db->KeptTables(); }
  void RunElsewhere(const std::string& Sql) { ASSERT_TRUE(RunSqlElsewhere(Dir, File, Sql, ++Runs)); }

  std::int32_t Runs = 0;
};

TEST_F(KeptStatementTables, StatementsLeaveTheirTablesKeptAndTakeThemBack) {
  const std::vector<std::string> Expected{"1|S-a|P1", "2|S-b|P3"};
  EXPECT_EQ(Rows(TasksWithAuthors), Expected);
  EXPECT_EQ(Kept().Count(), 2u);
  // Later statements, the changes among them, take the kept tables and give them back.
  for (std::int32_t Round = 0; Round < 3; ++Round) {
    EXPECT_EQ(Rows(TasksWithAuthors), Expected);
    EXPECT_EQ(Run("UPDATE Tasks SET Subject = 'S-b' WHERE Id = 2"), 1);
    EXPECT_EQ(Kept().Count(), 2u);
  }
  Run("INSERT INTO Tasks (Id, Author_Id, Subject) VALUES (3, 2, 'S-c')");
  EXPECT_EQ(Run("DELETE FROM Tasks WHERE Id = 1"), 1);
  EXPECT_EQ(Rows(TasksWithAuthors), (std::vector<std::string>{"2|S-b|P3", "3|S-c|P2"}));
  // A self-join holds two components of one table; both are kept.
  EXPECT_EQ(Rows("SELECT A.Id, B.Id FROM Tasks A INNER JOIN Tasks B ON (A.Id = B.Id) ORDER BY A.Id"),
            (std::vector<std::string>{"2|2", "3|3"}));
  EXPECT_EQ(Kept().Count(), 3u);
  ASSERT_NE(Kept().Take("People"), nullptr);
  // A live result showing the whole table is kept once the query lets it
  // go; one showing chosen columns is not.
  const auto Live = [](const std::string& Sql) {
    TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetRequestLive(true);
    Q.SetSQL({Sql});
    Q.Open();
    std::vector<std::string> Result = RowsOf(Q);
    Q.Close();
    return Result;
  };
  EXPECT_EQ(Live("SELECT * FROM People WHERE ID = 2"), (std::vector<std::string>{"2|P2|20|<null>"}));
  EXPECT_EQ(Kept().Count(), 3u);
  EXPECT_EQ(Live("SELECT Name FROM People WHERE ID = 2"), (std::vector<std::string>{"P2"}));
  EXPECT_EQ(Kept().Count(), 2u);
  EXPECT_EQ(Live("SELECT * FROM People WHERE ID = 3"), (std::vector<std::string>{"3|P3|30|<null>"}));
  EXPECT_EQ(Kept().Count(), 3u);
  // The database's close lets them go with its session.
  Db->Close();
  EXPECT_EQ(Kept().Count(), 0u);
}

TEST_F(KeptStatementTables, AReopenedComponentKeepsItsFieldsUntilTheDefinitionsChange) {
  std::unique_ptr<TQXLTable> T = NewTable("Tasks");
  T->Open();
  const TField* Subject = &T->FieldByName("Subject");
  ASSERT_TRUE(T->CloseKeepingHandle());
  EXPECT_FALSE(T->Active());
  T->Open();
  EXPECT_EQ(&T->FieldByName("Subject"), Subject);
  EXPECT_EQ(Forward(*T, "Id"), (std::vector<std::int32_t>{1, 2}));
  ASSERT_TRUE(T->CloseKeepingHandle());

  // Rows written meanwhile are read; the definitions stayed.
  Run("INSERT INTO Tasks (Id, Author_Id, Subject) VALUES (5, 2, 'S-e')");
  T->Open();
  EXPECT_EQ(Forward(*T, "Id"), (std::vector<std::int32_t>{1, 2, 5}));
  ASSERT_TRUE(T->CloseKeepingHandle());

  // Definitions changed by this process: each open after a change reads them again.
  struct Change {
    const char* Sql;
    std::vector<std::string> Fields;
    const char* Index;
  } Changes[] = {
      {"CREATE INDEX BySubject ON Tasks (Subject)", {"Id", "Author_Id", "Subject"}, "BySubject"},
      {"ALTER TABLE Tasks ADD (Estimate INTEGER)", {"Id", "Author_Id", "Subject", "Estimate"}, "BySubject"},
      {"DROP INDEX Tasks.BySubject", {"Id", "Author_Id", "Subject", "Estimate"}, nullptr},
  };
  for (const Change& C : Changes) {
    SCOPED_TRACE(C.Sql);
    Run(C.Sql);
    T->Open();
    EXPECT_EQ(FieldNamesOf(*T), C.Fields);
    EXPECT_EQ(Forward(*T, "Id"), (std::vector<std::int32_t>{1, 2, 5}));
    EXPECT_EQ(T->IndexDefs().IndexOf(C.Index ? C.Index : "BySubject") >= 0, C.Index != nullptr);
    ASSERT_TRUE(T->CloseKeepingHandle());
  }
  // A table made again under the name is another table.
  Run("DROP TABLE Tasks");
  Run("CREATE TABLE Tasks (Code VARCHAR(5), Id INTEGER)");
  Run("INSERT INTO Tasks (Code, Id) VALUES ('x', 7)");
  T->Open();
  EXPECT_EQ(FieldNamesOf(*T), (std::vector<std::string>{"Code", "Id"}));
  EXPECT_EQ(Forward(*T, "Id"), (std::vector<std::int32_t>{7}));
  T->Close();
}

TEST_F(KeptStatementTables, WhatCannotBeKeptClosesAsBefore) {
  struct Case {
    const char* Name;
    void (*Prepare)(TQXLTable&);
    void (*Opened)(TQXLTable&);
  } Cases[] = {
      {"inactive", [](TQXLTable&) {}, nullptr},
      {"exclusive", [](TQXLTable& T) { T.SetExclusive(true); }, [](TQXLTable&) {}},
      {"filtered",
       [](TQXLTable& T) {
         T.SetFilterText("ID > 1");
         T.SetFiltered(true);
       },
       [](TQXLTable&) {}},
      {"editing", [](TQXLTable&) {}, [](TQXLTable& T) { T.Edit(); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TQXLTable> T = NewTable("People");
    C.Prepare(*T);
    if (C.Opened) {
      T->Open();
      C.Opened(*T);
    }
    EXPECT_FALSE(T->CloseKeepingHandle());
    EXPECT_FALSE(T->Active());
    // Nothing of the close stays in the way: the table opens as usual.
    T->SetFiltered(false);
    T->SetExclusive(false);
    T->Open();
    EXPECT_EQ(Forward(*T), (std::vector<std::int32_t>{1, 2, 3}));
    T->Close();
  }
  // An in-memory table is the process's own: it is never kept.
  Run("CREATE TABLE MEMORY Scratch (Id INTEGER)");
  EXPECT_EQ(Rows("SELECT Id FROM MEMORY Scratch"), std::vector<std::string>{});
  EXPECT_EQ(Kept().Take("Scratch"), nullptr);
}

class KeptStatementTablesProcesses : public KeptStatementTables {};

// Kept tables hold no lock: another process changes their definitions,
// drops and makes them again between two statements of this one, whose next
// statements read what the table is then.
TEST_F(KeptStatementTablesProcesses, AnotherProcessChangesAndDropsKeptTables) {
  ASSERT_EQ(Rows(TasksWithAuthors), (std::vector<std::string>{"1|S-a|P1", "2|S-b|P3"}));
  EXPECT_EQ(Run("UPDATE Tasks SET Subject = 'S-x' WHERE Id = 1"), 1);
  ASSERT_EQ(Kept().Count(), 2u);

  RunElsewhere("ALTER TABLE Tasks ADD (Estimate INTEGER)");
  RunElsewhere("UPDATE Tasks SET Estimate = 4 WHERE Id = 2");
  EXPECT_EQ(Rows("SELECT * FROM Tasks ORDER BY Id"), (std::vector<std::string>{"1|1|S-x|<null>", "2|3|S-b|4"}));
  EXPECT_EQ(Rows(TasksWithAuthors), (std::vector<std::string>{"1|S-x|P1", "2|S-b|P3"}));

  RunElsewhere("DROP TABLE People");
  try {
    Rows(TasksWithAuthors);
    ADD_FAILURE() << "a dropped table was read";
  } catch (const EQXLException& E) {
    EXPECT_NE(std::string(E.what()).find("People"), std::string::npos) << E.what();
  }
  RunElsewhere("CREATE TABLE People (ID INTEGER, Name VARCHAR(10), Nick VARCHAR(10))");
  RunElsewhere("INSERT INTO People (ID, Name, Nick) VALUES (3, 'Q3', 'n3')");
  EXPECT_EQ(Rows("SELECT * FROM People"), (std::vector<std::string>{"3|Q3|n3"}));
  EXPECT_EQ(Rows(TasksWithAuthors), (std::vector<std::string>{"2|S-b|Q3"}));
  EXPECT_EQ(Run("DELETE FROM Tasks WHERE Id = 2"), 1);
  RunElsewhere("DROP TABLE Tasks");
  EXPECT_EQ(Failure("DELETE FROM Tasks WHERE Id = 1").first == 0, false);
}

}  // namespace
