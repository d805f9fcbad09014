// The shared database object: sessions, open tables found by name, commit and
// rollback through the page cache and the tables, and freeing through its list.
#include <gtest/gtest.h>

#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "tests/support/FakeCursor.h"
#include "tests/support/FakeDatabaseData.h"
#include "tests/support/FakePageManager.h"
#include "tests/support/FakeSession.h"

using namespace qxl;

namespace {

using TestSession = FakeSession;

// Keeps the session ID of each Rollback call it receives.
class RollbackCounter : public FakeTableData {
public:
  using FakeTableData::FakeTableData;
  void Rollback(std::int32_t SessionID) override { Rolled.push_back(SessionID); }
  std::vector<std::int32_t> Rolled;
};

class CountingDatabase : public FakeDatabaseData {
public:
  // Tables are registered with the database so that its Commit and Rollback reach them.
  TQXLTableData* CreateTableData(TQXLCursor* Cursor) override {
    auto t = std::make_unique<RollbackCounter>(this);
    t->SetTableName(Cursor->TableName());
    return RegisterTableData(std::move(t));
  }
};

}  // namespace

TEST(QXLDatabaseData, FindsOpenTablesIgnoringCaseAndCreatesOnlyOnce) {
  FakeDatabaseData db;
  FakeCursor tasks("TaskList");
  FakeCursor upper("TASKLIST");
  EXPECT_EQ(db.FindTableData(&tasks), nullptr);
  EXPECT_FALSE(db.TableExists("tasklist"));
  TQXLTableData* t = db.FindOrCreateTableData(&tasks);
  // The match ignores case: the second cursor gets the same table, only one is created, and the
  // list keeps the first spelling.
  EXPECT_EQ(db.FindOrCreateTableData(&upper), t);
  EXPECT_EQ(db.TablesCreated, 1);
  EXPECT_TRUE(db.TableExists("tasklist"));
  std::vector<std::string> names;
  db.GetTablesList(names);
  EXPECT_EQ(names, std::vector<std::string>{"TaskList"});
}

TEST(QXLDatabaseData, SessionsConnectWithNumberZeroAndLeave) {
  FakeDatabaseData db;
  TestSession a, b;
  db.ConnectSession(&a);
  db.ConnectSession(&b);
  // FSessionID is 0 after connecting, and disconnecting removes only that session from the list.
  EXPECT_EQ(a.FSessionID, 0);
  EXPECT_EQ(db.SessionList().size(), 2u);
  db.DisconnectSession(&a);
  ASSERT_EQ(db.SessionList().size(), 1u);
  EXPECT_EQ(db.SessionList()[0], &b);
}

TEST(QXLDatabaseData, CommitAndRollbackGoToThePageCacheAndEveryTable) {
  CountingDatabase db;
  FakeCursor a("A"), b("B");
  auto* ta = static_cast<RollbackCounter*>(db.FindOrCreateTableData(&a));
  auto* tb = static_cast<RollbackCounter*>(db.FindOrCreateTableData(&b));

  // Without a page cache the tables still roll back.
  db.Commit(3, true);
  // With no page manager set, Rollback still reaches every table with its session ID.
  db.Rollback(3);
  EXPECT_EQ(ta->Rolled, std::vector<std::int32_t>{3});
  EXPECT_EQ(tb->Rolled, std::vector<std::int32_t>{3});

  FakePageManager pages;
  db.SetPageManager(&pages);
  db.Commit(4, false);
  db.Rollback(5);
  // With a page manager, Commit goes to it as Applied and Rollback as Cancelled, and each table is
  // still rolled back.
  EXPECT_EQ(pages.Applied, std::vector<std::int32_t>{4});
  EXPECT_EQ(pages.Cancelled, std::vector<std::int32_t>{5});
  EXPECT_EQ(ta->Rolled, (std::vector<std::int32_t>{3, 5}));
}

TEST(QXLDatabaseData, FreeTableDataTakesItOutOfTheList) {
  FakeDatabaseData db;
  FakeCursor a("A");
  TQXLTableData* t = db.FindOrCreateTableData(&a);
  // Freeing takes the table out of the list, so a later lookup by the same name finds nothing.
  db.FreeTableData(t);
  EXPECT_EQ(db.TableDataCount(), 0);
  EXPECT_EQ(db.FindTableData(&a), nullptr);
}

TEST(QXLDatabaseData, FreedThroughItsListWhenTheLastSessionLeaves) {
  TQXLDatabaseDataList list;
  // The list owns the database; Add returns a pointer to it.
  TQXLDatabaseData* db = list.Add(std::make_unique<FakeDatabaseData>());
  TestSession s;
  db->ConnectSession(&s);
  db->FreeIfNoSessionsConnected();
  EXPECT_EQ(list.Count(), 1u);
  db->DisconnectSession(&s);
  // With no session left, the database frees itself by taking itself out of its list, so db must
  // not be used after this.
  db->FreeIfNoSessionsConnected();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(QXLDatabaseData, OutsideAListItIsLeftToItsOwner) {
  FakeDatabaseData db;
  // A database in no list stays alive and usable after the call.
  db.FreeIfNoSessionsConnected();
  db.SetDatabaseName("still here");
  EXPECT_EQ(db.DatabaseName(), "still here");
}
