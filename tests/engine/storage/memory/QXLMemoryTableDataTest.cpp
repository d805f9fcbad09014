// Memory tables: creation and its errors, record changes with the cursor's
// position and record bitmap, record numbers, and the in-memory database.
#include <gtest/gtest.h>

#include "tests/engine/storage/memory/MemoryTableFixture.h"

using namespace qxl;

namespace qxl {
namespace {

using MemoryTable = MemoryTableFixture;

TEST_F(MemoryTable, DeletingTheLastRecordHidesItAndKeepsItsPredecessorVisible) {
  // A delete that moved the caller's identity to the prior record made the
  // table hide the live predecessor and leave the deleted record shown.
  for (std::int32_t id : {10, 11, 12}) Insert(id);
  // The bitmap is built before the delete, so positions 0 to 2 are visible and the delete itself
  // must update it.
  TQXLRecordBitmap& bitmap = ShowAll(Cursor);
  Fetch(2);
  ASSERT_TRUE(Delete(Cursor));
  EXPECT_FALSE(bitmap.IsRecordVisible(TQXLPageItemID{2, 0}));
  EXPECT_TRUE(bitmap.IsRecordVisible(TQXLPageItemID{1, 0}));
  EXPECT_TRUE(bitmap.IsRecordVisible(TQXLPageItemID{0, 0}));
  EXPECT_EQ(bitmap.GetRecordCount(), 2);
  EXPECT_FALSE(bitmap.Outdated());
  // Record 2 has no successor, so the cursor moves back to position 1, not to the start.
  EXPECT_EQ(+Cursor.CurrentRecordID().PageNo, 1);
  EXPECT_FALSE(Cursor.AtFirstPosition());
}

// Trace: deleting position 1 moves to successor 2; deleting 2 leaves only predecessor 0; deleting
// 0 leaves nothing, so the cursor goes to the start.
TEST_F(MemoryTable, DeleteMovesTheCursorToTheSuccessorElseThePredecessorElseTheStart) {
  for (std::int32_t id : {10, 11, 12}) Insert(id);
  Fetch(1);
  ASSERT_TRUE(Delete(Cursor));
  EXPECT_EQ(+Cursor.CurrentRecordID().PageNo, 2);
  ASSERT_TRUE(Delete(Cursor));
  EXPECT_EQ(+Cursor.CurrentRecordID().PageNo, 0);
  ASSERT_TRUE(Delete(Cursor));
  EXPECT_TRUE(Cursor.AtFirstPosition());
  EXPECT_FALSE(Cursor.AtLastPosition());
  EXPECT_EQ(Table->InternalGetRecordCount(&Cursor), 0);
  // Once the table is empty, the next insert takes position 0 again.
  EXPECT_EQ(+Insert(13).PageNo, 0);
}

TEST_F(MemoryTable, AnEditOfARecordAnotherCursorDeletedIsRefused) {
  MemoryCursor other("Notes");
  Open(other);
  for (std::int32_t id : {10, 11, 12}) Insert(id);
  // The other cursor keeps a copy of record 1 that this cursor then deletes, so its update finds
  // no stored record.
  Fetch(1, other);
  Fetch(1);
  ASSERT_TRUE(Delete(Cursor));
  const std::int32_t changed = 99;
  other.SetFieldData(IdField, &changed, other.CurrentRecord());
  EXPECT_FALSE(Update(other));
  EXPECT_EQ(Table->InternalGetRecordCount(&Cursor), 2);
  EXPECT_EQ(Records().StoredRecord(1), nullptr);
  // TearDown closes only Cursor, so the second cursor is closed here.
  Table->CloseTable(&other);
}

TEST_F(MemoryTable, RecordNumbersWithGapsAndTheBitmapSpan) {
  for (std::int32_t id = 0; id < 10; ++id) Insert(id);
  for (std::int32_t p : {3, 7, 9}) {
    Fetch(p);
    ASSERT_TRUE(Delete(Cursor));
  }
  // Bits are numbered by position: the span reaches the last record, not the record count.
  EXPECT_EQ(Table->GetRecordBitmapSize(0), 9);
  EXPECT_EQ(Table->InternalGetRecordCount(&Cursor), 7);
  // Record numbers count from 1 and skip the gaps: number 4 is position 4 (1, 2, 3 at positions 0
  // to 2), and number 7 is position 8.
  Table->InternalSetRecNo(&Cursor, 4);
  EXPECT_EQ(+Cursor.CurrentRecordID().PageNo, 4);
  EXPECT_EQ(Table->InternalGetRecNo(&Cursor), 4);
  Table->InternalSetRecNo(&Cursor, 7);
  EXPECT_EQ(+Cursor.CurrentRecordID().PageNo, 8);
  // Numbers 0 and 8 lie outside 1 to 7, and the cursor stays on position 8.
  Table->InternalSetRecNo(&Cursor, 0);
  EXPECT_EQ(+Cursor.CurrentRecordID().PageNo, 8);
  Table->InternalSetRecNo(&Cursor, 8);
  EXPECT_EQ(+Cursor.CurrentRecordID().PageNo, 8);
  EXPECT_EQ(Table->RecordIDToBitNo(TQXLPageItemID{8, 0}), 8);
  EXPECT_EQ(+Table->BitNoToRecordID(8).PageNo, 8);
}

TEST_F(MemoryTable, EmptyTableForgetsRecordsAndStartsAgainAtPositionZero) {
  for (std::int32_t id : {1, 2, 3}) {
    Insert(id);
    WriteMemo("memo " + std::to_string(id));
    ASSERT_TRUE(Update(Cursor));
  }
  EXPECT_EQ(Table->BlobBlocks().Count(), 3u);
  Table->EmptyTable(&Cursor);
  EXPECT_EQ(Table->InternalGetRecordCount(&Cursor), 0);
  EXPECT_EQ(Table->BlobBlocks().Count(), 0u);
  EXPECT_EQ(+Insert(4).PageNo, 0);
}

TEST_F(MemoryTable, OperationsWithoutRecordManagerOrBufferAndBadDefinitions) {
  MemoryCursor bare("Bare");
  // A table data that was never created has no record manager, and each operation fails with its
  // own native code.
  TQXLTableData* empty = Database.CreateTableData(&bare);
  TQXLCursor* c = &bare;
  EXPECT_EQ(NativeCodeOf([&] { empty->InsertRecord(c, c->CurrentRecord()); }), 10010);
  EXPECT_EQ(NativeCodeOf([&] { empty->DeleteRecord(c, c->CurrentRecord()); }), 10013);
  EXPECT_EQ(NativeCodeOf([&] { empty->UpdateRecord(c, c->CurrentRecord()); }), 10014);
  EXPECT_EQ(NativeCodeOf([&] { empty->InternalGetRecordCount(c); }), 10009);
  EXPECT_EQ(NativeCodeOf([&] { empty->InternalGetRecNo(c); }), 10033);
  EXPECT_EQ(NativeCodeOf([&] { empty->InternalSetRecNo(c, 1); }), 10074);

  TQXLFieldDefs noFields;
  TQXLIndexDefs indexes;
  TQXLConstraintDefs constraints;
  EXPECT_EQ(NativeCodeOf([&] { empty->CreateTable(&bare, noFields, indexes, constraints); }), 10025);
  TQXLFieldDefs fields;
  AddField(fields, "ID", aftInteger);
  // A NotNull constraint whose type is changed to foreign key is refused when the table is
  // created.
  constraints.AddNotNull()->ConstraintType = ctFK;
  EXPECT_EQ(NativeCodeOf([&] { empty->CreateTable(&bare, fields, indexes, constraints); }), 30040);

  // On the created table, a null record buffer is refused for insert and update.
  c = &Cursor;
  EXPECT_EQ(NativeCodeOf([&] { Table->InsertRecord(c, nullptr); }), 10018);
  EXPECT_EQ(NativeCodeOf([&] { Table->UpdateRecord(c, nullptr); }), 10017);
}

TEST(MemoryDatabase, NameSessionsObjectIdsAndTables) {
  TQXLMemoryDatabaseData db;
  EXPECT_EQ(db.DatabaseName(), "MEMORY");
  EXPECT_EQ(db.PageManager(), nullptr);
  FakeSession s;
  s.FSessionID = 5;
  db.ConnectSession(&s);
  // Connecting gives the session ID 0, whatever ID it had before.
  EXPECT_EQ(s.FSessionID, 0);
  const std::int32_t first = db.GetNewObjectId();
  EXPECT_EQ(db.GetNewObjectId(), first + 1);
  MemoryCursor a("A"), b("b");
  TQXLTableData* ta = db.CreateTableData(&a);
  db.CreateTableData(&b);
  EXPECT_EQ(ta->TableName(), "A");
  EXPECT_EQ(db.TableDataCount(), 2);
  MemoryCursor again("a");
  // The lookup ignores case: "a" finds the table "A".
  EXPECT_EQ(db.FindTableData(&again), ta);
  ta->DeleteTable(nullptr, false);
  EXPECT_EQ(db.TableDataCount(), 1);
  db.DisconnectSession(&s);
}

}  // namespace
}  // namespace qxl
