// Tables of a database file: created, opened, read back after the file was
// closed and reopened, renamed, emptied and deleted; exclusive access against
// other cursors of the process and against other users of the file.
#include <algorithm>

#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/locks/QXLTableLocksFile.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "tests/engine/storage/disk/DiskTableFixture.h"

using namespace qxl;

namespace qxl::disktable {
namespace {

// Names of the tables in the user's database, in the order the database lists them.
std::vector<std::string> Tables(DiskUser& User) {
  std::vector<std::string> Names;
  User.Database->GetTablesList(Names);
  return Names;
}

// The page-usage bit of PageNo, as the given user's space map reports it.
bool PageUsed(DiskUser& User, std::int32_t PageNo) {
  return User.Database->DiskPageManager()->FreeSpaceManager()->GetPageUsageFromPFS(PageNo);
}

// Two users of one file, with a "Notes" table already created.
class DiskTableDataTest : public TwoUsersNotesFixture {};

TEST_F(DiskTableDataTest, StoredRecordsAndValuesComeBackAfterTheFileIsReopened) {
  // At 20000 characters, the value must come back whole from more than one page.
  const std::string Long(20000, 'x');
  {
    TQXLDiskTableData Table(A->Database.get());
    DiskCursor C("Notes");
    Open(Table, C, *A);
    ASSERT_TRUE(Insert(Table, C, 1, "first"));
    ASSERT_TRUE(Insert(Table, C, 2));
    ASSERT_TRUE(Insert(Table, C, 3, Long));
    Close(Table, C);
  }
  // After the reconnect, A no longer has anything held in memory from the inserts; all it reads
  // comes from the file.
  Reconnect(true);
  TQXLDiskTableData Table(A->Database.get());
  DiskCursor C("Notes");
  Open(Table, C, *A);
  EXPECT_EQ(Table.InternalGetRecordCount(&C), 3);
  EXPECT_EQ(Walk(Table, C), (std::vector<std::string>{"1:first", "2:<NULL>", "3:" + Long}));
  EXPECT_EQ(Table.FieldManager()->FieldDefs().Count(), 2);
  // The memo field's block size of 16 is read back from the stored definitions.
  EXPECT_EQ(Table.FieldManager()->FieldDefs().GetDef(MemoField)->BLOBBlockSize, 16);
  Close(Table, C);
}

TEST_F(DiskTableDataTest, ATableWithoutFieldsIsRefusedAndLeavesNothing) {
  DiskCursor C("Empty");
  C.SetSession(&A->Session);
  TQXLDiskTableData Creator(A->Database.get());
  TQXLFieldDefs NoFields;
  TQXLIndexDefs Indexes;
  TQXLConstraintDefs Constraints;
  const std::int32_t PagesBefore = A->Database->DiskPageManager()->GetPageCount();
  // A table without fields is refused with 20128; the table list stays as it was and the page
  // count is unchanged.
  EXPECT_EQ(NativeCodeOf([&] { Creator.CreateTable(&C, NoFields, Indexes, Constraints); }), 20128);
  EXPECT_EQ(Tables(*A), (std::vector<std::string>{"Notes"}));
  EXPECT_EQ(A->Database->DiskPageManager()->GetPageCount(), PagesBefore);
}

TEST_F(DiskTableDataTest, AFailedCreationIsCancelledWhole) {
  // The table list refuses a second table of the same name only after the
  // table's files and managers were written: none of it may stay.
  const std::int32_t PagesBefore = A->Database->DiskPageManager()->GetPageCount();
  std::vector<std::int32_t> UsedBefore;
  // The usage bit of each page that existed before the attempt, from page 1 up; page 0 is not
  // checked.
  for (std::int32_t p = 1; p < PagesBefore; ++p) UsedBefore.push_back(PageUsed(*A, p));
  // Creating "Notes" a second time fails with 30395, after the new table's pages were already
  // taken.
  EXPECT_EQ(NativeCodeOf([&] { CreateNotes(*A); }), 30395);
  EXPECT_EQ(Tables(*A), (std::vector<std::string>{"Notes"}));
  std::vector<std::int32_t> UsedAfter;
  for (std::int32_t p = 1; p < PagesBefore; ++p) UsedAfter.push_back(PageUsed(*A, p));
  // The pages that existed before keep their usage bits.
  EXPECT_EQ(UsedAfter, UsedBefore);
  // Any page added during the failed creation must be free again.
  for (std::int32_t p = PagesBefore; p < A->Database->DiskPageManager()->GetPageCount(); ++p)
    EXPECT_FALSE(PageUsed(*A, p)) << "page " << p;
}

TEST_F(DiskTableDataTest, CursorsOfOneProcessShareTheOpenTable) {
  TQXLDiskTableData Table(A->Database.get());
  DiskCursor C1("Notes"), C2("Notes");
  Open(Table, C1, *A);
  // Kept so that the later opens can be checked to reuse the same field manager rather than build
  // a new one.
  const TQXLBaseFieldManager* Fields = Table.FieldManager();
  Open(Table, C2, *A);
  EXPECT_EQ(Table.FieldManager(), Fields) << "the second cursor joins the managers the first one built";
  EXPECT_EQ(Table.CursorList().size(), 2u);
  Close(Table, C1);
  // With C2 still open, closing C1 leaves the table's locks file in place.
  EXPECT_NE(Table.TableLocksFile(), nullptr);
  Close(Table, C2);
  // The last close keeps the managers for the next open of the unchanged table.
  EXPECT_TRUE(Table.KeepsClosedState());
  EXPECT_EQ(Table.FieldManager(), Fields);
  DiskCursor C3("Notes");
  Open(Table, C3, *A);
  EXPECT_EQ(Table.FieldManager(), Fields) << "the next open takes what the last close kept";
  Close(Table, C3);
}

// Who holds the table, and what an open of this process then gets.
struct TExclusiveCase {
  const char* Name;
  bool HolderIsOtherProcess;
  bool HolderExclusive;
  bool OpenExclusive;
  std::int32_t Code;
};

// Runs the exclusive-open test once for each TExclusiveCase.
class ExclusiveOpen : public DiskTableDataTest, public ::testing::WithParamInterface<TExclusiveCase> {};

// The holder opens the table first, then A's cursor tries its open. The same process asking for
// exclusive after a shared open gets 20242. From another process, an exclusive request gets 20208
// whatever the holder's mode, and a shared request after an exclusive holder gets 20209.
TEST_P(ExclusiveOpen, IsRefusedWithTheCodeOfTheConflict) {
  const TExclusiveCase& Case = GetParam();
  DiskUser& Holder = Case.HolderIsOtherProcess ? *B : *A;
  TQXLDiskTableData HolderTable(Holder.Database.get());
  TQXLDiskTableData OtherTable(A->Database.get());
  // In the same-process case the open goes through the holder's own table object, so the conflict
  // is with another cursor of the same open table.
  TQXLDiskTableData& Table = Case.HolderIsOtherProcess ? OtherTable : HolderTable;
  DiskCursor Held("Notes"), C("Notes");
  Open(HolderTable, Held, Holder, Case.HolderExclusive);
  C.SetSession(&A->Session);
  C.MarkExclusive(Case.OpenExclusive);
  // The name is set by hand because OpenTable is called directly here, not through the fixture's
  // Open.
  Table.SetTableName("Notes");
  EXPECT_EQ(NativeCodeOf([&] { Table.OpenTable(&C); }), Case.Code);
  // A refused open must neither keep the cursor in the table's list nor leave it holding a table
  // lock.
  EXPECT_EQ(std::count(Table.CursorList().begin(), Table.CursorList().end(), &C), 0) << "a refused cursor is not kept";
  EXPECT_FALSE(C.TableLockedByCursor());
  Close(HolderTable, Held);
  // Once the holder is gone the same open succeeds.
  Table.OpenTable(&C);
  Table.CloseTable(&C);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExclusiveOpen,
    ::testing::Values(TExclusiveCase{"SameProcessSharedThenExclusive", false, false, true, 20242},
                      TExclusiveCase{"OtherProcessSharedThenExclusive", true, false, true, 20208},
                      TExclusiveCase{"OtherProcessExclusiveThenShared", true, true, false, 20209},
                      TExclusiveCase{"OtherProcessExclusiveThenExclusive", true, true, true, 20208}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DiskTableDataTest, DeletingRemovesTheTableItsPagesAndItsFilesAtOnce) {
  std::vector<std::int32_t> TablePages;
  {
    TQXLDiskTableData Table(A->Database.get());
    DiskCursor C("Notes");
    Open(Table, C, *A);
    for (std::int32_t Id = 1; Id <= 3; ++Id) ASSERT_TRUE(Insert(Table, C, Id, std::string(5000, 'a' + Id)));
    // The start pages of the locks, metadata and most-updated files, and the root pages of the
    // record page index and the BLOB page index. The 5000-character values make sure BLOB pages
    // exist.
    TablePages = {Table.TableLocksFile()->StartPageNo(), Table.TableMetadataFile()->StartPageNo(),
                  Table.TableMostUpdatedFile()->StartPageNo(),
                  Table.DiskRecordManager()->RecordPageIndex().RootPageNo(),
                  Table.BlobManager()->BlobPageIndex().RootPageNo()};
    std::int32_t RecordPage = -1;
    ASSERT_TRUE(Table.DiskRecordManager()->RecordPageIndex().GetFirstRecordPage(C.SessionID(), RecordPage));
    TablePages.push_back(RecordPage);
    Close(Table, C);
  }
  for (std::int32_t p : TablePages) ASSERT_TRUE(PageUsed(*A, p)) << "page " << p;
  TQXLDiskTableData Deleter(A->Database.get());
  Deleter.SetTableName("Notes");
  DiskCursor C("Notes");
  C.SetSession(&A->Session);
  Deleter.DeleteTable(&C, false);
  EXPECT_FALSE(C.IsExclusive()) << "the cursor's own setting comes back";
  // Checked through B: another connection sees the table gone and every listed page free, without
  // a reopen.
  EXPECT_TRUE(Tables(*B).empty()) << "another process sees the deletion committed";
  for (std::int32_t p : TablePages) EXPECT_FALSE(PageUsed(*B, p)) << "page " << p;
}

TEST_F(DiskTableDataTest, ATableInUseElsewhereIsNeitherDeletedNorRenamed) {
  TQXLDiskTableData Other(B->Database.get());
  DiskCursor Held("Notes");
  Open(Other, Held, *B);
  ASSERT_TRUE(Insert(Other, Held, 7, "kept"));

  TQXLDiskTableData Deleter(A->Database.get());
  Deleter.SetTableName("Notes");
  DiskCursor C("Notes");
  C.SetSession(&A->Session);
  // While B has the table open, A's delete is refused with 20208, the same code as an exclusive
  // open against another process.
  EXPECT_EQ(NativeCodeOf([&] { Deleter.DeleteTable(&C, false); }), 20208);
  EXPECT_EQ(Tables(*A), (std::vector<std::string>{"Notes"})) << "a refused deletion keeps the table listed";
  TQXLDiskTableData Renamer(A->Database.get());
  Renamer.SetTableName("Notes");
  // A rename is refused with the same code, and the name stays "Notes".
  EXPECT_EQ(NativeCodeOf([&] { Renamer.RenameTable("Memos", &C); }), 20208);
  EXPECT_EQ(Tables(*A), (std::vector<std::string>{"Notes"}));
  // The refused attempts do not leave A's cursor exclusive.
  EXPECT_FALSE(C.IsExclusive());

  // Nothing of the table was touched: its holder goes on, and after it the
  // table opens with its record.
  EXPECT_EQ(Walk(Other, Held), (std::vector<std::string>{"7:kept"}));
  Close(Other, Held);
  TQXLDiskTableData Table(A->Database.get());
  DiskCursor Reader("Notes");
  Open(Table, Reader, *A);
  EXPECT_EQ(Walk(Table, Reader), (std::vector<std::string>{"7:kept"}));
  Close(Table, Reader);
}

TEST_F(DiskTableDataTest, RenamingMovesTheTableToItsNewName) {
  {
    TQXLDiskTableData Table(A->Database.get());
    DiskCursor C("Notes");
    Open(Table, C, *A);
    ASSERT_TRUE(Insert(Table, C, 1, "one"));
    Close(Table, C);
  }
  TQXLDiskTableData Renamer(A->Database.get());
  Renamer.SetTableName("Notes");
  DiskCursor C("Notes");
  C.SetSession(&A->Session);
  Renamer.RenameTable("Memos", &C);
  // The Renamer object keeps the old name; only the database's table list changes.
  EXPECT_EQ(Renamer.TableName(), "Notes") << "the object keeps its name; the caller frees it";
  EXPECT_EQ(Tables(*B), (std::vector<std::string>{"Memos"}));
  TQXLDiskTableData Table(B->Database.get());
  // The name is set on the object as well as on the cursor before opening under the new name.
  Table.SetTableName("Memos");
  DiskCursor Reader("Memos");
  Open(Table, Reader, *B);
  EXPECT_EQ(Walk(Table, Reader), (std::vector<std::string>{"1:one"}));
  Close(Table, Reader);
}

TEST_F(DiskTableDataTest, EmptyingDropsRecordsAndValuesAndKeepsTheTableUsable) {
  std::int32_t StateBefore = 0;
  {
    TQXLDiskTableData Table(A->Database.get());
    DiskCursor C("Notes");
    Open(Table, C, *A);
    for (std::int32_t Id = 1; Id <= 3; ++Id) ASSERT_TRUE(Insert(Table, C, Id, std::string(3000, 'm')));
    // The table state after three inserts, to check that emptying moves it on.
    StateBefore = Table.LastUsedTableState();
    Close(Table, C);
  }
  TQXLDiskTableData Emptier(A->Database.get());
  DiskCursor E("Notes");
  E.SetSession(&A->Session);
  Emptier.SetTableName("Notes");
  Emptier.EmptyTable(&E);
  EXPECT_FALSE(E.IsExclusive());
  // The emptying cursor is not left in the table's list, and it is not left exclusive.
  EXPECT_TRUE(Emptier.CursorList().empty());

  TQXLDiskTableData Table(B->Database.get());
  DiskCursor C("Notes");
  Open(Table, C, *B);
  EXPECT_EQ(Table.InternalGetRecordCount(&C), 0);
  // The state counter goes on past its value before the empty instead of starting again, and B
  // sees no records.
  EXPECT_GT(Table.LastUsedTableState(), StateBefore) << "the state goes on after an empty";
  EXPECT_TRUE(Walk(Table, C).empty());
  // The emptied table still takes new records.
  ASSERT_TRUE(Insert(Table, C, 9, "again"));
  EXPECT_EQ(Walk(Table, C), (std::vector<std::string>{"9:again"}));
  Close(Table, C);
}

TEST_F(DiskTableDataTest, RenamedFieldsAreStoredInTheMetadata) {
  {
    TQXLDiskTableData Table(A->Database.get());
    DiskCursor C("Notes");
    Open(Table, C, *A);
    // The rename is made while the table is open; B then reads the new name at the same field
    // position.
    Table.RenameField("Memo", "Text");
    Close(Table, C);
  }
  TQXLDiskTableData Table(B->Database.get());
  DiskCursor C("Notes");
  Open(Table, C, *B);
  EXPECT_EQ(Table.FieldManager()->FieldDefs().GetDef(MemoField)->Name, "Text");
  Close(Table, C);
}

TEST_F(DiskTableDataTest, ASingleUserTableWorksWithoutTableLocks) {
  // A reconnects for single use, without other users of the file.
  Reconnect(false);
  {
    TQXLDiskTableData Table(A->Database.get());
    DiskCursor C("Notes");
    // Opened exclusively. The inserts and the delete must work with no table locks, and they must
    // still be there after the next reconnect.
    Open(Table, C, *A, true);
    for (std::int32_t Id = 1; Id <= 3; ++Id) ASSERT_TRUE(Insert(Table, C, Id, "s" + std::to_string(Id)));
    ASSERT_TRUE(MoveTo(Table, C, 2));
    ASSERT_TRUE(DeleteCurrent(Table, C));
    Close(Table, C);
  }
  Reconnect(false);
  TQXLDiskTableData Table(A->Database.get());
  DiskCursor C("Notes");
  Open(Table, C, *A);
  // Record 2 is gone; IDs 1 and 3 keep their memos.
  EXPECT_EQ(Table.InternalGetRecordCount(&C), 2);
  EXPECT_EQ(Walk(Table, C), (std::vector<std::string>{"1:s1", "3:s3"}));
  Close(Table, C);
}

TEST_F(DiskTableDataTest, SingleUserLocksAreGrantedWithoutTheLocksFile) {
  Reconnect(false);
  // Nothing is open, so any touch of the locks file would raise.
  TQXLDiskTableData Table(A->Database.get());
  Table.SetTableName("Notes");
  const TQXLPageItemID Record{5, 1};
  // With session 0 and nothing open, the table lock and unlock are both granted.
  EXPECT_TRUE(Table.LockTable(0, ltX, 1, 1, false));
  EXPECT_TRUE(Table.UnlockTable(0, ltX, false));
  EXPECT_TRUE(Table.LockRecord(0, Record, 1, 1));
  // The record lock is granted, yet the record does not show as locked, because single-user mode
  // keeps no record of it.
  EXPECT_FALSE(Table.IsRecordLocked(0, Record));
  EXPECT_TRUE(Table.UnlockRecord(0, Record));
}

}  // namespace
}  // namespace disktable
