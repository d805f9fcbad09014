// Records and BLOB values of a disk table as two users of the file see them:
// inserts, updates and deletes with their values, the record a delete leaves
// current, batches, rollback, record numbers, BLOB streams and direct copies,
// and reads that wait for a writer's lock and then give up.
#include <functional>

#include "engine/core/abstract/QXLRecordBitmap.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "tests/engine/storage/disk/DiskTableFixture.h"

using namespace qxl;

namespace qxl::disktable {
namespace {

// Builds one table object on each user's database, each opened on "Notes" with its own cursor, so
// that a change made through A can be checked as B sees it.
class DiskTableRecordsTest : public TwoUsersNotesFixture {
protected:
  // The base SetUp runs first because both table objects are built on A's and B's databases, which
  // must exist by then.
  void SetUp() override {
    TwoUsersNotesFixture::SetUp();
    TableA = std::make_unique<TQXLDiskTableData>(A->Database.get());
    TableB = std::make_unique<TQXLDiskTableData>(B->Database.get());
    Open(*TableA, CA, *A);
    Open(*TableB, CB, *B);
  }
  // Closes and frees both table objects before the base TearDown, while the databases they were
  // built on still exist.
  void TearDown() override {
    Close(*TableA, CA);
    Close(*TableB, CB);
    TableA.reset();
    TableB.reset();
    TwoUsersNotesFixture::TearDown();
  }

  // Reads the page-usage bit through B's connection rather than A's, so the answer is what the
  // other user sees after A's change.
  bool PageUsed(std::int32_t PageNo) {
    return B->Database->DiskPageManager()->FreeSpaceManager()->GetPageUsageFromPFS(PageNo);
  }
  // The page of the value stored for C's current record.
  std::int32_t MemoPage(DiskCursor& C) {
    // Tests call this right after an Insert or MoveTo, so the page comes from the BLOB reference
    // in the current record buffer.
    return TableA->BlobManager()->GetBlobPageItemID(C.CurrentRecord(), MemoField).PageNo;
  }

  std::unique_ptr<TQXLDiskTableData> TableA, TableB;
  DiskCursor CA{"Notes"}, CB{"Notes"};
};

TEST_F(DiskTableRecordsTest, ChangesWithTheirValuesReachTheOtherUserAtOnce) {
  // At 9000 characters the value is stored on pages of its own, so one of those pages can be
  // watched after the value is replaced.
  const std::string Large(9000, 'L');
  ASSERT_TRUE(Insert(*TableA, CA, 1, "one"));
  ASSERT_TRUE(Insert(*TableA, CA, 2, Large));
  // Taken now, while record 2 is still current, because later moves change what CA's buffer holds.
  const std::int32_t LargePage = MemoPage(CA);
  ASSERT_TRUE(Insert(*TableA, CA, 3, "three"));
  EXPECT_EQ(Walk(*TableB, CB), (std::vector<std::string>{"1:one", "2:" + Large, "3:three"}));

  ASSERT_TRUE(MoveTo(*TableA, CA, 2));
  WriteMemo(*TableA, CA, "two");
  ASSERT_TRUE(UpdateCurrent(*TableA, CA));
  // Replacing the value with "two" must clear the usage bit of the old value's page, or each
  // update would leave space behind.
  EXPECT_FALSE(PageUsed(LargePage)) << "the replaced value's pages go back";
  ASSERT_TRUE(MoveTo(*TableA, CA, 1));
  // An empty memo is stored as NULL, which is why B's walk then shows "1:<NULL>".
  WriteMemo(*TableA, CA, "");
  ASSERT_TRUE(UpdateCurrent(*TableA, CA));
  EXPECT_EQ(Walk(*TableB, CB), (std::vector<std::string>{"1:<NULL>", "2:two", "3:three"}));

  ASSERT_TRUE(MoveTo(*TableA, CA, 3));
  ASSERT_TRUE(DeleteCurrent(*TableA, CA));
  // B's count drops at once, without a reopen, so the delete was committed as it happened.
  EXPECT_EQ(TableB->InternalGetRecordCount(&CB), 2);
  EXPECT_EQ(Walk(*TableB, CB), (std::vector<std::string>{"1:<NULL>", "2:two"}));
}

TEST_F(DiskTableRecordsTest, DeletingAValueHoldingRecordFreesTheValue) {
  ASSERT_TRUE(Insert(*TableA, CA, 1, std::string(9000, 'v')));
  const std::int32_t Page = MemoPage(CA);
  ASSERT_TRUE(PageUsed(Page));
  ASSERT_TRUE(MoveTo(*TableA, CA, 1));
  ASSERT_TRUE(DeleteCurrent(*TableA, CA));
  EXPECT_FALSE(PageUsed(Page));
  // No cached copy of the deleted value stays behind in the BLOB manager.
  EXPECT_EQ(TableA->BlobManager()->BlobCacheCount(), 0u);
}

// Which record of 1, 2, 3 is deleted, and where the cursor stands after it.
struct TDeleteCase {
  const char* Name;
  // The IDs inserted, in this order, before the delete.
  std::vector<std::int32_t> Ids;
  // ID of the record that is made current and deleted.
  std::int32_t Deleted;
  std::int32_t NowCurrent;  // 0: none
};

// Runs the delete-position test once for each TDeleteCase, on the same two-user fixture.
class DeletePosition : public DiskTableRecordsTest, public ::testing::WithParamInterface<TDeleteCase> {};

// With IDs 1, 2, 3, deleting 2 leaves 3 current, deleting 1 leaves 2, and deleting 3 leaves 2
// because there is no next record. Deleting the only record leaves the cursor before the first
// record.
TEST_P(DeletePosition, LeavesTheNextRecordElseThePriorOneCurrent) {
  const TDeleteCase& Case = GetParam();
  for (std::int32_t Id : Case.Ids) ASSERT_TRUE(Insert(*TableA, CA, Id));
  ASSERT_TRUE(MoveTo(*TableA, CA, Case.Deleted));
  ASSERT_TRUE(DeleteCurrent(*TableA, CA));
  // After any delete the cursor is never at the last position, even when the last record was
  // removed.
  EXPECT_FALSE(CA.AtLastPosition());
  if (Case.NowCurrent == 0) {
    EXPECT_TRUE(CA.AtFirstPosition());
    // With nothing left, the next read from the first position must report the end at once.
    EXPECT_EQ(TableA->GetRecordBuffer(&CA, grmNext, CA.CurrentRecord()), grrEOF);
    return;
  }
  EXPECT_FALSE(CA.AtFirstPosition());
  ASSERT_EQ(TableA->GetRecordBuffer(&CA, grmCurrent, CA.CurrentRecord()), grrOK);
  EXPECT_EQ(IdOf(CA), Case.NowCurrent);
}

// Each case is named by its Name field, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Cases, DeletePosition,
                         ::testing::Values(TDeleteCase{"Middle", {1, 2, 3}, 2, 3},
                                           TDeleteCase{"First", {1, 2, 3}, 1, 2},
                                           TDeleteCase{"Last", {1, 2, 3}, 3, 2},
                                           TDeleteCase{"Only", {1}, 1, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The bitmap shows only record 2 and is marked as matching the current table state; after record 2
// is deleted it must hide that record and still carry the new state, so the bitmap is kept up to
// date rather than left stale.
TEST_F(DiskTableRecordsTest, ADeleteKeepsAnUpToDateBitmapValid) {
  for (std::int32_t Id = 1; Id <= 3; ++Id) ASSERT_TRUE(Insert(*TableA, CA, Id));
  const TQXLPageItemID Second = [&] {
    EXPECT_TRUE(MoveTo(*TableA, CA, 2));
    return CA.CurrentRecordID();
  }();
  CA.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(TableA.get()));
  // Sized by the table for this session before any record is shown in it.
  CA.RecordBitmap()->SetSize(TableA->GetRecordBitmapSize(CA.SessionID()));
  CA.RecordBitmap()->ShowRecord(Second);
  CA.RecordBitmap()->SetActive(true);
  CA.RecordBitmap()->SetTableState(TableA->RecordManager()->TableState());
  ASSERT_TRUE(DeleteCurrent(*TableA, CA));
  EXPECT_FALSE(CA.RecordBitmap()->IsRecordVisible(Second));
  EXPECT_EQ(CA.RecordBitmap()->TableState(), TableA->RecordManager()->TableState());
  CA.SetRecordBitmap(nullptr);
}

// While the cursor is in a batch, A's inserts stay invisible to B: the count is 0 and the walk is
// empty until the batch ends and is applied.
TEST_F(DiskTableRecordsTest, ABatchIsCommittedOnlyWhenItEnds) {
  CA.MarkBatch(true);
  ASSERT_TRUE(Insert(*TableA, CA, 1, "batched"));
  ASSERT_TRUE(Insert(*TableA, CA, 2));
  EXPECT_EQ(TableB->InternalGetRecordCount(&CB), 0);
  EXPECT_TRUE(Walk(*TableB, CB).empty());
  CA.MarkBatch(false);
  // The explicit ApplyChanges after the batch flag is cleared is what commits the batch here.
  TableA->ApplyChanges(CA.SessionID(), false);
  EXPECT_EQ(TableB->InternalGetRecordCount(&CB), 2);
  EXPECT_EQ(Walk(*TableB, CB), (std::vector<std::string>{"1:batched", "2:<NULL>"}));
}

TEST_F(DiskTableRecordsTest, ARolledBackTransactionBringsTheCommittedCountersBack) {
  ASSERT_TRUE(Insert(*TableA, CA, 1, "kept"));
  // The session's transaction flag is set directly, so the two inserts that follow stay
  // uncommitted.
  A->Session.FInTransaction = true;
  ASSERT_TRUE(Insert(*TableA, CA, 2, "dropped"));
  ASSERT_TRUE(Insert(*TableA, CA, 3));
  // A counts its own uncommitted records (3), while B still counts only the committed one (1).
  EXPECT_EQ(TableA->InternalGetRecordCount(&CA), 3);
  EXPECT_EQ(TableB->InternalGetRecordCount(&CB), 1);
  // The page changes are cancelled first, then the table object's own rollback brings its counters
  // back to the committed values.
  A->Database->DiskPageManager()->CancelChanges(CA.SessionID());
  TableA->Rollback(CA.SessionID());
  A->Session.FInTransaction = false;
  EXPECT_EQ(TableA->InternalGetRecordCount(&CA), 1);
  EXPECT_EQ(Walk(*TableA, CA), (std::vector<std::string>{"1:kept"}));
  // An insert after the rollback works and is committed, so B sees IDs 1 and 4 with no trace of 2
  // or 3.
  ASSERT_TRUE(Insert(*TableA, CA, 4));
  EXPECT_EQ(Walk(*TableB, CB), (std::vector<std::string>{"1:kept", "4:<NULL>"}));
}

TEST_F(DiskTableRecordsTest, RecordNumbersAndBitmapNumbersRoundTrip) {
  // Enough records for several pages.
  for (std::int32_t Id = 1; Id <= 600; ++Id) ASSERT_TRUE(Insert(*TableA, CA, Id));
  // Taken before the walk, so every bit number found during the walk must fall below it.
  const std::int64_t Size = TableB->GetRecordBitmapSize(CB.SessionID());
  std::int64_t Seen = 0;
  CB.MarkFirstPosition(true);
  while (TableB->GetRecordBuffer(&CB, grmNext, CB.CurrentRecord()) == grrOK) {
    ++Seen;
    // Record ID to bit number and back must give the same ID. The record number must equal the
    // 1-based count of records visited so far.
    const std::int64_t Bit = TableB->RecordIDToBitNo(CB.CurrentRecordID());
    ASSERT_LT(Bit, Size);
    ASSERT_EQ(TableB->BitNoToRecordID(Bit), CB.CurrentRecordID());
    ASSERT_EQ(TableB->InternalGetRecNo(&CB), Seen);
  }
  EXPECT_EQ(Seen, 600);
  // Works because IDs 1 to 600 were inserted in order, so in this walk record number n holds ID n;
  // 451 lies well past the first record page.
  TableB->InternalSetRecNo(&CB, 451);
  ASSERT_EQ(TableB->GetRecordBuffer(&CB, grmCurrent, CB.CurrentRecord()), grrOK);
  EXPECT_EQ(IdOf(CB), 451);
}

// A table with no records still reports a bitmap of one bit, not zero.
TEST_F(DiskTableRecordsTest, AnEmptyTableHasAOneBitBitmap) { EXPECT_EQ(TableA->GetRecordBitmapSize(0), 1); }

// A read, and what it gives when the table stays locked against it.
struct TLockedRead {
  const char* Name;
  std::int32_t Code;  // 0: GetRecordBuffer, which answers grrError
  // The read under test, run on A's table and cursor while B holds its lock.
  std::function<void(TQXLDiskTableData&, DiskCursor&)> Read;
};

TEST_F(DiskTableRecordsTest, ReadsWaitForAWriterThenReportTheTableLocked) {
  ASSERT_TRUE(Insert(*TableA, CA, 1));
  ASSERT_TRUE(MoveTo(*TableA, CA, 1));
  // B takes a read-write lock on the table, which blocks every read that A tries next.
  ASSERT_TRUE(TableB->LockTable(CB.SessionID(), ltRW, 1, 1, false));
  const std::vector<TLockedRead> Reads = {
      {"Locate", 20214, [](TQXLDiskTableData& T, DiskCursor& C) { T.Locate(&C, nullptr, C.CurrentRecord()); }},
      {"FindKey", 20215, [](TQXLDiskTableData& T, DiskCursor& C) { T.FindKey(&C, scEqual); }},
      {"SetRecNo", 20216, [](TQXLDiskTableData& T, DiskCursor& C) { T.SetRecNo(&C, 1); }},
      {"GetRecNo", 20217, [](TQXLDiskTableData& T, DiskCursor& C) { T.GetRecNo(&C); }},
      {"InternalGetRecordCount", 20218, [](TQXLDiskTableData& T, DiskCursor& C) { T.InternalGetRecordCount(&C); }},
      {"InternalSetRecNo", 20219, [](TQXLDiskTableData& T, DiskCursor& C) { T.InternalSetRecNo(&C, 1); }},
      {"InternalGetRecNo", 20220, [](TQXLDiskTableData& T, DiskCursor& C) { T.InternalGetRecNo(&C); }},
  };
  for (const TLockedRead& Read : Reads) {
    // The fixture's Clock counts sleeps, so the waiting is measured without real delay.
    const std::uint64_t SleepsBefore = Clock.SleepCount();
    const EQXLException E = Raised([&] { Read.Read(*TableA, CA); });
    EXPECT_EQ(E.NativeError, Read.Code) << Read.Name;
    EXPECT_NE(E.Message.find("Table is locked"), std::string::npos) << Read.Name;
    // A read that makes ReadLockTries attempts sleeps between each pair of them, so at least
    // ReadLockTries - 1 sleeps must come before it gives up.
    EXPECT_GE(Clock.SleepCount() - SleepsBefore, std::uint64_t{TQXLDiskTableData::ReadLockTries - 1}) << Read.Name;
  }
  // GetRecordBuffer does not raise: it answers grrError under the same lock.
  EXPECT_EQ(TableA->GetRecordBuffer(&CA, grmCurrent, CA.CurrentRecord()), grrError);
  // Once B releases its lock, the same reads succeed.
  ASSERT_TRUE(TableB->UnlockTable(CB.SessionID(), ltRW, false));
  EXPECT_EQ(TableA->GetRecordBuffer(&CA, grmCurrent, CA.CurrentRecord()), grrOK);
  EXPECT_EQ(TableA->InternalGetRecordCount(&CA), 1);
}

// A session that itself holds the read-write lock can still count and move. B's count afterwards
// shows that these reads left no shared lock behind.
TEST_F(DiskTableRecordsTest, ASessionHoldingAStrongerLockReadsUnderIt) {
  ASSERT_TRUE(Insert(*TableA, CA, 1));
  ASSERT_TRUE(TableA->LockTable(CA.SessionID(), ltRW, 1, 1, false));
  EXPECT_EQ(TableA->InternalGetRecordCount(&CA), 1);
  EXPECT_TRUE(MoveTo(*TableA, CA, 1));
  ASSERT_TRUE(TableA->UnlockTable(CA.SessionID(), ltRW, false));
  EXPECT_EQ(TableB->InternalGetRecordCount(&CB), 1) << "the reads gave their S locks back";
}

TEST_F(DiskTableRecordsTest, BlobStreamsStartEmptyForANewValueOrANullField) {
  ASSERT_TRUE(Insert(*TableA, CA, 1, "stored"));
  ASSERT_TRUE(Insert(*TableA, CA, 2));
  ASSERT_TRUE(MoveTo(*TableA, CA, 1));
  // Opening for write on a stored value starts a new, empty value, so the size is 0, not 6.
  EXPECT_EQ(TableA->InternalCreateBlobStream(&CA, false, MemoField, bomWrite, CA.CurrentRecord())->Size(), 0);
  // 6 is the length of "stored".
  EXPECT_EQ(TableA->InternalCreateBlobStream(&CA, false, MemoField, bomRead, CA.CurrentRecord())->Size(), 6);
  ASSERT_TRUE(MoveTo(*TableA, CA, 2));
  // Record 2 was inserted without a memo, so its NULL field gives an empty stream in read and
  // read-write modes.
  EXPECT_EQ(TableA->InternalCreateBlobStream(&CA, false, MemoField, bomRead, CA.CurrentRecord())->Size(), 0);
  EXPECT_EQ(TableA->InternalCreateBlobStream(&CA, false, MemoField, bomReadWrite, CA.CurrentRecord())->Size(), 0);
}

TEST_F(DiskTableRecordsTest, AValueCopiedDirectlyIsStoredWithTheNewRecord) {
  ASSERT_TRUE(Insert(*TableA, CA, 1, std::string(700, 'd')));
  ASSERT_TRUE(MoveTo(*TableA, CA, 1));
  TQXLPartialTemporaryBLOBDescriptor Descriptor;
  void* Data = nullptr;
  // Fills Descriptor and Data for record 1's 700-character value.
  TableA->GetDirectBlobData(&CA, MemoField, CA.CurrentRecord(), Descriptor, Data);
  ASSERT_NE(Data, nullptr);
  CB.InternalInitRecord(CB.CurrentRecord(), true);
  const std::int32_t Id = 2;
  CB.SetFieldData(IdField, &Id, CB.CurrentRecord());
  // Hands A's value to B's new record. A then frees its own copy before B inserts, and the insert
  // still stores the full value.
  TableB->SetDirectBlobData(&CB, MemoField, CB.CurrentRecord(), Descriptor, Data);
  TableA->FreeDirectBlobData(&CA, MemoField, CA.CurrentRecord(), Descriptor, Data);
  // Freeing the direct data leaves no cached value in A's BLOB manager.
  EXPECT_EQ(TableA->BlobManager()->BlobCacheCount(), 0u);
  ASSERT_TRUE(InsertCurrent(*TableB, CB));
  EXPECT_EQ(Walk(*TableA, CA), (std::vector<std::string>{"1:" + std::string(700, 'd'), "2:" + std::string(700, 'd')}));
}

TEST_F(DiskTableRecordsTest, ACancelledEditDropsItsUnstoredValue) {
  ASSERT_TRUE(Insert(*TableA, CA, 1, "stored"));
  ASSERT_TRUE(MoveTo(*TableA, CA, 1));
  WriteMemo(*TableA, CA, "edited");
  // The edit is held as one cached, unstored value.
  EXPECT_EQ(TableA->BlobManager()->BlobCacheCount(), 1u);
  // Clearing the BLOB fields drops only unchanged cached values; the changed one stays until the
  // modified values are cleared as well.
  TableA->ClearBLOBFieldsInRecordBuffer(CA.CurrentRecord());
  EXPECT_EQ(TableA->BlobManager()->BlobCacheCount(), 1u) << "clearing the caches keeps a changed value";
  TableA->ClearModifiedBLOBFieldsInRecordBuffer(CA.CurrentRecord());
  EXPECT_EQ(TableA->BlobManager()->BlobCacheCount(), 0u);
  // The stored value is untouched because the edit was never posted.
  EXPECT_EQ(Walk(*TableA, CA), (std::vector<std::string>{"1:stored"}));
}

TEST_F(DiskTableRecordsTest, RecordChangesWithoutABufferOrRecordsAreRefused) {
  TQXLCursor* c = &CA;
  // A null record buffer is refused: code 20136 on insert and 20139 on update.
  EXPECT_EQ(NativeCodeOf([&] { TableA->InsertRecord(c, nullptr); }), 20136);
  // UpdateRecord is called through the fixture's Post helper, which wraps it.
  EXPECT_EQ(NativeCodeOf([&] { Post(*TableA, CA, [&] { return TableA->UpdateRecord(&CA, nullptr); }); }), 20139);
  // This table object was never opened, so each record change through it is refused with its own
  // code: 20135 for insert, 20137 for delete and 20138 for update.
  TQXLDiskTableData Closed(A->Database.get());
  EXPECT_EQ(NativeCodeOf([&] { Closed.InsertRecord(c, c->CurrentRecord()); }), 20135);
  EXPECT_EQ(NativeCodeOf([&] { Closed.DeleteRecord(&CA, CA.CurrentRecord()); }), 20137);
  EXPECT_EQ(NativeCodeOf([&] { Closed.UpdateRecord(&CA, CA.CurrentRecord()); }), 20138);
}

}  // namespace
}  // namespace disktable
