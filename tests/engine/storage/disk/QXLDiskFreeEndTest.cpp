// The growth a database file holds in reserve at its end is cut off when the
// last process leaves the file, if anybody committed while it had the file
// open, and never while another one has it open.
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "tests/engine/storage/StorageStructureCheck.h"
#include "tests/engine/storage/disk/DiskTableFixture.h"

using namespace qxl;

namespace qxl::disktable {
namespace {

class DiskFreeEndTest : public DiskTableFixture {
protected:
  // Text that compresses badly, so that each memo takes pages of its own.
  static std::string Noise(std::size_t Size, unsigned Seed) {
    std::string Text(Size, ' ');
    for (char& c : Text) {
      Seed = Seed * 1103515245u + 12345u;
      c = static_cast<char>('!' + (Seed >> 16) % 90);
    }
    return Text;
  }

  // The pages after the last used one, as the file's header counts them.
  std::int32_t FreeAtEnd() {
    TQXLDiskPageManager M;
    bool ReadOnly = true, RepairNeeded = false, MultiUser = true;
    M.OpenDatabase(FileName(), {}, ReadOnly, RepairNeeded, false, MultiUser);
    const std::int32_t Free = M.DBHeader().TotalPageCount - 1 - M.DBHeader().LastUsedPageNo;
    M.CloseDatabase();
    return Free;
  }

  void FillNotes(DiskUser& User) {
    TQXLDiskTableData Table(User.Database.get());
    DiskCursor C("Notes");
    Open(Table, C, User);
    for (std::int32_t Id = 1; Id <= Memos; ++Id) ASSERT_TRUE(Insert(Table, C, Id, Noise(3000, Id)));
    Close(Table, C);
  }
  void ExpectNotesRead(DiskUser& User) {
    TQXLDiskTableData Table(User.Database.get());
    DiskCursor C("Notes");
    Open(Table, C, User);
    const std::vector<std::string> Rows = Walk(Table, C);
    ASSERT_EQ(Rows.size(), static_cast<std::size_t>(Memos));
    for (std::int32_t Id = 1; Id <= Memos; ++Id)
      EXPECT_EQ(Rows[static_cast<std::size_t>(Id - 1)], std::to_string(Id) + ":" + Noise(3000, Id));
    Close(Table, C);
  }

  static constexpr std::int32_t Memos = 40;
};

TEST_F(DiskFreeEndTest, TheLastOfTwoProcessesToLeaveCutsTheReserve) {
  CreateDatabaseFile();
  std::unique_ptr<DiskUser> A = Connect(true), B = Connect(true);
  CreateNotes(*A);
  FillNotes(*A);
  const std::int32_t Reserve = FreeAtEnd();
  ASSERT_GT(Reserve, 0) << "the file grew without a reserve to cut";
  Disconnect(*A);
  EXPECT_EQ(FreeAtEnd(), Reserve) << "cut while another process has the file open";
  Disconnect(*B);
  EXPECT_EQ(FreeAtEnd(), 0);
  EXPECT_TRUE(FileStructureIsSound(FileName(), {}));
  std::unique_ptr<DiskUser> C = Connect(true);
  ExpectNotesRead(*C);
  Disconnect(*C);
}

// A connection that only read, such as a rebuild's test open of a file whose
// damage only the repair's check finds, leaves the file as it was for the
// repair to keep.
TEST_F(DiskFreeEndTest, TheLastToLeaveCutsNothingWhenNobodyCommittedWhileItHadTheFile) {
  CreateDatabaseFile();
  std::unique_ptr<DiskUser> A = Connect(true), B = Connect(true);
  CreateNotes(*A);
  FillNotes(*A);
  Disconnect(*A);
  const std::int32_t Reserve = FreeAtEnd();
  ASSERT_GT(Reserve, 0) << "the file grew without a reserve to cut";
  std::unique_ptr<DiskUser> C = Connect(true);
  Disconnect(*B);
  const std::vector<std::uint8_t> Before = ReadWholeFile(FileName());
  ExpectNotesRead(*C);
  Disconnect(*C);
  EXPECT_EQ(FreeAtEnd(), Reserve);
  EXPECT_TRUE(ReadWholeFile(FileName()) == Before) << "a connection that only read changed the file";
  // The next one that commits cuts it as before.
  C = Connect(true);
  {
    TQXLDiskTableData Table(C->Database.get());
    DiskCursor Cursor("Notes");
    Open(Table, Cursor, *C);
    ASSERT_TRUE(Insert(Table, Cursor, Memos + 1, Noise(100, 7)));
    Close(Table, Cursor);
  }
  Disconnect(*C);
  EXPECT_EQ(FreeAtEnd(), 0);
  EXPECT_TRUE(FileStructureIsSound(FileName(), {}));
}

TEST_F(DiskFreeEndTest, ASingleUserLeavingCutsTheReserveAndTheFileGrowsAgainAfterwards) {
  CreateDatabaseFile();
  std::unique_ptr<DiskUser> A = Connect(false);
  CreateNotes(*A);
  FillNotes(*A);
  ASSERT_GT(FreeAtEnd(), 0) << "the file grew without a reserve to cut";
  Disconnect(*A);
  EXPECT_EQ(FreeAtEnd(), 0);
  EXPECT_TRUE(FileStructureIsSound(FileName(), {}));
  // The next process grows the file from its cut end.
  A = Connect(false);
  ExpectNotesRead(*A);
  {
    TQXLDiskTableData Table(A->Database.get());
    DiskCursor C("Notes");
    Open(Table, C, *A);
    ASSERT_TRUE(Insert(Table, C, Memos + 1, Noise(3000, 99)));
    Close(Table, C);
  }
  Disconnect(*A);
  EXPECT_TRUE(FileStructureIsSound(FileName(), {}));
}

}  // namespace
}  // namespace qxl::disktable
