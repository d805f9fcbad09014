// Record pages and the disk record manager: records per page, slot reuse,
// removal of emptied pages, navigation in page order and walks that read a
// page's records under one hold of it, record numbers, the
// stored counters, repair of the page index, and pages that are not this
// table's or claim more than they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/abstract/QXLFieldAccessor.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "engine/storage/pager/QXLPageHeaderFields.h"
#include "engine/storage/records/QXLSmallRecordPage.h"
#include "tests/engine/storage/records/RecordTestUtil.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace qxl::test {
namespace {

// The second table used by several tests is TableID + 1 on the same page manager, so each record
// page belongs to one of two tables and the tests can check that one table never touches the
// other's pages.
constexpr std::int32_t TableID = 7;
// Gives four records of about 900 bytes on a page of 4056 data bytes.
constexpr std::int32_t FourPerPage = 900;

// Each test gets a fresh page manager with one test table on it. M() returns that table's disk
// record manager, and Buffer is the memory-form record buffer that every navigation request reads
// into.
class DiskRecordManagerTest : public ::testing::Test {
protected:
  TRecordPageManager PM;
  TTestTable Table{PM, TableID};
  TQXLDiskRecordManager& M() { return *Table.Manager; }

  // Each call reassigns Buffer to the record of key 0 and points RecordBuffer at the new data. An
  // Info built earlier should therefore not be read through after the next Nav.
  TQXLNavigationInfo Nav(TQXLGetRecordMode Mode, TQXLPageItemID From = {}, bool First = false, bool Last = false) {
    TQXLNavigationInfo Info;
    Info.GetRecordMode = Mode;
    Info.RecordID = From;
    Info.FirstPosition = First;
    Info.LastPosition = Last;
    Buffer = Table.Record(0);
    Info.RecordBuffer = Buffer.data();
    return Info;
  }
  // The keys in physical order, walked forward or backward.
  std::vector<std::int32_t> Walk(bool Forward) {
    // Forward walks start from FirstPosition and backward walks from LastPosition, both with an
    // empty RecordID. The loop reuses one Info, so each read continues from the previous one. It
    // stops at the first result that is not grrOK, which must be EOF forward or BOF backward.
    std::vector<std::int32_t> Keys;
    TQXLNavigationInfo Info = Nav(Forward ? grmNext : grmPrior, {}, Forward, !Forward);
    for (M().GetRecordBuffer(TestSession, Info); Info.GetRecordResult == grrOK;
         M().GetRecordBuffer(TestSession, Info))
      Keys.push_back(Table.KeyOf(Buffer));
    EXPECT_EQ(Info.GetRecordResult, Forward ? grrEOF : grrBOF);
    return Keys;
  }
  std::uint8_t* PageData(std::int32_t PageNo) {
    // ptAny takes the page whatever its type, so the tests can look at record and foreign pages
    // alike.
    TQXLPageHold Page(PM, PM.GetPage(TestSession, PageNo, ptAny, false));
    return Page->PageData();
  }
  bool IsDirty(std::int32_t PageNo) {
    // A page that a refused change left alone is still not dirty after the session's changes were
    // applied.
    TQXLPageHold Page(PM, PM.GetPage(TestSession, PageNo, ptAny, false));
    return Page->IsDirty();
  }

  // KeyOf reads the key of the last record read from here.
  std::vector<std::uint8_t> Buffer;
};

// Worked cases of the formula below: D=900 gives 4055/900.125 = 4.5, so 4; D=100 gives 40.49, so
// 40; D=4054 gives just over 1, so 1; D=4055 gives just under 1, so Init refuses.
TEST(RecordsPerPage, FollowTheRecordSizeAndRefuseARecordThatCannotFit) {
  struct Case {
    std::int32_t DiskSize;
    std::int32_t Expected;  // 0: refused
  };
  // (4056 - 1) / (D + 1/8), truncated; one record needs D <= 4054.
  for (const Case c : {Case{100, 40}, Case{1, 3604}, Case{4054, 1}, Case{4055, 0}, Case{900, 4}}) {
    // Every case builds its own page manager, rules and manager, so Init always runs on a manager
    // that has not been initialised yet.
    TRecordPageManager PM;
    TTestRecordPageRules Rules(PM, TableID);
    TQXLBaseFieldManager Fields(nullptr);
    TQXLDiskRecordManager Manager(PM, Fields, Rules);
    if (c.Expected == 0) {
      // A record too big for one page makes Init raise 20174 instead of setting zero records per
      // page.
      EXPECT_EQ(NativeCodeOf([&] { Manager.Init(c.DiskSize, c.DiskSize, 1); }), 20174) << c.DiskSize;
      continue;
    }
    Manager.Init(c.DiskSize, c.DiskSize, 1);
    EXPECT_EQ(Manager.MaxRecordsOnPage(), c.Expected) << c.DiskSize;
    // The bitmap and the slots of the page view fit the data area exactly as computed.
    TQXLPageHold Page(PM, PM.AddPage(TestSession, ptTableRecord));
    // The page view checks that its bitmap and slots fit the data area. Twice the computed count
    // never fits: for D=900, eight slots need 7200 bytes against 4056.
    EXPECT_NO_THROW(TQXLSmallRecordPage(&*Page, c.DiskSize, c.Expected));
    EXPECT_EQ(NativeCodeOf([&] { TQXLSmallRecordPage(&*Page, c.DiskSize, c.Expected * 2); }), 20140);
  }
}

// TableState counts every change. Three adds give 3 and the delete gives 4. The refused update
// leaves it at 4, the add into the freed slot gives 5, and the update gives 6.
TEST_F(DiskRecordManagerTest, AFreedSlotIsTheFirstReusedAndTheCountersFollowEveryChange) {
  Table.Open(FourPerPage);
  const TQXLPageItemID A = Table.Add(1), B = Table.Add(2), C = Table.Add(3);
  EXPECT_EQ(A.PageNo, B.PageNo);
  EXPECT_EQ((std::vector<int>{A.PageItemNo, B.PageItemNo, C.PageItemNo}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(M().RecordCount(), 3);
  EXPECT_EQ(M().TableState(), 3);

  // A copy is deleted so that B keeps its value for the update, the reuse check and the final
  // walk.
  TQXLPageItemID Gone = B;
  EXPECT_TRUE(M().DeleteRecord(TestSession, Gone));
  EXPECT_FALSE(M().DeleteRecord(TestSession, Gone)) << "a free slot is not deleted twice";
  EXPECT_EQ(M().TableState(), 4);
  const std::vector<std::uint8_t> Changed = Table.Record(22);
  // Updating a freed slot returns false rather than raising.
  EXPECT_FALSE(M().UpdateRecord(TestSession, Changed.data(), B));
  EXPECT_EQ(M().TableState(), 4) << "a refused change is no change";

  // The freed slot 1 is handed out before the never-used slot 3.
  EXPECT_EQ(Table.Add(4), B) << "the new record takes the freed slot";
  EXPECT_TRUE(M().UpdateRecord(TestSession, Changed.data(), B));
  EXPECT_EQ(M().RecordCount(), 3);
  EXPECT_EQ(M().TableState(), 6);
  // Slot order is walk order. Slot 1 was refilled with key 4 and then overwritten by 22, so key 4
  // no longer appears.
  EXPECT_EQ(Walk(true), (std::vector<std::int32_t>{1, 22, 3}));
}

// At four per page the fifth record must open a second page, which the ASSERT_NE confirms.
TEST_F(DiskRecordManagerTest, EmptiedPageLeavesTheIndexAndTheNextAddTakesANewPage) {
  Table.Open(FourPerPage);
  ASSERT_EQ(M().MaxRecordsOnPage(), 4);
  std::vector<TQXLPageItemID> IDs;
  for (int k = 1; k <= 5; ++k) IDs.push_back(Table.Add(k));
  const std::int32_t Second = IDs[4].PageNo;
  ASSERT_NE(IDs[0].PageNo, Second);

  // Deleting the only record on the second page removes the page itself. Its number goes into the
  // session's RemovedPageNumbers, and the index's last page is the first page again.
  EXPECT_TRUE(M().DeleteRecord(TestSession, IDs[4]));
  EXPECT_TRUE(PM.FindSession(TestSession)->RemovedPageNumbers.IsValueExists(Second));
  EXPECT_NO_THROW(M().ValidateRecordPageIndex(TestSession));
  std::int32_t Last = -1;
  ASSERT_TRUE(M().RecordPageIndex().GetLastRecordPage(TestSession, Last));
  EXPECT_EQ(Last, IDs[0].PageNo) << "the emptied page has no index entry";

  PM.ApplyChanges(TestSession);
  // Once the changes are applied, the add does not go to the full first page. It starts another
  // page at slot 0, and both walks then cross that page boundary between keys 4 and 6.
  const TQXLPageItemID Next = Table.Add(6);
  EXPECT_NE(Next.PageNo, IDs[0].PageNo) << "the full first page is not offered";
  EXPECT_EQ(Next.PageItemNo, 0);
  EXPECT_EQ(Walk(true), (std::vector<std::int32_t>{1, 2, 3, 4, 6}));
  EXPECT_EQ(Walk(false), (std::vector<std::int32_t>{6, 4, 3, 2, 1}));
}

TEST_F(DiskRecordManagerTest, NavigationFromFirstLastAndGivenPositions) {
  Table.Open(FourPerPage);
  EXPECT_EQ(Walk(true), std::vector<std::int32_t>{}) << "an empty table gives EOF";
  // On an empty table each mode gives EOF with FirstPosition set, even grmPrior, which elsewhere
  // gives BOF.
  for (auto Mode : {grmCurrent, grmNext, grmPrior}) {
    TQXLNavigationInfo Info = Nav(Mode, {}, true);
    M().GetRecordBuffer(TestSession, Info);
    EXPECT_EQ(Info.GetRecordResult, grrEOF) << "any request on an empty table";
  }
  std::vector<TQXLPageItemID> IDs;
  // Nine records at four per page fill pages of 4, 4 and 1. Key 5 sits in slot 0 of the second
  // page.
  for (int k = 1; k <= 9; ++k) IDs.push_back(Table.Add(k));
  EXPECT_EQ(Walk(true), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Walk(false), (std::vector<std::int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

  struct Case {
    TQXLGetRecordMode Mode;
    bool First, Last;
    TQXLGetRecordResult Result;
  };
  // grmCurrent with only a First or Last flag and no record is an error. Prior from the first
  // position gives BOF and next from the last gives EOF.
  for (const Case c : {Case{grmCurrent, true, false, grrError}, Case{grmPrior, true, false, grrBOF},
                       Case{grmCurrent, false, true, grrError}, Case{grmNext, false, true, grrEOF}}) {
    TQXLNavigationInfo Info = Nav(c.Mode, {}, c.First, c.Last);
    M().GetRecordBuffer(TestSession, Info);
    EXPECT_EQ(Info.GetRecordResult, c.Result);
    EXPECT_EQ(Info.FirstPosition, c.First) << "positions are kept unless a record was read";
  }

  // From a deleted record: next and prior still find the neighbours; current fails.
  TQXLPageItemID Gone = IDs[4];
  // Gone is key 5, the first slot of the second page. Next from it finds key 6 on the same page,
  // while prior has to cross back to key 4 on the first page.
  ASSERT_TRUE(M().DeleteRecord(TestSession, Gone));
  TQXLNavigationInfo Info = Nav(grmNext, Gone);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Table.KeyOf(Buffer), 6);
  // A successful read moves RecordID to the record it returned.
  EXPECT_EQ(Info.RecordID, IDs[5]);
  Info = Nav(grmPrior, Gone);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Table.KeyOf(Buffer), 4);
  Info = Nav(grmCurrent, Gone);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Info.GetRecordResult, grrError);
  // grmCurrent on a live record reads exactly that record.
  Info = Nav(grmCurrent, IDs[6]);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Info.GetRecordResult, grrOK);
  EXPECT_EQ(Table.KeyOf(Buffer), 7);
}

// What a walk handed its visitor: each record's ID and memory form, then how
// the walk ended.
struct TWalkTrace {
  // Visited holds a copy of Buffer taken at each visit, so later reads cannot change earlier
  // entries. Taken is the walk's return value, and Result and End are Info's result and RecordID
  // after the walk. The defaulted == lets a whole trace be compared at once.
  std::vector<std::pair<TQXLPageItemID, std::vector<std::uint8_t>>> Visited;
  bool Taken = false;
  TQXLGetRecordResult Result = grrOK;
  TQXLPageItemID End{};
  bool operator==(const TWalkTrace&) const = default;
};

// Memo is a memory-only field, so a read must overwrite its bytes in Buffer. The 0xCC fill below
// would show any byte the read left untouched.
TEST_F(DiskRecordManagerTest, AWalkGivesWhatTheSingleReadsGiveAndHoldsNoPageAfterwards) {
  Table.AddField("Id", aftInteger);
  Table.AddField("Payload", aftBytes, FourPerPage);
  Table.AddField("Memo", aftMemo);  // memory-only bytes the read must clear
  Table.Open(0, true);
  TTestTable Other(PM, TableID + 1);
  Other.Open(FourPerPage);
  std::vector<TQXLPageItemID> IDs;
  for (int k = 1; k <= 11; ++k) IDs.push_back(Table.Add(k));
  const TQXLPageItemID Foreign = Other.Add(100);
  // Deleting keys 2, 6 and 7 leaves gaps at the start, in the middle and at the end of pages. The
  // two asserts below pin the layout the cases rely on: key 5 is on a later page than key 1, and
  // keys 9 and 11 share a page.
  for (int k : {2, 6, 7}) ASSERT_TRUE(M().DeleteRecord(TestSession, IDs[k - 1]));
  PM.ApplyChanges(TestSession);
  ASSERT_EQ(IDs[10].PageNo, IDs[8].PageNo);
  ASSERT_NE(IDs[4].PageNo, IDs[0].PageNo);

  struct Case {
    const char* Name;
    TQXLGetRecordMode Mode;
    bool First, Last;
    TQXLPageItemID From;
    std::int32_t StopAt;  // the key the visitor takes; 0: none
  };
  // StopAt picks the record whose visit returns true, which ends the walk and makes it return
  // true. Cases with 0 visit every record to the end. The From cases start beside a live record, a
  // deleted one or a page of the other table.
  const Case cases[] = {
      {"forward through", grmNext, true, false, {}, 0},
      {"backward through", grmPrior, false, true, {}, 0},
      {"forward to a later page", grmNext, true, false, {}, 5},
      {"backward to an earlier page", grmPrior, false, true, {}, 3},
      {"forward at the first", grmNext, true, false, {}, 1},
      {"from a record on", grmNext, false, false, IDs[2], 9},
      {"from a record back", grmPrior, false, false, IDs[9], 4},
      {"from a page's last record on", grmNext, false, false, IDs[3], 0},
      {"from a deleted record on", grmNext, false, false, IDs[5], 0},
      {"from a deleted record back", grmPrior, false, false, IDs[6], 0},
      {"from another table's page on", grmNext, false, false, Foreign, 0},
      {"from another table's page back", grmPrior, false, false, Foreign, 0},
      {"backward from the start", grmPrior, true, false, {}, 0},
      {"forward from the end", grmNext, false, true, {}, 0},
  };
  // One walker's memo over all the walks: its plan is worked out once.
  TQXLRecordWalkMemo Memo;
  // With Single set, the qualified call runs the base class WalkRecords, skipping the override.
  // That gives the reference trace that the disk manager's own walk must match.
  const auto Trace = [&](const Case& c, bool Single) {
    TWalkTrace T;
    TQXLNavigationInfo Info = Nav(c.Mode, c.From, c.First, c.Last);
    std::fill(Buffer.begin(), Buffer.end(), 0xCC);
    const TQXLRecordVisit Visit = [&](const TQXLPageItemID& ID) {
      T.Visited.emplace_back(ID, Buffer);
      return Table.KeyOf(Buffer) == c.StopAt;
    };
    T.Taken = Single ? M().TQXLBaseRecordManager::WalkRecords(TestSession, Info, Visit, Memo)
                     : M().WalkRecords(TestSession, Info, Visit, Memo);
    T.Result = Info.GetRecordResult;
    T.End = Info.RecordID;
    return T;
  };
  // Each check takes one hold of its own, so a use count of exactly 1 means no walk left that page
  // held.
  const auto NoPageHeld = [&] {
    for (const TQXLPageItemID& ID : {IDs[0], IDs[4], IDs[8], Foreign}) {
      TQXLPageHold Page(PM, PM.GetPage(TestSession, ID.PageNo, ptAny, false));
      if (Page->UseCount() != 1) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The reference trace is taken first, and the same Memo then serves the disk manager's walk
    // for this and all later cases.
    const TWalkTrace Expected = Trace(c, true);
    EXPECT_EQ(Trace(c, false), Expected);
    EXPECT_EQ(Expected.Taken, c.StopAt != 0);
    EXPECT_TRUE(NoPageHeld());
  }
  // A visitor that fails leaves no page held either.
  TQXLNavigationInfo Info = Nav(grmNext, {}, true);
  EXPECT_EQ(NativeCodeOf([&] {
              const TQXLRecordVisit Fail = [&](const TQXLPageItemID&) -> bool {
                if (Table.KeyOf(Buffer) == 3) throw EQXLException(12345, "visitor failed");
                return false;
              };
              M().WalkRecords(TestSession, Info, Fail, Memo);
            }),
            12345);
  EXPECT_TRUE(NoPageHeld());
}

TEST_F(DiskRecordManagerTest, RecordNumbersCountInPageOrderFromOne) {
  Table.Open(FourPerPage);
  std::vector<TQXLPageItemID> IDs;
  // After key 2 is deleted, nine records remain and are numbered 1 to 9 in page order. SetRecNo
  // and GetRecNo must map each number and ID both ways.
  for (int k = 1; k <= 10; ++k) IDs.push_back(Table.Add(k));
  TQXLPageItemID Gone = IDs[1];
  ASSERT_TRUE(M().DeleteRecord(TestSession, Gone));
  IDs.erase(IDs.begin() + 1);
  for (std::size_t i = 0; i < IDs.size(); ++i) {
    TQXLPageItemID ID;
    M().SetRecNo(TestSession, static_cast<std::int64_t>(i) + 1, ID);
    EXPECT_EQ(ID, IDs[i]) << i;
    std::int64_t RecNo = 0;
    M().GetRecNo(TestSession, IDs[i], RecNo);
    EXPECT_EQ(RecNo, static_cast<std::int64_t>(i) + 1);
  }
  TQXLPageItemID ID;
  // Number 10 is past the nine live records and raises 20113.
  EXPECT_EQ(NativeCodeOf([&] { M().SetRecNo(TestSession, 10, ID); }), 20113);
  EXPECT_EQ(M().GetApproximateRecNo(TestSession, IDs[0]), 4);
}

TEST(CompareRecordID, OrdersByPageAsSignedThenBySlotAsUnsigned) {
  TRecordPageManager PM;
  TTestRecordPageRules Rules(PM, TableID);
  TQXLBaseFieldManager Fields(nullptr);
  TQXLDiskRecordManager Manager(PM, Fields, Rules);
  struct Case {
    TQXLPageItemID A, B;
    // Page numbers compare as signed, so page -1 sorts before page 1. Slots compare as unsigned,
    // so slot 65535 sorts after slot 1 on the same page, yet page 6 still outranks it on page 5.
    std::int32_t Result;
  };
  for (const Case c : {Case{{5, 0}, {5, 1}, -1}, Case{{5, 1}, {6, 0}, -1}, Case{{6, 0}, {5, 65535}, 1},
                       Case{{-1, 0}, {1, 0}, -1}, Case{{5, 65535}, {5, 1}, 1}, Case{{5, 3}, {5, 3}, 0}})
    EXPECT_EQ(Manager.CompareRecordID(c.A, c.B), c.Result) << c.A.PageNo << "," << c.A.PageItemNo;
}

TEST_F(DiskRecordManagerTest, StoredCountersKeepTheLow32BitsAndRefuseAShortBuffer) {
  Table.Open(FourPerPage);
  Table.Add(1);
  std::uint8_t Buf[12] = {};
  std::int32_t Offset = 4;
  // SaveMostUpdated writes eight bytes at Offset and advances it from 4 to 12.
  M().SaveMostUpdated(Buf, sizeof Buf, Offset);
  EXPECT_EQ(Offset, 12);
  const std::uint8_t Expected[8] = {1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Buf + 4, Expected, 8), 0);

  // The first four bytes load into TableState (9) and the next four into RecordCount. All FF gives
  // 4294967295 rather than -1, so the count is read unsigned.
  const std::uint8_t Big[8] = {9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  Offset = 0;
  M().LoadMostUpdated(Big, sizeof Big, Offset);
  EXPECT_EQ(M().RecordCount(), 4294967295LL) << "unsigned, high bits zero";
  EXPECT_EQ(M().TableState(), 9);

  Offset = 1;
  // From offset 1 the eight bytes would run past the end of an 8-byte buffer, so the load raises
  // 20289. Offset and TableState stay unchanged. Saving at 5 into 12 bytes fails the same way.
  EXPECT_EQ(NativeCodeOf([&] { M().LoadMostUpdated(Big, sizeof Big, Offset); }), 20289);
  EXPECT_EQ(Offset, 1);
  EXPECT_EQ(M().TableState(), 9);
  EXPECT_EQ(NativeCodeOf([&] { M().SaveMostUpdated(Buf, sizeof Buf, Offset = 5); }), 20289);
}

// Emptying a table and filling it again must not bring the table state back
// to a value that cached pages and bitmaps already remember.
TEST_F(DiskRecordManagerTest, EmptyAdvancesTheTableStateInsteadOfResettingIt) {
  Table.Open(FourPerPage);
  for (int k = 1; k <= 6; ++k) Table.Add(k);
  // Emptying drops RecordCount to 0 but moves TableState past its old value. Six adds then make
  // the count match again while the state does not.
  const std::int32_t Before = M().TableState();
  M().Empty(TestSession);
  EXPECT_EQ(M().RecordCount(), 0);
  EXPECT_GT(M().TableState(), Before);
  EXPECT_EQ(Walk(true), std::vector<std::int32_t>{});
  for (int k = 1; k <= 6; ++k) Table.Add(k);
  EXPECT_NE(M().TableState(), Before) << "refilled to the same count, the state still differs";
  EXPECT_NO_THROW(M().ValidateRecordPageIndex(TestSession));
}

// An add that fails part-way leaves the counters and the page as they were
// and tells why it failed.
TEST_F(DiskRecordManagerTest, FailedAddChangesNothingAndKeepsItsCause) {
  Table.Open(FourPerPage);
  // In the first round the first page still has room, so the failing add would use it. In the
  // second round that page is full, so the failing add needs a page of its own.
  const TQXLPageItemID First = Table.Add(1);
  PM.ApplyChanges(TestSession);
  for (bool NewPage : {false, true}) {
    if (NewPage) {
      for (int k = 2; k <= 4; ++k) Table.Add(k);
      PM.ApplyChanges(TestSession);
    }
    const std::int64_t Count = M().RecordCount();
    const std::int32_t State = M().TableState();
    // With this flag set, AddRecord raises 20299. Disarm clears it before the checks.
    PM.FailIndexAfterRecordPage = true;
    // The preset ID shows that a failed add writes no ID back.
    TQXLPageItemID ID{-5, 5};
    const std::vector<std::uint8_t> Record = Table.Record(99);
    EXPECT_EQ(NativeCodeOf([&] { M().AddRecord(TestSession, Record.data(), ID); }), 20299);
    PM.Disarm();
    EXPECT_EQ(ID, (TQXLPageItemID{-5, 5})) << "no identity handed out";
    EXPECT_EQ(M().RecordCount(), Count);
    EXPECT_EQ(M().TableState(), State);
    if (NewPage) {
      // The page taken for the failed add is handed back, so RemovedPageNumbers holds exactly one
      // entry.
      EXPECT_EQ(PM.FindSession(TestSession)->RemovedPageNumbers.ItemCount(), 1) << "the new page goes back";
    } else {
      EXPECT_FALSE(IsDirty(First.PageNo)) << "the page stays the stored copy";
      // The first bitmap byte still marks only slot 0 as used.
      EXPECT_EQ(PageData(First.PageNo)[0], 0x01);
    }
    EXPECT_NO_THROW(M().ValidateRecordPageIndex(TestSession));
  }
  EXPECT_EQ(Walk(true), (std::vector<std::int32_t>{1, 2, 3, 4}));
  // All four slots of the first page are full, so the next add starts a page at slot 0.
  EXPECT_EQ(Table.Add(5).PageItemNo, 0);
}

// A reference to a page that another table now uses: reads treat it as gone,
// changes are refused and leave that page alone.
TEST_F(DiskRecordManagerTest, PageOfAnotherTableIsNeverReadOrChangedAsOurs) {
  Table.Open(FourPerPage);
  TTestTable Other(PM, TableID + 1);
  Other.Open(FourPerPage);
  for (int k = 1; k <= 3; ++k) Table.Add(k);
  const TQXLPageItemID Foreign = Other.Add(100);
  PM.ApplyChanges(TestSession);

  // Reads treat a page of the other table as a missing record. Current gives an error and next
  // gives EOF. Prior falls back to this table's last record, key 3.
  TQXLNavigationInfo Info = Nav(grmCurrent, Foreign);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Info.GetRecordResult, grrError);
  Info = Nav(grmNext, Foreign);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Info.GetRecordResult, grrEOF);
  Info = Nav(grmPrior, Foreign);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Info.GetRecordResult, grrOK) << "prior from a lost page gives the last record";
  EXPECT_EQ(Table.KeyOf(Buffer), 3);

  const std::vector<std::uint8_t> Record = Table.Record(5);
  TQXLPageItemID ID = Foreign;
  // Update, delete and GetRecNo on that page each raise 20173. The page stays clean, TableState
  // stays at 3, and the other table keeps its one record.
  EXPECT_EQ(NativeCodeOf([&] { M().UpdateRecord(TestSession, Record.data(), Foreign); }), 20173);
  EXPECT_EQ(NativeCodeOf([&] { M().DeleteRecord(TestSession, ID); }), 20173);
  std::int64_t RecNo = 0;
  EXPECT_EQ(NativeCodeOf([&] { M().GetRecNo(TestSession, Foreign, RecNo); }), 20173);
  EXPECT_FALSE(IsDirty(Foreign.PageNo));
  EXPECT_EQ(M().TableState(), 3);
  EXPECT_EQ(Other.Manager->RecordCount(), 1);

  // A page of another type is no record page at all.
  std::int32_t IndexRoot = M().RecordPageIndex().RootPageNo();
  // The index's root page is not a record page, so an update raises 20153 and a read gives an
  // error.
  EXPECT_EQ(NativeCodeOf([&] { M().UpdateRecord(TestSession, Record.data(), {IndexRoot, 0}); }), 20153);
  Info = Nav(grmCurrent, {IndexRoot, 0});
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Info.GetRecordResult, grrError);

  // In repair mode pages are taken as they are.
  Table.Rules.AcceptAll = true;
  // With AcceptAll set, the other table's page is read as if it were ours and yields key 100.
  Info = Nav(grmCurrent, Foreign);
  M().GetRecordBuffer(TestSession, Info);
  EXPECT_EQ(Info.GetRecordResult, grrOK);
  EXPECT_EQ(Table.KeyOf(Buffer), 100);
}

// A damaged bitmap with bits set past the last slot, and slot numbers past
// the page: nothing beyond the slots is read, written or counted.
TEST_F(DiskRecordManagerTest, BitmapBitsAndSlotNumbersPastThePageAreIgnored) {
  Table.Open(FourPerPage);
  const TQXLPageItemID A = Table.Add(1);
  PM.ApplyChanges(TestSession);
  {
    // With four slots, the low four bits of the first byte are the bitmap. 0xF1 sets slot 0 and
    // the four high bits, which lie past slot 3, and the view counts only slot 0.
    TQXLPageHold Page(PM, PM.GetPage(TestSession, A.PageNo, ptTableRecord, false));
    Page->MakeWritable();
    Page->PageData()[0] = 0xF1;  // slot 0 used, the four bits past slot 3 set
    TQXLSmallRecordPage View(&*Page, M().DiskRecordBufferSize(), M().MaxRecordsOnPage());
    EXPECT_EQ(View.RecordCount(), 1);
    TQXLPageItemID Last;
    View.GetLastRecordID(Last);
    EXPECT_EQ(Last.PageItemNo, 0);
    // GetRecordID(1) asks for a second used record, which this page does not have, so it raises
    // 20146.
    EXPECT_EQ(NativeCodeOf([&] { View.GetRecordID(1, Last); }), 20146);
  }
  PM.ApplyChanges(TestSession);
  const std::vector<std::uint8_t> Record = Table.Record(5);
  // Slots 4, 7 and 65535 all lie past the page's four slots. Changes to them return false, current
  // reads fail, and prior finds key 1, the last record before them.
  for (std::uint16_t Slot : {std::uint16_t{4}, std::uint16_t{7}, std::uint16_t{65535}}) {
    TQXLPageItemID Past{A.PageNo, Slot};
    EXPECT_FALSE(M().UpdateRecord(TestSession, Record.data(), Past)) << Slot;
    EXPECT_FALSE(M().DeleteRecord(TestSession, Past)) << Slot;
    TQXLNavigationInfo Info = Nav(grmCurrent, Past);
    M().GetRecordBuffer(TestSession, Info);
    EXPECT_EQ(Info.GetRecordResult, grrError);
    Info = Nav(grmPrior, Past);
    M().GetRecordBuffer(TestSession, Info);
    EXPECT_EQ(Table.KeyOf(Buffer), 1);
  }
  // Neither refused change touched the page or the state.
  EXPECT_FALSE(IsDirty(A.PageNo));
  EXPECT_EQ(M().TableState(), 1);

  // A page the index counts as holding more records than its bitmap shows.
  M().RecordPageIndex().AddRecord(TestSession, A.PageNo, 2);
  // After the index is told that the page holds two more records, number 3 has no record behind it
  // and raises 20146. Validation raises 20292.
  TQXLPageItemID ID;
  EXPECT_EQ(NativeCodeOf([&] { M().SetRecNo(TestSession, 3, ID); }), 20146);
  EXPECT_EQ(NativeCodeOf([&] { M().ValidateRecordPageIndex(TestSession); }), 20292);
}

TEST_F(DiskRecordManagerTest, RebuiltIndexCountsOnlyThisTablesUsedRecordPages) {
  Table.Open(FourPerPage);
  TTestTable Other(PM, TableID + 1);
  Other.Open(FourPerPage);
  // Nine records fill pages of 4, 4 and 1. Key 10 goes in beside key 9 and is then deleted. The
  // rebuild must skip the other table's page, count 9 and keep every key in order.
  for (int k = 1; k <= 9; ++k) Table.Add(k);
  Other.Add(100);
  TQXLPageItemID Gone = Table.Add(10);
  ASSERT_TRUE(M().DeleteRecord(TestSession, Gone));
  PM.ApplyChanges(TestSession);

  M().RebuildRecordPageIndex(TestSession);
  PM.ApplyChanges(TestSession);
  EXPECT_EQ(M().RecordCount(), 9);
  EXPECT_NO_THROW(M().ValidateRecordPageIndex(TestSession));
  EXPECT_EQ(Walk(true), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  Table.Add(11);
  // The loaded bytes set TableState to 0 and RecordCount to 7. The index, which counts 10 after
  // key 11, no longer agrees, so validation fails with a message quoting both counts.
  std::uint8_t Buf[8] = {0, 0, 0, 0, 7, 0, 0, 0};
  std::int32_t Offset = 0;
  M().LoadMostUpdated(Buf, sizeof Buf, Offset);
  EXPECT_EQ(Raised([&] { M().ValidateRecordPageIndex(TestSession); }).Message,
            "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=10, "
            "MostUpdated.RecordCount=7 - Native error: 20292");
}

// A record's stored bytes read without its memory form: a field of them
// through the disk-form accessor is the field the record holds; a deleted
// record has none.
TEST_F(DiskRecordManagerTest, StoredBytesOfARecordGiveItsFieldsWithoutItsMemoryForm) {
  // This manager keeps no memory form. ReadStoredRecord returns the stored bytes, the accessor
  // built with false reads field 0 from them, and a deleted record gives nullptr.
  Table.Open(FourPerPage);
  std::vector<TQXLPageItemID> IDs;
  for (std::int32_t Key = 10; Key < 19; ++Key) IDs.push_back(Table.Add(Key));
  EXPECT_FALSE(M().StoresMemoryForm());
  TQXLFieldAccessor Fields(Table.Fields.FieldDefs(), false);
  for (std::size_t i = 0; i < IDs.size(); ++i) {
    const std::uint8_t* Stored = M().ReadStoredRecord(TestSession, IDs[i]);
    ASSERT_NE(Stored, nullptr) << i;
    Fields.Bind(Stored);
    std::int32_t Key = -1;
    ASSERT_TRUE(Fields.GetField(0, &Key));
    EXPECT_EQ(Key, 10 + static_cast<std::int32_t>(i));
  }
  TQXLPageItemID Gone = IDs[4];
  ASSERT_TRUE(M().DeleteRecord(TestSession, Gone));
  EXPECT_EQ(M().ReadStoredRecord(TestSession, IDs[4]), nullptr);
}

}  // namespace
}  // namespace qxl::test
