// Searching B-trees without changing them: the binary search within a page,
// first and last entries by condition in a leaf and across nodes (cut text
// keys sharing prefixes among them), entries by reference, freeing a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/storage/btree/QXLBTreeLeafController.h"
#include "engine/storage/btree/QXLPageKeyRef.h"
#include "engine/storage/btree/QXLRecordKeyRef.h"
#include "tests/engine/storage/btree/BTreeTestUtil.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace qxl::test {
namespace {

// Every condition once, so loops over it reach each branch of a search by condition.
const TQXLSearchCondition AllConditions[] = {scNone, scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual};

// The position a condition finds in a sorted list, or -1.
int Expected(const std::vector<std::int32_t>& Keys, TQXLSearchCondition Op, std::int32_t Key, bool First) {
  // Whether a key meets the condition against Key; the return after the switch only runs for a
  // value outside the six listed.
  auto Meets = [&](std::int32_t k) {
    switch (Op) {
      case scNone: return true;
      case scEqual: return k == Key;
      case scLower: return k < Key;
      case scGreater: return k > Key;
      case scLowerEqual: return k <= Key;
      case scGreaterEqual: return k >= Key;
    }
    return false;
  };
  const int n = static_cast<int>(Keys.size());
  // First scans from the front and otherwise from the back, so the first match is the lowest or
  // highest position: for {10,20,20,20,30}, scEqual 20 and First false, j runs 4 (30, no) then 3
  // (20, yes) and returns 3.
  for (int i = 0; i < n; ++i) {
    const int j = First ? i : n - 1 - i;
    if (Meets(Keys[static_cast<std::size_t>(j)])) return j;
  }
  return -1;
}

// A tree of 4-byte integer keys with 2-byte references; each Add gives the next reference, so the
// n-th key added holds reference n.
struct TPageKeyTree : ::testing::Test {
  TQXLMemoryPageManager PM;
  TQXLPageKeyRef KeyRef;
  TTestTree Tree{PM, KeyRef};
  std::uint16_t NextRef = 1;

  void Add(std::int32_t Key) {
    const std::uint16_t Ref = NextRef++;
    Tree.Insert(&Key, &Ref);
  }
  // The key at the position a condition finds, or -1 when it finds none.
  int Find(TQXLSearchCondition Op, std::int32_t Key, bool First) {
    TQXLKeyPath Path;
    // On success Path holds the route down to the entry found; the key value is returned rather
    // than a position, and -1 never collides because every key added in these tests is
    // non-negative.
    if (!Tree.Root().FindByCondition(0, First, reinterpret_cast<const std::uint8_t*>(&Key), Op, Path)) return -1;
    std::int32_t Found;
    // The first four bytes of the entry's key are the int32 added.
    std::memcpy(&Found, Tree.EntryAt(Path).first.data(), 4);
    return Found;
  }
};

// An empty root has no first or last position, no condition matches anything and no entry can be
// found by key and reference.
TEST_F(TPageKeyTree, AnEmptyTreeFindsNothing) {
  TQXLKeyPath Path;
  EXPECT_FALSE(Tree.Root().GetFirstPosition(0, Path));
  EXPECT_FALSE(Tree.Root().GetLastPosition(0, Path));
  const std::int32_t Key = 5;
  const std::uint16_t Ref = 1;
  for (TQXLSearchCondition Op : AllConditions)
    for (bool First : {true, false}) EXPECT_EQ(Find(Op, Key, First), -1);
  EXPECT_FALSE(Tree.Root().FindEntry(0, reinterpret_cast<const std::uint8_t*>(&Key),
                                     reinterpret_cast<const std::uint8_t*>(&Ref), Path));
}

// Found gives the first or last duplicate; not found gives where the key would go, e.g. 5 lands at
// 0, 25 at 4 before the 30, and 35 at 5, one past the end.
TEST_F(TPageKeyTree, SearchPositionInOneLeaf) {
  for (std::int32_t k : {10, 20, 20, 20, 30}) Add(k);
  TQXLBTreePage Root = Tree.Root();
  TQXLBTreeLeafController Leaf(Root);
  struct Case {
    std::int32_t Key;
    TQXLSearchMode Mode;
    int Result, Position;
  } Cases[] = {
      {20, smFirstEqual, QXLSearchFound, 1}, {20, smLastEqual, QXLSearchFound, 3}, {10, smLastEqual, QXLSearchFound, 0},
      {30, smFirstEqual, QXLSearchFound, 4}, {5, smAnyEqual, QXLSearchNotFound, 0}, {25, smFirstEqual, QXLSearchNotFound, 4},
      {35, smLastEqual, QXLSearchNotFound, 5},
  };
  for (const Case& c : Cases) {
    std::int32_t p;
    EXPECT_EQ(Leaf.SearchPosition(true, 0, reinterpret_cast<const std::uint8_t*>(&c.Key), nullptr, 0, c.Mode, p),
              c.Result);
    EXPECT_EQ(p, c.Position) << c.Key << " mode " << int(c.Mode);
  }
  // With a reference the search lands on that very entry.
  const std::int32_t Key = 20;
  // References follow the insert order 10, 20, 20, 20, 30, so reference 4 belongs to the third 20,
  // which sits at position 3.
  const std::uint16_t Ref = 4;
  std::int32_t p;
  EXPECT_EQ(Leaf.SearchPosition(true, 0, reinterpret_cast<const std::uint8_t*>(&Key),
                                reinterpret_cast<const std::uint8_t*>(&Ref), 0, smAnyEqual, p),
            QXLSearchFound);
  EXPECT_EQ(p, 3);
}

// With one leaf the root is that leaf, so item 0 of the path is the leaf and its EntryNo is the
// position; e.g. scLower 20 finds only the 10, first and last both 0.
TEST_F(TPageKeyTree, FindByConditionInOneLeaf) {
  for (std::int32_t k : {10, 20, 20, 20, 30}) Add(k);
  struct Case {
    TQXLSearchCondition Op;
    std::int32_t Key;
    int First, Last;  // positions, -1 for none
  } Cases[] = {
      {scNone, 0, 0, 4},         {scEqual, 20, 1, 3},        {scLower, 20, 0, 0},     {scGreater, 20, 4, 4},
      {scLowerEqual, 20, 0, 3},  {scGreaterEqual, 20, 1, 4}, {scGreater, 30, -1, -1}, {scLower, 10, -1, -1},
      {scEqual, 25, -1, -1},     {scLowerEqual, 5, -1, -1},  {scGreaterEqual, 31, -1, -1},
  };
  for (const Case& c : Cases)
    for (bool First : {true, false}) {
      TQXLKeyPath Path;
      const bool Found = Tree.Root().FindByCondition(0, First, reinterpret_cast<const std::uint8_t*>(&c.Key), c.Op, Path);
      const int Want = First ? c.First : c.Last;
      EXPECT_EQ(Found, Want >= 0) << int(c.Op) << " " << c.Key << " first " << First;
      // The position is compared only when both sides say something was found, so a wrong found
      // flag is not reported twice.
      if (Found && Want >= 0) {
        EXPECT_EQ(Path.Item(0).EntryNo, Want);
      }
    }
}

// Duplicates span many leaves and nodes: every condition, first and last,
// agrees with a scan of the sorted keys.
TEST_F(TPageKeyTree, FindByConditionAcrossNodesAgreesWithAScan) {
  std::vector<std::int32_t> Keys;
  // 7919 shares no factor with 1000, so each run of 1000 values of i hits every residue once;
  // dividing by 4 and doubling gives the 250 even keys 0 to 498, 16 copies each over 4000 inserts,
  // in scrambled order.
  for (std::int32_t i = 0; i < 4000; ++i) Keys.push_back((i * 7919) % 1000 / 4 * 2);  // even keys, 4 copies each
  for (std::int32_t k : Keys) Add(k);
  // Sorted, so Expected's scan sees the order the tree keeps.
  std::sort(Keys.begin(), Keys.end());
  ASSERT_GE(Tree.Depth(), 2);
  Tree.Check();
  // Steps of 3 from -1 reach a key below all, odd keys between entries, even keys that exist, and
  // 500, above the largest key 498.
  for (std::int32_t Key = -1; Key <= 501; Key += 3)
    for (TQXLSearchCondition Op : AllConditions)
      for (bool First : {true, false}) {
        const int Want = Expected(Keys, Op, Key, First);
        // Key values are compared instead of positions, since among duplicates many positions hold
        // the same key.
        EXPECT_EQ(Find(Op, Key, First), Want < 0 ? -1 : Keys[static_cast<std::size_t>(Want)])
            << int(Op) << " " << Key << " first " << First;
      }
}

TEST_F(TPageKeyTree, FindEntryByKeyAndByReferenceAlone) {
  // Key i % 50 gets reference i + 1, so reference r holds key (r - 1) % 50: 777 holds 26 and 3000
  // holds 49.
  for (std::int32_t i = 0; i < 3000; ++i) Add(i % 50);
  for (std::uint16_t Ref : {1, 777, 3000}) {
    const std::int32_t Key = (Ref - 1) % 50;
    TQXLKeyPath ByKey, ByRef;
    ASSERT_TRUE(Tree.Root().FindEntry(0, reinterpret_cast<const std::uint8_t*>(&Key),
                                      reinterpret_cast<const std::uint8_t*>(&Ref), ByKey));
    // A null key searches by reference alone and must reach the same path as the search by key and
    // reference.
    ASSERT_TRUE(Tree.Root().FindEntry(0, nullptr, reinterpret_cast<const std::uint8_t*>(&Ref), ByRef));
    EXPECT_EQ(ByKey.Compare(ByRef), 0);
    // The path holds one item per level of the tree.
    EXPECT_EQ(ByKey.Count(), Tree.Depth());
    EXPECT_EQ(Tree.EntryAt(ByKey).second, BytesOf(Ref));
  }
  const std::int32_t Key = 3;
  // 9999 was never handed out, and reference 5 exists but holds key (5 - 1) % 50 = 4, so pairing
  // either with key 3 finds nothing.
  const std::uint16_t Missing = 9999, Other = 5;  // 5 holds key 4
  TQXLKeyPath Path;
  EXPECT_FALSE(Tree.Root().FindEntry(0, reinterpret_cast<const std::uint8_t*>(&Key),
                                     reinterpret_cast<const std::uint8_t*>(&Missing), Path));
  EXPECT_FALSE(Tree.Root().FindEntry(0, reinterpret_cast<const std::uint8_t*>(&Key),
                                     reinterpret_cast<const std::uint8_t*>(&Other), Path));
}

TEST_F(TPageKeyTree, FreeAllPagesKeepsTheRootOrNothing) {
  for (std::int32_t i = 0; i < 3000; ++i) Add(i);
  // Changes are applied before the page count is read, so the count reflects the pages the inserts
  // made.
  PM.ApplyChanges(0);
  ASSERT_GT(PM.GetPageCount(), 3);
  // With true the root page survives the freeing and is the one page left; with false below, not
  // even the root remains.
  Tree.Root().FreeAllPages(0, true);
  PM.ApplyChanges(0);
  EXPECT_EQ(PM.GetPageCount(), 1);
  EXPECT_TRUE(PM.IsPageInUse(Tree.RootNo));
  {
    // The kept root is set up again as a root and marked dirty before the second round of inserts
    // is made on it.
    TQXLBTreePage Root = Tree.Root();
    Root.InitAsRoot();
    Root.MarkDirty();
  }
  for (std::int32_t i = 0; i < 3000; ++i) Add(i);
  Tree.Root().FreeAllPages(0, false);
  PM.ApplyChanges(0);
  EXPECT_EQ(PM.GetPageCount(), 0);
}

// Text keys cut to 20 bytes that all share that prefix: node separators tie
// with every search value, yet strict conditions must find the entries just
// below and above it, which lie in children beyond the boundary.
struct TCutTextTree : ::testing::Test {
  // Records are DataSize + 1 bytes with the text from byte 1, as RecordOf lays them out; each
  // 25-byte value fits.
  static constexpr std::int32_t DataSize = 41;
  TQXLMemoryPageManager PM;
  TFakeRecordSource Source{DataSize + 1};
  TQXLRecordKeyRef KeyRef;
  std::unique_ptr<TTestTree> Tree;
  std::vector<std::string> Values;
  // Twenty bytes long, the length the cut keys keep, so every stored short key ends up the same.
  const std::string Prefix = "abcdefghijklmnopqrst";

  void SetUp() override {
    AssignCutTextKey(KeyRef, Source, DataSize);
    Tree = std::make_unique<TTestTree>(PM, KeyRef);
    for (int i = 0; i < 1000; ++i) {
      char Tail[16];
      // Zero-padded numbers make byte order match numeric order, k0000 through k0999.
      std::snprintf(Tail, sizeof Tail, "k%04d", i);
      Add(Prefix + Tail, i);
    }
  }
  TBytes RecordOf(const std::string& Value) {
    TBytes R(DataSize + 1, 0);
    std::memcpy(R.data() + 1, Value.data(), Value.size());
    return R;
  }
  void Add(const std::string& Value, int i) {
    // Page number i + 1 lets Find map a reference back to Values[PageNo - 1], as Values is filled
    // in the same order.
    const TQXLPageItemID Ref{i + 1, 0};
    // The whole record is stored under its reference before the insert, since the short key keeps
    // only the shared prefix.
    Source.Records[TFakeRecordSource::Id(Ref)] = RecordOf(Value);
    TBytes Key(static_cast<std::size_t>(KeyRef.ShortKeySize));
    const TBytes Record = RecordOf(Value);
    KeyRef.MakeShortKeyFromRecordBuffer(Record.data(), Key.data());
    Tree->Insert(Key.data(), &Ref);
    Values.push_back(Value);
  }
  // The value found for a condition, "" for none.
  std::string Find(const std::string& Value, TQXLSearchCondition Op, bool First) {
    const TBytes Record = RecordOf(Value);
    TBytes Key(static_cast<std::size_t>(KeyRef.ShortKeySize));
    KeyRef.MakeShortKeyFromRecordBuffer(Record.data(), Key.data());
    TQXLKeyPath Path;
    if (!Tree->Root().FindByCondition(0, First, Key.data(), Op, Path)) return "";
    TQXLPageItemID Ref;
    // The reference is the 6-byte item identity given at Add.
    std::memcpy(&Ref, Tree->EntryAt(Path).second.data(), 6);
    return Values[static_cast<std::size_t>(Ref.PageNo - 1)];
  }
};

TEST_F(TCutTextTree, StrictConditionsLookBeyondTiedSeparators) {
  ASSERT_GE(Tree->Depth(), 2);
  Tree->Check();
  // With the separators tied, strict conditions still reach the neighbours: the last entry below
  // k0500 is k0499, and the first below it is the lowest entry, k0000.
  EXPECT_EQ(Find(Prefix + "k0500", scLower, false), Prefix + "k0499");
  EXPECT_EQ(Find(Prefix + "k0500", scGreater, true), Prefix + "k0501");
  EXPECT_EQ(Find(Prefix + "k0500", scLower, true), Prefix + "k0000");
  EXPECT_EQ(Find(Prefix + "k0500", scGreater, false), Prefix + "k0999");
  EXPECT_EQ(Find(Prefix + "k0500", scLowerEqual, false), Prefix + "k0500");
  EXPECT_EQ(Find(Prefix + "k0500", scGreaterEqual, true), Prefix + "k0500");
  EXPECT_EQ(Find(Prefix + "k0500", scEqual, true), Prefix + "k0500");
  // "" means none, which no stored value can be; k05001 is longer than any stored value and so
  // matches none of them.
  EXPECT_EQ(Find(Prefix + "k05001", scEqual, true), "");
  EXPECT_EQ(Find(Prefix + "k0000", scLower, false), "");
  EXPECT_EQ(Find(Prefix + "k0999", scGreater, true), "");
  // The bare prefix sorts before every stored value, so nothing lies below it and k0000 is the
  // first above it.
  EXPECT_EQ(Find(Prefix, scLower, false), "");
  EXPECT_EQ(Find(Prefix, scGreater, true), Prefix + "k0000");
}

}  // namespace
}  // namespace qxl::test
