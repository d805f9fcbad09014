// A record change of a memory or temporary table is whole or not at all: an
// index that fails after it changed its pages leaves neither the record nor
// the index entry behind. A memory table refuses changes inside a transaction
// of its session, which no rollback could take back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/storage/btree/QXLBTreeRecordIndex.h"
#include "engine/storage/memory/QXLMemoryDatabaseData.h"
#include "engine/storage/memory/QXLMemoryTableData.h"
#include "engine/storage/pager/QXLPageManager.h"
#include "engine/storage/temporary/QXLTemporaryDatabaseData.h"
#include "tests/support/CursorFields.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/FakeCursor.h"
#include "tests/support/FakeIndex.h"
#include "tests/support/FakeSession.h"
#include "tests/support/TestFieldDefs.h"

using namespace qxl;

namespace qxl {
namespace {

// The B-tree record index, failing after its own work on the records'
// changes while Fail is set.
class TFailingIndex : public TQXLBTreeRecordIndex {
public:
  TFailingIndex(TQXLBaseIndexManager* Manager, const bool& Fail) : TQXLBTreeRecordIndex(Manager), FFail(Fail) {}
  void InsertRecord(TQXLCursor* Cursor, const std::uint8_t* Record) override {
    TQXLBTreeRecordIndex::InsertRecord(Cursor, Record);
    if (FFail) throw EQXLException(20310, "Index page is damaged. PageNo=%d", {0});
  }
  void UpdateRecord(TQXLCursor* Cursor, const std::uint8_t* Record, bool Before) override {
    TQXLBTreeRecordIndex::UpdateRecord(Cursor, Record, Before);
    if (FFail && !Before) throw EQXLException(20310, "Index page is damaged. PageNo=%d", {0});
  }

private:
  const bool& FFail;
};

class OwnBufferCursor : public FakeCursor {
public:
  using FakeCursor::FakeCursor;
  ~OwnBufferCursor() override {
    ReleaseCurrentRecord();
  }
  // As the local cursor does from its start.
  void KeepIndexPositions() { FIndexPositionCache = std::make_unique<TQXLIndexPositionCache>(); }
};

// One table "Rows" with an integer "ID" indexed by "ByID", in the database D
// made with the factory below, opened through one cursor of one session.
template <typename TDatabase>
class VolatileTableTest : public ::testing::Test {
protected:
  VolatileTableTest() : Database(&Factory) {
    Factory.Make = [this](TQXLBaseIndexManager* Manager) { return std::make_unique<TFailingIndex>(Manager, Fail); };
  }
  void SetUp() override {
    Database.ConnectSession(&Session);
    Cursor.SetSession(&Session);
    TQXLFieldDefs Fields;
    AddField(Fields, "ID", aftInteger);
    TQXLIndexDefs Indexes;
    Indexes.AddCreated()->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
    Indexes.GetIndexDef(0)->Name = "ByID";
    TQXLConstraintDefs Constraints;
    Table = Database.FindOrCreateTableData(&Cursor);
    Table->CreateTable(&Cursor, Fields, Indexes, Constraints);
    Table->OpenTable(&Cursor);
    ShowEveryTableField(Cursor, Table->FieldManager()->FieldDefs());
    auto CursorIndexes = std::make_unique<TQXLIndexDefs>();
    CursorIndexes->Assign(Table->IndexManager()->IndexDefs());
    Cursor.SetIndexDefs(std::move(CursorIndexes));
    Table->InitCursorRecordSize(&Cursor);
    TQXLRecordLayout Layout = Cursor.Layout();
    Layout.RecordBufferSize = Layout.RecordSize;
    Cursor.SetLayout(Layout);
    Cursor.AllocateCurrentRecord();
  }
  void TearDown() override {
    Table->CloseTable(&Cursor);
    Database.DisconnectSession(&Session);
  }

  bool Insert(std::int32_t Id) {
    Cursor.InternalInitRecord(Cursor.CurrentRecord(), true);
    Cursor.SetFieldData(0, &Id, Cursor.CurrentRecord());
    TQXLCursor* C = &Cursor;
    return Table->InsertRecord(C, C->CurrentRecord());
  }

  // The IDs in physical order (Index "") or in the order of ByID.
  std::vector<std::int32_t> Walk(const std::string& Index) {
    Cursor.SetIndexName(Index);
    Cursor.KeepIndexPositions();
    Cursor.MarkFirstPosition(true);
    Cursor.MarkLastPosition(false);
    std::vector<std::int32_t> Ids;
    while (Table->GetRecordBuffer(&Cursor, grmNext, Cursor.CurrentRecord()) == grrOK) {
      std::int32_t Id = -1;
      Cursor.GetFieldData(0, &Id, Cursor.CurrentRecord());
      Ids.push_back(Id);
    }
    Cursor.SetIndexName("");
    return Ids;
  }

  // Before every insert of a table growing past several index pages, in an
  // order that splits pages in the middle, an insert of the same key fails
  // after its index changed its pages (splits included): it leaves the page
  // count, the record count and the index as they were.
  void FailBeforeEveryInsert() {
    constexpr std::int32_t Rows = 1500;
    auto& Pages = static_cast<TQXLPageManager&>(*Table->PageManager());
    for (std::int32_t i = 0; i < Rows; ++i) {
      const std::int32_t Id = (i * 7919) % Rows;
      const std::int32_t PagesBefore = Pages.GetPageCount();
      Fail = true;
      ASSERT_EQ(NativeCodeOf([&] { Insert(Id); }), 20310) << "insert " << i;
      Fail = false;
      ASSERT_EQ(Pages.GetPageCount(), PagesBefore) << "insert " << i;
      ASSERT_EQ(Table->RecordManager()->RecordCount(), i) << "insert " << i;
      ASSERT_TRUE(Insert(Id));
    }
    EXPECT_GT(Pages.GetPageCount(), 3);
    std::vector<std::int32_t> All(Rows);
    for (std::int32_t i = 0; i < Rows; ++i) All[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(Walk("ByID"), All);
  }

  bool Fail = false;
  FakeIndexFactory Factory;
  TDatabase Database;
  FakeSession Session;
  OwnBufferCursor Cursor{"Rows"};
  TQXLTableData* Table = nullptr;
};

using MemoryTableChangeTest = VolatileTableTest<TQXLMemoryDatabaseData>;
using TemporaryTableChangeTest = VolatileTableTest<TQXLTemporaryDatabaseData>;

TEST_F(MemoryTableChangeTest, AnInsertWhoseIndexFailsLeavesNeitherRecordNorEntry) {
  ASSERT_TRUE(Insert(2));
  ASSERT_TRUE(Insert(1));
  Fail = true;
  EXPECT_EQ(NativeCodeOf([&] { Insert(3); }), 20310);
  Fail = false;
  EXPECT_EQ(Table->RecordManager()->RecordCount(), 2);
  EXPECT_EQ(Walk(""), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(Walk("ByID"), (std::vector<std::int32_t>{1, 2}));
  ASSERT_TRUE(Insert(0));
  EXPECT_EQ(Walk("ByID"), (std::vector<std::int32_t>{0, 1, 2}));
}

TEST_F(MemoryTableChangeTest, AnUpdateWhoseIndexFailsKeepsTheRecordAndItsEntry) {
  ASSERT_TRUE(Insert(1));
  ASSERT_TRUE(Insert(5));  // the cursor stays on it
  // The stored form, as an edit keeps it for the indexes to find the old key.
  std::memcpy(Cursor.PrepareEditRecord(), Cursor.CurrentRecord(), static_cast<std::size_t>(Cursor.Layout().RecordBufferSize));
  const std::int32_t NewId = 0;
  Cursor.SetFieldData(0, &NewId, Cursor.CurrentRecord());
  Fail = true;
  EXPECT_EQ(NativeCodeOf([&] { Table->UpdateRecord(&Cursor, Cursor.CurrentRecord()); }), 20310);
  Fail = false;
  EXPECT_EQ(Walk(""), (std::vector<std::int32_t>{1, 5}));
  EXPECT_EQ(Walk("ByID"), (std::vector<std::int32_t>{1, 5}));
}

TEST_F(MemoryTableChangeTest, ChangesInsideATransactionAreRefusedAndChangeNothing) {
  ASSERT_TRUE(Insert(1));
  Session.FInTransaction = true;
  EXPECT_EQ(NativeCodeOf([&] { Insert(2); }), 20182);
  ASSERT_EQ(Walk(""), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(NativeCodeOf([&] { Table->UpdateRecord(&Cursor, Cursor.CurrentRecord()); }), 20182);
  EXPECT_EQ(NativeCodeOf([&] { Table->DeleteRecord(&Cursor, Cursor.CurrentRecord()); }), 20182);
  EXPECT_EQ(NativeCodeOf([&] { Table->EmptyTable(&Cursor); }), 20182);
  EXPECT_EQ(Walk("ByID"), (std::vector<std::int32_t>{1}));
  Session.FInTransaction = false;
  ASSERT_TRUE(Insert(2));
  EXPECT_EQ(Walk("ByID"), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(TemporaryTableChangeTest, AnInsertWhoseIndexFailsLeavesNeitherRecordNorEntry) {
  ASSERT_TRUE(Insert(2));
  Fail = true;
  EXPECT_EQ(NativeCodeOf([&] { Insert(1); }), 20310);
  Fail = false;
  EXPECT_EQ(Table->RecordManager()->RecordCount(), 1);
  EXPECT_EQ(Walk(""), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Walk("ByID"), (std::vector<std::int32_t>{2}));
  // A temporary table is no transaction's: its changes stand inside one.
  Session.FInTransaction = true;
  ASSERT_TRUE(Insert(0));
  Session.FInTransaction = false;
  EXPECT_EQ(Walk(""), (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(Walk("ByID"), (std::vector<std::int32_t>{0, 2}));
}

TEST_F(MemoryTableChangeTest, FailedInsertsAmongPageSplitsLeaveNothingBehind) { FailBeforeEveryInsert(); }

TEST_F(TemporaryTableChangeTest, FailedInsertsAmongPageSplitsLeaveNothingBehind) { FailBeforeEveryInsert(); }

}  // namespace
}  // namespace qxl
