// The B-tree record index over a memory table: building over existing
// records, stepping both ways with and without a cursor's position cache,
// the record nearest a vanished one, record numbers, range scans whose cut
// keys tie, estimates, unique checks, DISTINCT, and entry changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "engine/core/abstract/QXLRecordBitmap.h"
#include "tests/engine/storage/btree/RecordIndexFixture.h"

using namespace qxl;

namespace qxl::test {
namespace {

class RecordIndexTest : public RecordIndexFixture {
protected:
  // Records with the IDs 1..Count; names repeat in groups of three.
  std::map<std::int32_t, TQXLPageItemID> Fill(std::int32_t Count) {
    std::map<std::int32_t, TQXLPageItemID> IDs;
    for (std::int32_t i = 1; i <= Count; ++i) {
      char Tail[16];
      // Because 37 shares no factor with the counts used here (60, 200, 250, 300, 400), (i * 37) %
      // Count takes each value in 0..Count-1 once; dividing by 3 maps three consecutive values to
      // one tail. For example, with Count = 400, i = 1 gives 37 / 3 = 12, tail "0012". Grp is i %
      // 5.
      std::snprintf(Tail, sizeof Tail, "%04d", (i * 37) % Count / 3);
      IDs[i] = Insert({i, LongName(Tail), i % 5});
    }
    return IDs;
  }
  // Every record in name order, equal names by record identity.
  std::vector<std::int32_t> ByName() {
    // Positions are scanned up to RecordCount + 1000 so that stored records at positions above the
    // record count are still found; StoredRecord skips empty positions.
    std::vector<std::pair<std::string, std::int32_t>> Rows;
    std::vector<TRow> All;
    for (std::int32_t p = 0; p < Records().RecordCount() + 1000; ++p)
      if (Records().StoredRecord(p)) {
        const TRow Row = Stored({p, 0});
        Rows.emplace_back(Row.Name, p);
        All.push_back(Row);
      }
    // Sorting (name, position) pairs orders equal names by position, the tie order the leaves are
    // compared against.
    std::sort(Rows.begin(), Rows.end());
    std::vector<std::int32_t> Ids;
    for (const auto& [Name, Position] : Rows) Ids.push_back(Stored({Position, 0}).Id);
    return Ids;
  }
  // The table under test is a memory table, so its record manager is cast to the memory manager.
  TQXLMemoryRecordManager& Records() { return static_cast<TQXLMemoryRecordManager&>(*Table->RecordManager()); }

  // One step through the index as the index manager asks for it.
  TQXLNavigationInfo Step(std::int32_t IndexID, TQXLGetRecordMode Mode, const TQXLPageItemID& From, bool First,
                          bool Last, std::vector<std::uint8_t>& B, TQXLIndexPositionCache* Cache = nullptr) {
    TQXLNavigationInfo Nav;
    Nav.GetRecordMode = Mode;
    Nav.IndexID = IndexID;
    Nav.RecordID = From;
    Nav.RecordBuffer = B.data();
    Nav.FirstPosition = First;
    Nav.LastPosition = Last;
    // GetRecordBuffer copies the found record into B and sets GetRecordResult, RecordID and the
    // First/Last flags on Nav.
    Index(IndexID).GetRecordBuffer(0, Nav, Cache, Records().TableState());
    return Nav;
  }
  std::vector<std::int32_t> Walk(std::int32_t IndexID, bool Forward, TQXLIndexPositionCache* Cache = nullptr) {
    std::vector<std::uint8_t> B(static_cast<std::size_t>(Cursor.Layout().RecordBufferSize), 0);
    std::vector<std::int32_t> Ids;
    // The first step passes an empty record ID with FirstPosition (forward) or LastPosition
    // (backward) set, so it starts from that end.
    TQXLNavigationInfo Nav = Step(IndexID, Forward ? grmNext : grmPrior, {}, Forward, !Forward, B, Cache);
    while (Nav.GetRecordResult == grrOK) {
      Ids.push_back(RowOf(B.data()).Id);
      const TQXLPageItemID At = Nav.RecordID;
      // Each later step starts from the record the previous step returned, with both end flags
      // cleared.
      Nav = Step(IndexID, Forward ? grmNext : grmPrior, At, false, false, B, Cache);
    }
    EXPECT_EQ(Nav.GetRecordResult, Forward ? grrEOF : grrBOF);
    EXPECT_EQ(Nav.LastPosition, Forward);
    EXPECT_EQ(Nav.FirstPosition, !Forward);
    return Ids;
  }
};

TEST_F(RecordIndexTest, ABuildOverExistingRecordsHoldsEachOnceInKeyOrder) {
  // Created while the table is empty, this index is kept up by the inserts in Fill, while Built is
  // made later over the 400 existing records; both must end with the same leaves.
  const std::int32_t Empty = AddIndex("EmptyName", {"Name"});
  EXPECT_TRUE(Leaves(Empty).empty());
  EXPECT_EQ(Depth(Empty), 0);
  Fill(400);
  const std::int32_t Built = AddIndex("Name", {"Name"});
  EXPECT_GE(Depth(Built), 2);
  CheckTree(Built);
  CheckTree(Empty);
  const std::vector<std::int32_t> Expected = ByName();
  ASSERT_EQ(Expected.size(), 400u);
  EXPECT_EQ(IdsOf(Leaves(Built)), Expected);
  EXPECT_EQ(IdsOf(Leaves(Empty)), Expected);
}

TEST_F(RecordIndexTest, StepsBothWaysWithAndWithoutThePositionCache) {
  const std::int32_t ID = AddIndex("Name", {"Name"});
  Fill(250);
  const std::vector<std::int32_t> Forward = ByName();
  std::vector<std::int32_t> Backward(Forward.rbegin(), Forward.rend());
  EXPECT_EQ(Walk(ID, true), Forward);
  EXPECT_EQ(Walk(ID, false), Backward);
  TQXLIndexPositionCache Cache;
  // One cache serves the forward walk and then the backward walk, so a cache left from the other
  // direction must not mislead the step.
  EXPECT_EQ(Walk(ID, true, &Cache), Forward);
  EXPECT_EQ(Walk(ID, false, &Cache), Backward);
}

TEST_F(RecordIndexTest, ACacheIsTrustedOnlyForItsIndexRecordAndTableState) {
  const std::int32_t ID = AddIndex("Name", {"Name"});
  Fill(60);
  const std::vector<TQXLPageItemID> Order = Leaves(ID);
  std::vector<std::uint8_t> B(static_cast<std::size_t>(Cursor.Layout().RecordBufferSize), 0);
  TQXLIndexPositionCache Cache;
  TQXLNavigationInfo Nav = Step(ID, grmNext, {}, true, false, B, &Cache);
  ASSERT_EQ(Nav.GetRecordResult, grrOK);
  EXPECT_EQ(Cache.IndexID, ID);
  EXPECT_EQ(Cache.RecordID, Order[0]);
  EXPECT_EQ(Cache.TableState, Records().TableState());
  // A cache that names the first record but holds the path of the tenth: a
  // valid cache is followed without a search, a stale one is not.
  TQXLKeyPath Tenth;
  // GetIndexPosition fills Tenth with the path to the tenth record, found from its stored buffer.
  ASSERT_TRUE(Index(ID).GetIndexPosition(0, Order[9], Buffer(Stored(Order[9])).data(), Tenth));
  struct Case {
    std::int32_t IndexID, TableState;
    TQXLPageItemID Record;
    TQXLPageItemID Expected;
  };
  const std::int32_t State = Records().TableState();
  // Only the first case, where index, table state and record all match, follows the planted path
  // to the record after the tenth; each case with one field changed must search from Order[0] and
  // return Order[1].
  for (const Case& c : {Case{ID, State, Order[0], Order[10]}, Case{ID, State + 1, Order[0], Order[1]},
                        Case{ID + 100, State, Order[0], Order[1]}, Case{ID, State, Order[5], Order[1]}}) {
    auto Path = std::make_unique<TQXLKeyPath>();
    Path->Assign(Tenth);
    Cache.Position = std::move(Path);
    Cache.IndexID = c.IndexID;
    Cache.TableState = c.TableState;
    Cache.RecordID = c.Record;
    // B is reset to the first record's contents each time, since the search from Order[0] goes by
    // the key in the buffer.
    B = Buffer(Stored(Order[0]));
    Nav = Step(ID, grmNext, Order[0], false, false, B, &Cache);
    ASSERT_EQ(Nav.GetRecordResult, grrOK);
    EXPECT_EQ(Nav.RecordID, c.Expected);
  }
  // Past the end: EOF, and the cache still names the last record read.
  B = Buffer(Stored(Order.back()));
  Cache.Position.reset();
  Nav = Step(ID, grmNext, Order.back(), false, false, B, &Cache);
  EXPECT_EQ(Nav.GetRecordResult, grrEOF);
  EXPECT_TRUE(Nav.LastPosition);
  EXPECT_EQ(Cache.Position, nullptr);
  // A grmCurrent step without a cache must fail with an engine error.
  EXPECT_EQ(NativeCodeOf([&] { Step(ID, grmCurrent, Order[0], false, false, B); }), 20053);
}

TEST_F(RecordIndexTest, TheClosestRecordSkipsKeysEqualToTheVanishedOne) {
  const std::int32_t ID = AddIndex("Name", {"Name"});
  const TQXLPageItemID A = Insert({1, LongName("a"), 1});
  Insert({2, LongName("b"), 1});
  const TQXLPageItemID B2 = Insert({3, LongName("b"), 1});
  Insert({4, LongName("b"), 1});
  const TQXLPageItemID C = Insert({5, LongName("c"), 1});
  // The deleted record's contents are kept, so the closest search can go by its key after the
  // entry is gone.
  std::vector<std::uint8_t> Vanished = Buffer(Stored(B2));
  Delete(B2);
  // Forward the remaining "b" entries (ids 2 and 4) tie with the vanished key and are skipped,
  // giving id 5; backward gives id 1. The found record overwrites B and the mode is left as
  // passed.
  for (const auto& [Mode, Expected, Result] :
       {std::tuple{grmNext, 5, grrOK}, std::tuple{grmPrior, 1, grrOK}}) {
    std::vector<std::uint8_t> B = Vanished;
    TQXLNavigationInfo Nav;
    Nav.GetRecordMode = Mode;
    Nav.RecordID = B2;
    Nav.RecordBuffer = B.data();
    Index(ID).GetClosestRecordBuffer(0, Nav, nullptr, 0);
    EXPECT_EQ(Nav.GetRecordResult, Result);
    EXPECT_EQ(RowOf(B.data()).Id, Expected);
    EXPECT_EQ(Nav.GetRecordMode, Mode);
  }
  // Nothing beyond: EOF forward, BOF backward.
  std::vector<std::uint8_t> Last = Buffer(Stored(C));
  Delete(C);
  TQXLNavigationInfo Nav;
  Nav.GetRecordMode = grmNext;
  Nav.RecordBuffer = Last.data();
  Index(ID).GetClosestRecordBuffer(0, Nav, nullptr, 0);
  EXPECT_EQ(Nav.GetRecordResult, grrEOF);
  EXPECT_TRUE(Nav.LastPosition);
  std::vector<std::uint8_t> First = Buffer(Stored(A));
  Delete(A);
  // Nav is cleared so flags from the forward search don't carry into the backward one.
  Nav = {};
  Nav.GetRecordMode = grmPrior;
  Nav.RecordBuffer = First.data();
  Index(ID).GetClosestRecordBuffer(0, Nav, nullptr, 0);
  EXPECT_EQ(Nav.GetRecordResult, grrBOF);
  EXPECT_TRUE(Nav.FirstPosition);
}

TEST_F(RecordIndexTest, RecordNumbersCountEntriesAcrossLeaves) {
  const std::int32_t ID = AddIndex("Name", {"Name"});
  TQXLBTreeRecordIndex& I = Index(ID);
  // An empty index has no record 1.
  EXPECT_EQ(NativeCodeOf([&] { I.GetRecordIDByRecNo(0, 1); }), 20074);
  Fill(300);
  ASSERT_GE(Depth(ID), 2);
  const std::vector<TQXLPageItemID> Order = Leaves(ID);
  for (std::size_t n = 0; n < Order.size(); n += 7) {
    // Record numbers are 1-based positions in leaf order; every seventh is checked in both
    // directions across leaf boundaries.
    EXPECT_EQ(I.GetRecNoByRecordID(0, Order[n], Buffer(Stored(Order[n])).data()), std::int64_t(n) + 1);
    EXPECT_EQ(I.GetRecordIDByRecNo(0, std::int64_t(n) + 1), Order[n]);
  }
  EXPECT_EQ(I.GetRecordIDByRecNo(0, 300), Order.back());
  EXPECT_EQ(NativeCodeOf([&] { I.GetRecordIDByRecNo(0, 301); }), 20075);
  // A record the index does not hold has no number.
  EXPECT_EQ(I.GetRecNoByRecordID(0, {9999, 0}, Buffer({1, "nobody", 1}).data()), -1);
}

// A condition on the first KeyFields columns with the values of Row.
struct TCondition {
  // scNone means no bound: Make returns no condition and Meets accepts every value.
  TQXLSearchCondition Condition = scNone;
  std::string Name;
};

class RecordIndexRangeTest : public RecordIndexTest {
protected:
  // The conditions keep raw pointers into these buffers, so they are kept for the fixture's life;
  // a push_back that moves the inner vectors keeps their data pointers.
  std::vector<std::vector<std::uint8_t>> Keys;
  std::unique_ptr<TQXLScanSearchCondition> Make(const TCondition& c) {
    if (c.Condition == scNone) return nullptr;
    // Only Name is set in the key buffer; KeyFieldCount 1 compares just the first key field.
    Keys.push_back(Buffer({0, c.Name, 0}));
    auto Result = std::make_unique<TQXLScanSearchCondition>(true);
    Result->Condition = c.Condition;
    Result->KeyRecordBuffer = Keys.back().data();
    Result->KeyFieldCount = 1;
    return Result;
  }
  std::vector<std::int32_t> Scan(std::int32_t ID, bool Forward, const TCondition& Start, const TCondition& End) {
    auto S = Make(Start), E = Make(End);
    TQXLBTreeRecordIndex& I = Index(ID);
    void* Info = I.CreateSearchInfo();
    std::vector<std::int32_t> Ids;
    TQXLPageItemID RecordID{};
    std::vector<std::uint8_t> B(static_cast<std::size_t>(Cursor.Layout().RecordBufferSize), 0);
    // Restart is true only on the first call; later calls continue from RecordID through Info
    // until FindRecord returns false.
    for (bool Restart = true; I.FindRecord(0, Restart, Forward, S.get(), E.get(), B.data(), RecordID, Info);
         Restart = false)
      Ids.push_back(Stored(RecordID).Id);
    I.FreeSearchInfo(Info);
    return Ids;
  }
  static bool Meets(const std::string& Value, const TCondition& c) {
    switch (c.Condition) {
      // The model compares whole names, so it checks the index against full values, not its cut
      // keys.
      case scEqual: return Value == c.Name;
      case scLower: return Value < c.Name;
      case scLowerEqual: return Value <= c.Name;
      case scGreater: return Value > c.Name;
      case scGreaterEqual: return Value >= c.Name;
      default: return true;
    }
  }
};

TEST_F(RecordIndexRangeTest, RangesOverCutKeysReturnExactlyTheMatchingRecordsInOrder) {
  const std::int32_t ID = AddIndex("Name", {"Name"});
  // Every name shares 40 characters, far beyond the 12 the index keeps.
  std::vector<std::string> Tails = {"a", "b", "b", "bb", "c", "c", "c", "d", "e", "ea", "f"};
  // 200 names "m0".."m49", four each, make the tree deep and give long runs of ties.
  for (std::int32_t i = 0; i < 200; ++i) Tails.push_back("m" + std::to_string(i % 50));
  std::int32_t Id = 0;
  std::vector<std::pair<std::string, std::int32_t>> Model;
  for (const std::string& Tail : Tails) {
    const TQXLPageItemID RecordID = Insert({++Id, LongName(Tail), 0});
    // In the memory table a record's PageNo is its position, which Stored({Position, 0}) reads
    // back.
    Model.emplace_back(LongName(Tail), std::int32_t{RecordID.PageNo});
  }
  ASSERT_GE(Depth(ID), 2);
  std::sort(Model.begin(), Model.end());
  const struct {
    TCondition Start, End;
  } Cases[] = {
      {{scEqual, LongName("c")}, {}},
      {{scEqual, LongName("bz")}, {}},
      {{scLower, LongName("c")}, {}},
      {{scLowerEqual, LongName("c")}, {}},
      {{scGreater, LongName("c")}, {}},
      {{scGreaterEqual, LongName("c")}, {}},
      {{scGreaterEqual, LongName("b")}, {scLowerEqual, LongName("d")}},
      {{scGreater, LongName("b")}, {scLower, LongName("e")}},
      {{scGreaterEqual, LongName("m2")}, {scLower, LongName("m3")}},
      {{scGreater, LongName("zz")}, {}},
      {{scLower, LongName("a")}, {}},
      {{scGreaterEqual, LongName("e")}, {scLowerEqual, LongName("b")}},
      {{}, {}},
  };
  for (const auto& c : Cases) {
    std::vector<std::int32_t> Expected;
    for (const auto& [Name, Position] : Model)
      if (Meets(Name, c.Start) && Meets(Name, c.End)) Expected.push_back(Stored({Position, 0}).Id);
    EXPECT_EQ(Scan(ID, true, c.Start, c.End), Expected) << c.Start.Name << " " << int(c.Start.Condition);
    // Backwards the lower bound becomes the end of the scan.
    std::reverse(Expected.begin(), Expected.end());
    // With an end bound the two bounds swap for a backward scan; with only a start condition it
    // stays the start.
    const bool Bounded = c.End.Condition != scNone;
    EXPECT_EQ(Scan(ID, false, Bounded ? c.End : c.Start, Bounded ? c.Start : c.End), Expected)
        << c.Start.Name << " " << int(c.Start.Condition);
  }
}

TEST_F(RecordIndexRangeTest, AScanContinuesFromTheCurrentRecordOrFromTheRangesStart) {
  const std::int32_t ID = AddIndex("Grp", {"Grp"});
  std::map<std::int32_t, TQXLPageItemID> IDs;
  // Grp values are 1..9, one record each, and every name is "n".
  for (std::int32_t i = 1; i <= 9; ++i) IDs[i] = Insert({i, "n", i});
  TQXLBTreeRecordIndex& I = Index(ID);
  std::vector<std::uint8_t> Key = Buffer({0, "", 4});
  TQXLScanSearchCondition Start(true);
  Start.Condition = scGreaterEqual;
  Start.KeyRecordBuffer = Key.data();
  Start.KeyFieldCount = 1;
  // From record 2, below the range, the scan moves to the range's start, 4; from record 6, inside
  // it, to the next record, 7.
  for (const auto& [From, Expected] : {std::pair{2, 4}, std::pair{6, 7}}) {
    void* Info = I.CreateSearchInfo();
    std::vector<std::uint8_t> B = Buffer(Stored(IDs[From]));
    TQXLPageItemID RecordID = IDs[From];
    ASSERT_TRUE(I.FindRecord(0, false, true, &Start, nullptr, B.data(), RecordID, Info));
    EXPECT_EQ(Stored(RecordID).Id, Expected);
    // A restart with a search info that has already been used must fail.
    EXPECT_EQ(NativeCodeOf([&] { I.FindRecord(0, true, true, &Start, nullptr, B.data(), RecordID, Info); }), 20078);
    I.FreeSearchInfo(Info);
  }
  EXPECT_EQ(NativeCodeOf([&] {
              TQXLPageItemID RecordID{};
              // A restart with no search info fails with its own engine error.
              I.FindRecord(0, true, true, nullptr, nullptr, nullptr, RecordID, nullptr);
            }),
            20077);
}

TEST_F(RecordIndexRangeTest, EstimatesFollowTheRangeAndStayWithinTheTable) {
  const std::int32_t ID = AddIndex("Name", {"Name"}, false, 40);
  for (std::int32_t i = 0; i < 1000; ++i) {
    char Name[16];
    // Names k0000..k0999 are unique and sort in numeric order.
    std::snprintf(Name, sizeof Name, "k%04d", i);
    Insert({i, Name, 0});
  }
  ASSERT_GE(Depth(ID), 2);
  const std::int64_t Count = Records().RecordCount();
  TQXLBTreeRecordIndex& I = Index(ID);
  const struct {
    TCondition Low, High;
    std::int64_t Actual;
  } Cases[] = {
      {{scGreaterEqual, "k0000"}, {scLower, "k0500"}, 500},
      {{scGreater, "k0250"}, {scLowerEqual, "k0750"}, 500},
      {{scGreaterEqual, "k0900"}, {scGreaterEqual, "k0900"}, 100},
      {{scLower, "k0100"}, {scLower, "k0100"}, 100},
      {{scGreater, "z"}, {scLower, "zz"}, 0},
      {{scGreaterEqual, "k0700"}, {scLowerEqual, "k0300"}, 0},
      {{scGreaterEqual, ""}, {scLowerEqual, "z"}, 1000},
  };
  for (const auto& c : Cases) {
    auto Low = Make(c.Low), High = Make(c.High);
    // Each estimate is asked with the bounds in both orders and must land within 60 of the true
    // count; empty ranges must estimate exactly 0.
    for (const bool Swap : {false, true}) {
      const std::int64_t Estimate = Swap ? I.GetApproxRangeRecordCount(0, Count, High.get(), Low.get())
                                         : I.GetApproxRangeRecordCount(0, Count, Low.get(), High.get());
      EXPECT_GE(Estimate, 0);
      EXPECT_LE(Estimate, Count);
      EXPECT_NEAR(double(Estimate), double(c.Actual), 60.0) << c.Low.Name << ".." << c.High.Name;
      if (c.Actual == 0) {
        EXPECT_EQ(Estimate, 0);
      }
    }
  }
}

TEST_F(RecordIndexTest, UniqueChecksSettleCutKeysByWholeValuesAndCountNullAsAValue) {
  const std::int32_t ByGrp = AddIndex("Grp", {"Grp"}, true);
  const std::int32_t ByName = AddIndex("Name", {"Name"}, true);
  const std::int32_t Plain = AddIndex("PlainName", {"Name"});
  // One has Grp 1 and name x; Null has no group and name y.
  const TQXLPageItemID One = Insert({1, LongName("x"), 1});
  const TQXLPageItemID Null = Insert({2, LongName("y"), std::nullopt});
  const struct {
    std::int32_t Index;
    TRow Row;
    bool Can;
  } Cases[] = {
      {ByGrp, {9, "q", 1}, false},
      {ByGrp, {9, "q", 2}, true},
      {ByGrp, {9, "q", std::nullopt}, false},
      {ByName, {9, LongName("x"), 5}, false},
      {ByName, {9, LongName("z"), 5}, true},
      {ByName, {9, LongName("xx"), 5}, true},
      {ByName, {9, LongName(""), 5}, true},
      {Plain, {9, LongName("x"), 5}, true},
  };
  for (const auto& c : Cases)
    EXPECT_EQ(Index(c.Index).CanInsertRecord(0, Buffer(c.Row).data()), c.Can) << c.Row.Name << " " << c.Index;
  // A change that keeps the key never conflicts with the record itself; one
  // onto another record's key does.
  TQXLBTreeRecordIndex& G = Index(ByGrp);
  // One keeps group 1, so the change only meets its own entry and is allowed.
  EXPECT_TRUE(G.CanUpdateRecord(0, Buffer(Stored(One)).data(), Buffer({1, "other", 1}).data()));
  // One moving to no group would collide with Null.
  EXPECT_FALSE(G.CanUpdateRecord(0, Buffer(Stored(One)).data(), Buffer({1, "other", std::nullopt}).data()));
  // Null moving to group 1 would collide with One.
  EXPECT_FALSE(G.CanUpdateRecord(0, Buffer(Stored(Null)).data(), Buffer({2, "y", 1}).data()));
  EXPECT_TRUE(G.CanUpdateRecord(0, Buffer(Stored(Null)).data(), Buffer({2, "y", 3}).data()));
}

TEST_F(RecordIndexTest, DistinctKeepsTheFirstShownRecordOfEachKeyInIndexOrder) {
  const std::int32_t ID = AddIndex("GrpName", {"Grp", "Name"});
  // Groups 0..3 with several names each, and two records without a group.
  std::int32_t Id = 0;
  // Groups are n % 4 and names n % 7, so each group has several names and some (group, name) pairs
  // repeat.
  for (std::int32_t n = 0; n < 40; ++n) Insert({++Id, LongName(std::to_string(n % 7)), n % 4});
  Insert({++Id, "a", std::nullopt});
  Insert({++Id, "b", std::nullopt});
  TQXLBTreeRecordIndex& I = Index(ID);
  const std::vector<TQXLPageItemID> Order = Leaves(ID);
  struct Case {
    std::int32_t Fields;
    std::set<std::int32_t> Hidden;  // by position in index order, before the walk
  };
  for (const Case& c : {Case{1, {}}, Case{2, {}}, Case{1, {0, 1, 5}}}) {
    TQXLRecordBitmap Bitmap(Table);
    Bitmap.SetIndexBased(true);
    TQXLKeyPath Path;
    std::vector<TQXLKeyPath> Paths;
    std::size_t n = 0;
    // Path is reused by GotoNext, so each position is copied into Paths; Paths[k] then matches
    // Order[k], both being in index order.
    for (bool More = I.GotoFirst(0, Path); More; More = I.GotoNext(0, Path), ++n) {
      // Hidden positions are left out of the bitmap, so DISTINCT must keep the first shown record
      // of a run, not the first stored.
      if (!c.Hidden.count(static_cast<std::int32_t>(n))) Bitmap.ShowRecord(ID, Path);
      Paths.emplace_back().Assign(Path);
    }
    I.ApplyDistinctToRecordBitmap(0, Bitmap, c.Fields);
    // The model: the first shown record of each run of equal leading values.
    std::vector<std::int32_t> Expected, Shown;
    std::optional<std::pair<std::optional<std::int32_t>, std::string>> Kept;
    for (std::size_t k = 0; k < Order.size(); ++k) {
      if (c.Hidden.count(static_cast<std::int32_t>(k))) continue;
      const TRow Row = Stored(Order[k]);
      // With one field the name is blanked, so runs are by Grp alone; the two records without a
      // group form one run.
      const std::pair<std::optional<std::int32_t>, std::string> Key{Row.Grp, c.Fields == 2 ? Row.Name : ""};
      if (Kept && *Kept == Key) continue;
      Kept = Key;
      Expected.push_back(Row.Id);
    }
    for (std::size_t k = 0; k < Paths.size(); ++k)
      if (Bitmap.IsRecordVisible(ID, Paths[k])) Shown.push_back(Stored(Order[k]).Id);
    EXPECT_EQ(Shown, Expected) << c.Fields;
    // ApplyDistinctToRecordBitmap with one field leaves the key's compare count at 2 afterward.
    EXPECT_EQ(Index(ID).KeyRef()->CompareFieldCount, 2);
  }
}

TEST_F(RecordIndexTest, AnUpdateThatKeepsTheKeyLeavesTheIndexAlone) {
  const std::int32_t ID = AddIndex("Grp", {"Grp"});
  const TQXLPageItemID R = Insert({1, "a", 1});
  TQXLBTreeRecordIndex& I = Index(ID);
  // Another name, same group: not even a record the index lacks is looked for.
  std::vector<std::uint8_t> Old = Buffer({1, "a", 7}), New = Buffer({1, "b", 7});
  std::memcpy(Cursor.PrepareEditRecord(), Old.data(), Old.size());
  std::memcpy(Cursor.CurrentRecord(), New.data(), New.size());
  // Record 777 has no entry in the index; the updates below succeed only if no lookup is made.
  Cursor.SetCurrentRecordID({777, 0});
  EXPECT_NO_THROW(I.UpdateRecord(&Cursor, Cursor.CurrentRecord(), true));
  EXPECT_NO_THROW(I.UpdateRecord(&Cursor, Cursor.CurrentRecord(), false));
  // A changed key whose old entry is missing is an error.
  New = Buffer({1, "b", 8});
  std::memcpy(Cursor.CurrentRecord(), New.data(), New.size());
  // With the group changed to 8, the old entry (group 7, record 777) must be found and is missing.
  EXPECT_EQ(NativeCodeOf([&] { I.UpdateRecord(&Cursor, Cursor.CurrentRecord(), true); }), 20250);
  EXPECT_EQ(NativeCodeOf([&] { I.DeleteRecord(&Cursor, Cursor.CurrentRecord()); }), 20027);
  Cursor.ReleaseEditRecord();
  EXPECT_EQ(Leaves(ID), std::vector<TQXLPageItemID>{R});
}

TEST_F(RecordIndexTest, EmptyLeavesAUsableTreeAndARebuildRefillsIt) {
  const std::int32_t ID = AddIndex("Name", {"Name"});
  Fill(200);
  ASSERT_GE(Depth(ID), 2);
  TQXLBTreeRecordIndex& I = Index(ID);
  // Emptying drops every entry and returns the tree to depth 0; the insert after it must still be
  // indexed.
  I.EmptyIndex(0);
  EXPECT_TRUE(Leaves(ID).empty());
  EXPECT_EQ(Depth(ID), 0);
  const TQXLPageItemID Later = Insert({1000, "later", 1});
  EXPECT_EQ(Leaves(ID), std::vector<TQXLPageItemID>{Later});
  // The rebuild reads every stored record, so the tree holds all 201, including the one inserted
  // after emptying.
  I.RebuildTemporaryIndex(&Cursor);
  CheckTree(ID);
  EXPECT_EQ(IdsOf(Leaves(ID)), ByName());
  EXPECT_EQ(Leaves(ID).size(), 201u);
  // Opened again from the table's definition, the index finds its new root.
  Table->IndexManager()->CloseIndex(ID);
  CheckTree(ID);
  EXPECT_EQ(IdsOf(Leaves(ID)), ByName());
}

// Random inserts, updates and deletes through the table against a model of
// the index: after every step the leaves hold exactly the model's records
// in key order, and the tree passes its integrity check.
TEST_F(RecordIndexTest, RandomChangesKeepTheIndexInStepWithAMultimap) {
  // Wide keys for a deep tree; most names tie on the 150 characters kept.
  const std::int32_t ID = AddIndex("Name", {"Name"}, false, 150);
  // The prefix of 155 'p' characters runs past the 150 kept, so names with it tie in the index and
  // only whole values order them.
  const std::string Prefix(155, 'p');
  std::mt19937 Random(20261211);
  std::multimap<std::string, std::int32_t> Model;  // name -> record position
  std::map<std::int32_t, std::string> Names;
  auto RandomName = [&] {
    // Three kinds of name, each with a tail 0..59: prefix + tail, "q" + tail, and prefix + "r" +
    // tail.
    const int Kind = Random() % 3;
    const std::string Tail = std::to_string(Random() % 60);
    return Kind == 0 ? Prefix + Tail : Kind == 1 ? std::string("q") + Tail : Prefix + "r" + Tail;
  };
  auto Erase = [&](std::int32_t Position) {
    // Removes only this position's entry among the equal names, since other records may share the
    // name.
    auto [From, To] = Model.equal_range(Names[Position]);
    for (auto It = From; It != To; ++It)
      if (It->second == Position) return void(Model.erase(It));
  };
  std::int32_t Id = 0;
  for (int StepNo = 0; StepNo < 1200; ++StepNo) {
    // Values 0..4 insert, 5..7 update and 8..9 delete; an empty table always inserts.
    const int Action = Names.empty() ? 0 : int(Random() % 10);
    if (Action < 5) {
      const std::string Name = RandomName();
      const TQXLPageItemID R = Insert({++Id, Name, 0});
      Model.emplace(Name, std::int32_t{R.PageNo});
      Names[std::int32_t{R.PageNo}] = Name;
    } else {
      auto It = Names.begin();
      std::advance(It, Random() % Names.size());
      const std::int32_t Position = It->first;
      Erase(Position);
      if (Action < 8) {
        const std::string Name = RandomName();
        Update({Position, 0}, {Stored({Position, 0}).Id, Name, 0});
        Model.emplace(Name, Position);
        Names[Position] = Name;
      } else {
        Delete({Position, 0});
        Names.erase(Position);
      }
    }
    std::vector<std::pair<std::string, std::int32_t>> Expected(Model.begin(), Model.end());
    // Sorting (name, position) gives the order the leaves must show: by name, ties by position.
    std::sort(Expected.begin(), Expected.end());
    std::vector<std::int32_t> Positions;
    for (const TQXLPageItemID& R : Leaves(ID)) Positions.push_back(std::int32_t{R.PageNo});
    std::vector<std::int32_t> ExpectedPositions;
    for (const auto& [Name, Position] : Expected) ExpectedPositions.push_back(Position);
    ASSERT_EQ(Positions, ExpectedPositions) << "step " << StepNo;
    // The full integrity check runs every 25 steps and once at the end; the leaf order is compared
    // after every step.
    if (StepNo % 25 == 0) CheckTree(ID);
  }
  CheckTree(ID);
  EXPECT_GE(Depth(ID), 2);
}

}  // namespace
}  // namespace qxl::test
