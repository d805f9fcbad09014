// Two users of one file, in one process: the count of a restricted view
// (here a range) is a read like any other, taken under the shared table lock
// after the table's counters are reloaded, so that it sees what the other
// user committed since the view was last counted, and is refused while the
// other user writes.
#include <gtest/gtest.h>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "platform/Clock.h"
#include "tests/engine/datasets/dataset/TableFixture.h"
#include "tests/support/EngineErrors.h"

namespace qxl::testsupport {
namespace {

class TableTwoUsersTest : public TableFixture {
protected:
  void SetUp() override {
    TableFixture::SetUp();
    Other = std::make_unique<TQXLDatabase>();
    Other->SetDatabaseName("Other");
    Other->SetDatabaseFileName(File);
    Other->MultiUser = true;
    Other->Open();
  }
  void TearDown() override { Other.reset(); }

  std::unique_ptr<TQXLTable> OthersTable() {
    auto T = std::make_unique<TQXLTable>();
    T->SetDatabaseName("Other");
    T->SetTableName("People");
    T->Open();
    return T;
  }

  std::unique_ptr<TQXLDatabase> Other;
};

TEST_F(TableTwoUsersTest, ARangesCountSeesTheOtherUsersRowsAndWaitsForItsWrites) {
  std::unique_ptr<TQXLTable> Mine = CreatePeople();
  Mine->Open();
  for (std::int32_t Id = 1; Id <= 6; ++Id) AddPerson(*Mine, Id, "p" + std::to_string(Id));
  Mine->SetIndexName("ByID");
  Mine->SetRange({Variant(std::int32_t{3})}, {Variant(std::int32_t{20})});
  EXPECT_EQ(Mine->RecordCount(), 4);

  std::unique_ptr<TQXLTable> Theirs = OthersTable();
  AddPerson(*Theirs, 10, "ten");
  AddPerson(*Theirs, 30, "thirty");
  EXPECT_EQ(Mine->RecordCount(), 5);

  // While the other user holds the write lock the count waits through its
  // tries and is refused.
  ASSERT_TRUE(Theirs->Handle()->LockTable(ltRW, 1, 0, true));
  {
    platform::FakeClock Clock;
    platform::ScopedClock UseClock(Clock);
    EXPECT_EQ(NativeCodeOf([&] { Mine->RecordCount(); }), 20218);
  }
  ASSERT_TRUE(Theirs->Handle()->UnlockTable(ltRW, false));
  EXPECT_EQ(Mine->RecordCount(), 5);
}

}  // namespace
}  // namespace qxl::testsupport
