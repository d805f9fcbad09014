// A database file that this process may only read: every statement that
// would change it fails with the read-only error and changes nothing, in the
// session and in the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/SqlFileFixture.h"
#include "tests/engine/storage/StorageTestUtil.h"

using namespace qxl;
using qxl::testsupport::FirstColumnRows;
using qxl::testsupport::RunSql;

namespace {

// Each test starts from a file holding a two-row table, written and closed, whose bytes are kept
// in Stored, then set readable by all and writable by none; it must leave those bytes as they
// were.
class ReadOnlyFile : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterSQLExpressions();
    testsupport::MakeDatabaseFile(File);
    Open();
    RunSql("CREATE TABLE T (Id INTEGER, Name VARCHAR(20), Note MEMO, PRIMARY KEY (Id))");
    RunSql("INSERT INTO T VALUES (1, 'one', 'first note')");
    RunSql("INSERT INTO T VALUES (2, 'two', 'second note')");
    // The database is closed before the file is read, so Stored holds the file as it stands once
    // closed.
    Db.reset();
    Stored = ReadWholeFile(File);
    // The mode changes only after Stored is read; if it cannot be set, the test stops here.
    ASSERT_EQ(::chmod(File.c_str(), 0444), 0);
  }
  void TearDown() override {
    // The database is closed before write permission is given back.
    Db.reset();
    ::chmod(File.c_str(), 0644);
    UnregisterSQLExpressions();
  }

  void Open() {
    Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    Db->Open();
  }
  // Id, Name and Note of every row in Id order, so a changed value, or a row added or removed,
  // changes the text.
  std::string Table() { return FirstColumnRows("SELECT Id || ',' || Name || ',' || Note FROM T ORDER BY Id"); }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("readonly.qxl");
  std::unique_ptr<TQXLDatabase> Db;
  std::vector<std::uint8_t> Stored;
};

// The read-only error, whichever layer raised it.
bool SaysReadOnly(const std::string& Message) {
  return Message.find("read-only") != std::string::npos || Message.find("read only") != std::string::npos;
}

TEST_F(ReadOnlyFile, EveryWriteStatementFailsAndChangesNothing) {
  Open();
  // Opening a file it may not write succeeds and reports the database as read-only.
  ASSERT_TRUE(Db->ReadOnly);
  const std::string Before = Table();
  struct TCase {
    const char* Text;
    bool InTransactionToo;  // definition statements are refused inside one anyway
  };
  // Statements whose WHERE matches no row (Id = 99) must be refused too, though they would change
  // nothing.
  const TCase Cases[] = {
      {"INSERT INTO T VALUES (3, 'three', 'third note')", true},
      {"INSERT INTO T SELECT Id + 10, Name, Note FROM T", true},
      {"INSERT INTO T SELECT Id + 10, Name, Note FROM T WHERE Id = 99", true},
      {"UPDATE T SET Name = 'changed' WHERE Id = 1", true},
      {"UPDATE T SET Note = 'a new note' WHERE Id = 2", true},
      {"UPDATE T SET Name = 'none' WHERE Id = 99", true},
      {"DELETE FROM T WHERE Id = 1", true},
      {"DELETE FROM T WHERE Id = 99", true},
      {"CREATE INDEX ByName ON T (Name)", false},
      {"ALTER TABLE T ADD (Extra INTEGER)", false},
      {"CREATE TABLE U (Id INTEGER)", false},
      {"DROP TABLE T", false},
  };
  for (const TCase& C : Cases)
    for (const bool InTransaction : {false, true}) {
      // Definition statements are run only outside a transaction.
      if (InTransaction && !C.InTransactionToo) continue;
      SCOPED_TRACE(std::string(C.Text) + (InTransaction ? ", in a transaction" : ""));
      // If nothing throws, this text stays and the read-only check fails.
      std::string Message = "no error";
      try {
        if (InTransaction) RunSql("START TRANSACTION");
        RunSql(C.Text);
        if (InTransaction) RunSql("COMMIT");
      } catch (const platform::Exception& E) {
        Message = E.Message;
      }
      // The transaction is rolled back whether the refusal came at the statement or at COMMIT, so
      // the next case starts outside one.
      if (InTransaction) {
        EXPECT_NO_THROW(RunSql("ROLLBACK"));
      }
      EXPECT_TRUE(SaysReadOnly(Message)) << Message;
      EXPECT_EQ(Table(), Before);
    }
  // A BLOB written through a table component.
  {
    TQXLTable T;
    T.SetDatabaseName("Db");
    T.SetTableName("T");
    T.Open();
    EXPECT_TRUE(T.ReadOnly());
    std::string Message = "no error";
    try {
      // Opening the stream for writing, or the write itself, must raise the read-only error.
      TQXLBLOBStream Note(T.FieldByName("Note"), bmWrite);
      Note.Write("x", 1);
    } catch (const platform::Exception& E) {
      Message = E.Message;
    }
    EXPECT_TRUE(SaysReadOnly(Message)) << Message;
  }
  // Nothing of the refused definitions stays in the session either.
  EXPECT_ANY_THROW(FirstColumnRows("SELECT Extra FROM T"));
  EXPECT_ANY_THROW(FirstColumnRows("SELECT COUNT(*) FROM U"));
  EXPECT_EQ(Table(), Before);
  // Closing first means the comparison is with the file as it lies on disk.
  Db.reset();
  EXPECT_TRUE(ReadWholeFile(File) == Stored);
}

}  // namespace
