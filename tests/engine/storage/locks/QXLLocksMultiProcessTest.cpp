// Table and record locks between separate operating-system processes on one
// database file, through the qxl_store_worker program.
#include "engine/storage/locks/QXLLockCompatibility.h"
#include "tests/engine/storage/StorageStructureCheck.h"
#include "tests/engine/storage/files/AnnouncingWorker.h"
#include "tests/engine/storage/locks/LocksTestSupport.h"

using namespace qxl;

namespace {

// Each name sits at the index equal to its lock type's value: the tests send the name to the
// worker and cast the same index to TQXLLockType, so this order must follow the type's order.
const char* const ModeNames[] = {"IS", "S", "SIRW", "XIRW", "RW", "U", "X"};

// Adds a helper that starts a worker holding a lock on table A, in the same directory as the
// test's handle.
class LocksMultiProcessTest : public LocksTest {
protected:
  // A worker holding Lock on table A as session Session.
  TAnnouncingWorker Hold(const std::string& Tag, std::int32_t Session, const std::string& Lock) {
    // The worker's arguments are the command, the database name, table A's page, the session and
    // the lock text; the text is a mode name or a record such as "R10.1", which stands for record
    // {10, 1}.
    return StartAnnouncing(Dir, Tag, {"hold", Name, std::to_string(TablePageA), std::to_string(Session), Lock});
  }
};

// For each mode a worker holds, every mode this process asks for as session 1 must be granted
// exactly when IsLockCompatible allows it.
TEST_F(LocksMultiProcessTest, TableLocksAreGrantedAndRefusedAsTheTableSays) {
  auto H = Open();
  for (int Held = 0; Held < qxl::LockTypeCount; ++Held) {
    auto Holder = Hold(std::string("held") + ModeNames[Held], 0, ModeNames[Held]);
    ASSERT_EQ(Holder.Line, "granted") << ModeNames[Held];
    for (int Requested = 0; Requested < qxl::LockTypeCount; ++Requested) {
      const auto Mode = static_cast<TQXLLockType>(Requested);
      const bool Granted = Try(*H, 1, Mode);
      EXPECT_EQ(Granted, qxl::IsLockCompatible(static_cast<TQXLLockType>(Held), Mode))
          << ModeNames[Held] << " held, " << ModeNames[Requested] << " asked";
      if (Granted) {
        // Releasing each granted mode matters: otherwise the next request in the loop would also
        // meet this process's own lock.
        EXPECT_TRUE(Release(*H, 1, Mode));
      }
    }
    // A killed holder's lock is gone at once.
    Holder.Worker->Kill();
    // After the kill, X is granted, and it is released again so the next held mode starts with the
    // table free.
    EXPECT_TRUE(Try(*H, 1, ltX));
    EXPECT_TRUE(Release(*H, 1, ltX));
  }
  // The other direction: locks held here must stop the worker's requests in the same way.
  ASSERT_TRUE(Try(*H, 1, ltX));
  EXPECT_EQ(Hold("whileX", 0, "IS").Line, "refused");
  ASSERT_TRUE(Release(*H, 1, ltX));
  ASSERT_TRUE(Try(*H, 1, ltSIRW));
  EXPECT_EQ(Hold("rw", 0, "RW").Line, "granted");
  // Session 2's XIRW is refused while this process still holds SIRW.
  EXPECT_EQ(Hold("xirw", 2, "XIRW").Line, "refused");
}

// A write statement's RW with XIRW in one step, against a lock another
// process holds, before and after the asking session: both, RW alone, or
// nothing held.
TEST_F(LocksMultiProcessTest, AWriteLockWithItsIntentLockSeesAnotherProcesssLocks) {
  auto H = Open();
  const struct {
    const char* Lock;
    bool Granted;
    bool AlongGranted;
  } Cases[] = {{"IS", true, true},   {"S", false, false},  {"SIRW", true, false}, {"XIRW", false, false},
               {"RW", false, false}, {"U", true, true},    {"X", false, false},   {"R10.1", true, true}};
  // Session 0 runs the holder with a number below the asking session 1, and session 3 with a
  // number above it.
  for (std::int32_t Session : {0, 3}) {
    for (const auto& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Lock) + " of session " + std::to_string(Session));
      auto Holder = Hold(std::string("pair") + Case.Lock + std::to_string(Session), Session, Case.Lock);
      ASSERT_EQ(Holder.Line, "granted");
      // The asking session keeps the S of its open, as a statement does.
      const bool OwnS = Try(*H, 1, ltS);
      // The flag starts at the opposite of the expected value, so the check below proves the call
      // wrote it.
      bool AlongGranted = !Case.AlongGranted;
      EXPECT_EQ(H->Manager->LockTableWith(1, ltRW, ltXIRW, H->A, 1, 0, AlongGranted, false), Case.Granted);
      EXPECT_EQ(AlongGranted, Case.AlongGranted);
      // The held bytes must agree with what the call returned; SIRW shows that RW can be granted
      // while XIRW is not.
      EXPECT_EQ(ByteHeld(1, ltRW), Case.Granted);
      EXPECT_EQ(ByteHeld(1, ltXIRW), Case.AlongGranted);
      if (Case.AlongGranted) {
        EXPECT_TRUE(Release(*H, 1, ltXIRW));
      }
      if (Case.Granted) {
        EXPECT_TRUE(Release(*H, 1, ltRW));
      }
      if (OwnS) {
        EXPECT_TRUE(Release(*H, 1, ltS));
      }
      // Each case must leave nothing held, so the next case starts against the worker's lock
      // alone.
      H->Manager->CheckNoLocks();
      Holder.Worker->Kill();
    }
  }
}

TEST_F(LocksMultiProcessTest, RecordLocksOnOneRecordAndOnTwo) {
  auto H = Open();
  auto First = Hold("first", 0, "R10.1");
  ASSERT_EQ(First.Line, "granted");
  EXPECT_TRUE(H->Manager->IsRecordLocked(1, H->A, {10, 1}));
  // One try at the record the worker holds fails, while another record on the same page is
  // granted.
  EXPECT_FALSE(H->Manager->LockRecord(1, H->A, {10, 1}, 1, 0));
  EXPECT_TRUE(H->Manager->LockRecord(1, H->A, {10, 2}, 1, 0));
  // Records lock one by one across processes: 10.2, held here, stops session 2, but 11.1 is free.
  EXPECT_EQ(Hold("second", 2, "R10.2").Line, "refused");
  EXPECT_EQ(Hold("third", 2, "R11.1").Line, "granted");
  First.Worker->Kill();
  EXPECT_FALSE(H->Manager->IsRecordLocked(1, H->A, {10, 1}));
  ASSERT_TRUE(H->Manager->UnlockRecord(1, H->A, {10, 2}));
  EXPECT_TRUE(H->Manager->LockRecord(1, H->A, {10, 1}, 1, 0));
  // The handle is closed before both table pages are checked in the file.
  H.reset();
  EXPECT_TRUE(FileStructureIsSound(Name, {TablePageA, TablePageB}));
}

}  // namespace
