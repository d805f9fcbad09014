// BLOB pages shared by memos of two users of a file: room that one user's
// deletes leave on a page is taken by the other user's next memo, which
// learns of it through the table's counters.
#include <algorithm>

#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "tests/engine/storage/disk/DiskTableFixture.h"

using namespace qxl;

namespace qxl::disktable {
namespace {

// Table "Plain" has an integer "ID" and an uncompressed BLOB "Memo", whose
// values take their own size plus 22 bytes on a shared page of 4056 bytes.
class DiskBlobRoomTest : public TwoUsersFixture {
protected:
  void SetUp() override {
    TwoUsersFixture::SetUp();
    TQXLFieldDefs Fields;
    AddField(Fields, "ID", aftInteger);
    AddField(Fields, "Memo", aftBlob);
    CreateTable(*A, "Plain", Fields);
    TableA = std::make_unique<TQXLDiskTableData>(A->Database.get());
    TableB = std::make_unique<TQXLDiskTableData>(B->Database.get());
    Open(*TableA, CA, *A);
    Open(*TableB, CB, *B);
  }
  void TearDown() override {
    Close(*TableA, CA);
    Close(*TableB, CB);
    TableA.reset();
    TableB.reset();
    TwoUsersFixture::TearDown();
  }
  static std::string Text(std::size_t Size, char Letter) { return std::string(Size, Letter); }
  // The page holding the memo of the record with this ID, as C reads it.
  static std::int32_t MemoPage(TQXLDiskTableData& Table, DiskCursor& C, std::int32_t Id) {
    EXPECT_TRUE(MoveTo(Table, C, Id));
    return Table.BlobManager()->GetBlobPageItemID(C.CurrentRecord(), MemoField).PageNo;
  }

  std::unique_ptr<TQXLDiskTableData> TableA, TableB;
  DiskCursor CA{"Plain"}, CB{"Plain"};
};

TEST_F(DiskBlobRoomTest, RoomTheOtherUserFreedIsTakenByTheNextMemo) {
  ASSERT_TRUE(Insert(*TableA, CA, 1, Text(2500, 'a')));  // page P: 1531 bytes left
  ASSERT_TRUE(Insert(*TableA, CA, 2, Text(3000, 'b')));  // page Q: 1031 bytes left
  ASSERT_TRUE(Insert(*TableA, CA, 3, Text(1200, 'c')));  // only P takes it: 309 bytes left
  const std::int32_t P = MemoPage(*TableA, CA, 1);
  ASSERT_EQ(MemoPage(*TableA, CA, 3), P);
  ASSERT_NE(MemoPage(*TableA, CA, 2), P);

  // B removes the first memo: P has 2831 bytes left, which A has not seen.
  ASSERT_TRUE(MoveTo(*TableB, CB, 1));
  ASSERT_TRUE(DeleteCurrent(*TableB, CB));

  ASSERT_TRUE(Insert(*TableA, CA, 4, Text(2700, 'd')));
  EXPECT_EQ(MemoPage(*TableA, CA, 4), P);
  std::vector<std::string> Rows = Walk(*TableA, CA);
  std::sort(Rows.begin(), Rows.end());
  EXPECT_EQ(Rows, (std::vector<std::string>{"2:" + Text(3000, 'b'), "3:" + Text(1200, 'c'), "4:" + Text(2700, 'd')}));
}

}  // namespace
}  // namespace qxl::disktable
