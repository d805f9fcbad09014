// Memory tables with the indexes their database makes: a cursor walking an
// index both ways and by record number, stepping past a record another
// cursor deleted, ranges, unique keys with NULL, DISTINCT, Locate through an
// index range, and FindKey on keys that tie on their indexed prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "engine/core/abstract/QXLRecordBitmap.h"
#include "tests/engine/core/QXLTestExpression.h"
#include "tests/engine/storage/btree/RecordIndexFixture.h"

using namespace qxl;

namespace qxl::test {
namespace {

class MemoryRealIndexTest : public RecordIndexFixture {
protected:
  // Holds every key buffer a test builds, so a pointer handed to ApplyRange or SetKeyBuffer stays
  // valid until the test ends. A moved std::vector keeps its heap block, so growing the outer
  // vector does not move the bytes of earlier keys.
  std::vector<std::vector<std::uint8_t>> Keys;

  // Tests call this before each walk and again on each switch of index, so the cursor gets its
  // position cache after the new index is set.
  void UseIndex(std::int32_t IndexID) {
    Cursor.SetIndexID(IndexID);
    Cursor.KeepIndexPositions();
  }
  // Builds a full record buffer from the row, so only the fields the index reads matter; callers
  // fill the rest with placeholders.
  std::uint8_t* Key(const TRow& Row) {
    Keys.push_back(Buffer(Row));
    return Keys.back().data();
  }
  // Records with names "n00".."n29" stored in a shuffled order; the ID is
  // the name's number.
  void InsertShuffled() {
    // 7 and 30 share no factor, so n runs through 0..29 once each, in the order 0, 7, 14, 21, 28,
    // 5, 12, and so on. For example, i = 1 gives "n07" in group 1.
    for (std::int32_t i = 0; i < 30; ++i) {
      const std::int32_t n = (i * 7) % 30;
      // "n%02d" with n below 30 needs four bytes including the terminator.
      char Name[8];
      std::snprintf(Name, sizeof Name, "n%02d", n);
      Insert({n, Name, n % 3});
    }
  }
};

}  // namespace

TEST_F(MemoryRealIndexTest, ACursorWalksItsIndexBothWaysAndByRecordNumber) {
  // The names are zero-padded, so their order matches the order of the IDs.
  const std::int32_t ByName = AddIndex("Name", {"Name"});
  InsertShuffled();
  UseIndex(ByName);
  EXPECT_EQ(Walk(grmNext), Range(0, 29));
  EXPECT_EQ(Walk(grmPrior), Range(29, 0));
  // Record numbers count from 1 in index order, so number 12 is "n11", ID 11.
  Table->SetRecNo(&Cursor, 12);
  ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmCurrent, Cursor.CurrentRecord()), grrOK);
  EXPECT_EQ(RowOf(Cursor.CurrentRecord()).Id, 11);
  EXPECT_EQ(Table->GetRecNo(&Cursor), 12);
  ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmNext, Cursor.CurrentRecord()), grrOK);
  EXPECT_EQ(RowOf(Cursor.CurrentRecord()).Id, 12);
}

TEST_F(MemoryRealIndexTest, StepsFromARecordAnotherCursorDeletedLandOnItsNeighbours) {
  const std::int32_t ByGrp = AddIndex("Grp", {"Grp", "Name"});
  InsertShuffled();
  UseIndex(ByGrp);
  // Order: group 0 (n00, n03, ...), group 1, group 2.
  Cursor.MarkFirstPosition(true);
  // Group 0 in name order starts n00, n03, n06, n09, so four steps from the first position land on
  // ID 9. After its delete, the neighbours are 12 and 6.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmNext, Cursor.CurrentRecord()), grrOK);
  ASSERT_EQ(RowOf(Cursor.CurrentRecord()).Id, 9);
  const TQXLPageItemID Gone = Cursor.CurrentRecordID();
  MemoryCursor Other{"Tasks"};
  Open(Other);
  Other.SetCurrentRecordID(Gone);
  ASSERT_TRUE(Table->DeleteRecord(&Other, Other.CurrentRecord()));
  Table->CloseTable(&Other);
  for (const auto& [Mode, Expected] : {std::pair{grmNext, 12}, std::pair{grmPrior, 6}}) {
    Cursor.SetCurrentRecordID(Gone);
    Cursor.MarkFirstPosition(false);
    Cursor.MarkLastPosition(false);
    // After the delete, the current buffer is the only place that still holds the gone record's
    // key, so its old contents are written back before each step.
    std::memcpy(Cursor.CurrentRecord(), Buffer({9, "n09", 0}).data(), static_cast<std::size_t>(Cursor.Layout().RecordBufferSize));
    ASSERT_EQ(Table->GetRecordBuffer(&Cursor, Mode, Cursor.CurrentRecord()), grrOK);
    EXPECT_EQ(RowOf(Cursor.CurrentRecord()).Id, Expected);
  }
}

// The cases are: both bounds inclusive, both exclusive, an upper bound past the last name, and
// reversed bounds that show nothing.
TEST_F(MemoryRealIndexTest, RangesOnTheCursorsIndexShowOnlyTheirRecords) {
  const std::int32_t ByName = AddIndex("Name", {"Name"});
  InsertShuffled();
  const struct {
    const char *From, *To;
    bool FromExclusive, ToExclusive;
    std::vector<std::int32_t> Expected;
  } Cases[] = {
      {"n05", "n09", false, false, Range(5, 9)},
      {"n05", "n09", true, true, Range(6, 8)},
      {"n28", "n99", false, false, Range(28, 29)},
      {"n10", "n05", false, false, {}},
  };
  // The keys here are whole record buffers from Buffer, so the key buffer is as large as the
  // record buffer.
  TQXLRecordLayout Layout = Cursor.Layout();
  Layout.KeyBufferSize = Layout.RecordBufferSize;
  Cursor.SetLayout(Layout);
  for (const auto& c : Cases) {
    UseIndex(ByName);
    // Each case starts from a new bitmap, so nothing built for the previous range carries over.
    Cursor.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(Table));
    Cursor.ApplyRange(Key({0, c.From, 0}), Key({0, c.To, 0}), 1, 1, c.FromExclusive, c.ToExclusive);
    EXPECT_EQ(Walk(grmNext), c.Expected) << c.From << ".." << c.To;
    std::vector<std::int32_t> Backward(c.Expected.rbegin(), c.Expected.rend());
    EXPECT_EQ(Walk(grmPrior), Backward) << c.From << ".." << c.To;
    // The count comes after both walks and must agree with what they showed.
    EXPECT_EQ(Table->GetRecordCount(&Cursor), std::int64_t(c.Expected.size()));
    // Without this, the next case's range would be applied on top of this one.
    Cursor.ResetRange();
  }
}

// Runs of equal keys, NULLs and bounds that fall inside, between and outside
// the stored keys, walked both ways from each end, against a model of the
// table; records leave the table between rounds.
TEST_F(MemoryRealIndexTest, RangesOverRunsOfEqualKeysShowWhatAModelShows) {
  const std::int32_t ByGrp = AddIndex("Grp", {"Grp"});
  std::mt19937 Rng(20261211);
  std::map<std::int32_t, std::optional<std::int32_t>> Model;
  std::map<std::int32_t, TQXLPageItemID> Stored;
  for (std::int32_t Id = 0; Id < 150; ++Id) {
    // About one record in 15 gets a NULL group. Rng is called a second time only for a non-NULL
    // group, which draws 0..11.
    const std::optional<std::int32_t> Grp =
        Rng() % 15 == 0 ? std::nullopt : std::optional<std::int32_t>(static_cast<std::int32_t>(Rng() % 12));
    Stored[Id] = Insert({Id, "x", Grp});
    Model[Id] = Grp;
  }
  UseIndex(ByGrp);
  TQXLRecordLayout Layout = Cursor.Layout();
  Layout.KeyBufferSize = Layout.RecordBufferSize;
  Cursor.SetLayout(Layout);
  for (int Round = 0; Round < 80; ++Round) {
    // From runs from -1 to 12 and To from From to From+4, so bounds fall below, among and above
    // the stored groups 0..11.
    const std::int32_t From = static_cast<std::int32_t>(Rng() % 14) - 1;
    const std::int32_t To = From + static_cast<std::int32_t>(Rng() % 5);
    const bool FromExclusive = Rng() % 2 == 0, ToExclusive = Rng() % 2 == 0;
    std::vector<std::int32_t> Expected;
    // Both bounds are always set, so NULL groups never qualify. The Model is keyed by ID, which is
    // why Found is sorted before the comparison.
    for (const auto& [Id, Grp] : Model)
      if (Grp && (FromExclusive ? *Grp > From : *Grp >= From) && (ToExclusive ? *Grp < To : *Grp <= To))
        Expected.push_back(Id);
    Cursor.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(Table));
    Cursor.ApplyRange(Key({0, "", From}), Key({0, "", To}), 1, 1, FromExclusive, ToExclusive);
    const std::vector<std::int32_t> Forward = Walk(grmNext);
    const std::vector<std::int32_t> Backward = Walk(grmPrior);
    Cursor.ResetRange();
    const std::string Case = std::to_string(From) + (FromExclusive ? "<" : "<=") + "g" + (ToExclusive ? "<" : "<=") +
                             std::to_string(To);
    std::vector<std::int32_t> Found = Forward;
    std::sort(Found.begin(), Found.end());
    EXPECT_EQ(Found, Expected) << Case;
    // This checks only that groups never decrease along the walk; the order of IDs inside a run of
    // equal groups is left free.
    EXPECT_TRUE(std::is_sorted(Forward.begin(), Forward.end(),
                               [&](std::int32_t A, std::int32_t B) { return *Model[A] < *Model[B]; }))
        << Case;
    EXPECT_EQ(Backward, std::vector<std::int32_t>(Forward.rbegin(), Forward.rend())) << Case;
    // Rounds 3, 7, 11, ... each delete one record, 20 in all, so the Model never empties and the
    // modulo below never divides by zero.
    if (Round % 4 == 3) {
      const auto Gone = std::next(Model.begin(), static_cast<std::ptrdiff_t>(Rng() % Model.size()));
      Cursor.SetCurrentRecordID(Stored[Gone->first]);
      ASSERT_TRUE(Table->DeleteRecord(&Cursor, Cursor.CurrentRecord()));
      Model.erase(Gone);
    }
  }
}

TEST_F(MemoryRealIndexTest, AUniqueIndexRefusesASecondEqualKeyNullIncluded) {
  const std::int32_t Unique = AddIndex("Grp", {"Grp"}, true);
  const TQXLPageItemID One = Insert({1, "a", 1});
  const TQXLPageItemID Null = Insert({2, "b", std::nullopt});
  const struct {
    TRow Row;
    bool Failed;
  } Inserts[] = {{{3, "c", 1}, true}, {{3, "c", 2}, false}, {{3, "c", std::nullopt}, true}};
  for (const auto& c : Inserts)
    EXPECT_EQ(Table->IsUniqueConstraintFailed(0, Unique, Buffer(c.Row).data(), nullptr, true, {}), c.Failed);
  const std::vector<std::uint8_t> OneNow = Buffer(Stored(One)), NullNow = Buffer(Stored(Null));
  // Only a rename: the key 1 stays, and the only entry with it is the record's own.
  EXPECT_FALSE(Table->IsUniqueConstraintFailed(0, Unique, Buffer({1, "renamed", 1}).data(), OneNow.data(), false, One));
  // Moving the NULL record to group 1 clashes with record One.
  EXPECT_TRUE(Table->IsUniqueConstraintFailed(0, Unique, Buffer({2, "b", 1}).data(), NullNow.data(), false, Null));
  // NULL orders before every value.
  Insert({4, "d", 2});
  // The leaf order is NULL (ID 2), then group 1 (ID 1), then group 2 (ID 4).
  EXPECT_EQ(IdsOf(Leaves(Unique)), (std::vector<std::int32_t>{2, 1, 4}));
}

TEST_F(MemoryRealIndexTest, DistinctShowsTheFirstRecordOfEachGroupInIndexOrder) {
  const std::int32_t ByGrp = AddIndex("GrpName", {"Grp", "Name"});
  InsertShuffled();
  UseIndex(ByGrp);
  Cursor.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(Table));
  Cursor.SetDistinctFieldCount(1);
  // Sorting by (Grp, Name) puts n00, n01 and n02 first in groups 0, 1 and 2.
  EXPECT_EQ(Walk(grmNext), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(Table->GetRecordCount(&Cursor), 3);
  Cursor.SetDistinctFieldCount(0);
}

// Whole 300-character names in the keys leave room for a dozen entries on a
// page, so a few thousand records make an index of four levels: a range, a
// DISTINCT view and record numbers on it show what a model of the table shows.
TEST_F(MemoryRealIndexTest, ViewsOfAFourLevelIndexCountNumberAndDistinguishTheirRecords) {
  const std::int32_t ByGrpName = AddIndex("GrpName", {"Grp", "Name"}, false, NameSize);
  std::mt19937 Rng(404);
  std::map<std::pair<std::int32_t, std::string>, std::int32_t> Model;  // (Grp, Name) -> ID, in index order
  for (std::int32_t Id = 0; Id < 2500; ++Id) {
    const auto Grp = static_cast<std::int32_t>(Rng() % 40);
    // The "-Id" suffix makes every name unique, so no Model entry overwrites another.
    const std::string Name = std::string(250, 'q') + std::to_string(Rng() % 100000) + "-" + std::to_string(Id);
    Insert({Id, Name, Grp});
    Model[{Grp, Name}] = Id;
  }
  ASSERT_GE(Depth(ByGrpName), 4);
  UseIndex(ByGrpName);
  TQXLRecordLayout Layout = Cursor.Layout();
  Layout.KeyBufferSize = Layout.RecordBufferSize;
  Cursor.SetLayout(Layout);

  // Groups 10 to 14: the view's count, its records both ways, and record numbers both ways.
  std::vector<std::int32_t> Expected;
  for (const auto& [Key, Id] : Model)
    if (Key.first >= 10 && Key.first <= 14) Expected.push_back(Id);
  Cursor.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(Table));
  Cursor.ApplyRange(Key({0, "", 10}), Key({0, "", 14}), 1, 1, false, false);
  EXPECT_EQ(Table->GetRecordCount(&Cursor), std::int64_t(Expected.size()));
  EXPECT_EQ(Walk(grmNext), Expected);
  EXPECT_EQ(Walk(grmPrior), std::vector<std::int32_t>(Expected.rbegin(), Expected.rend()));
  // These are the first, a middle and the last record number. The numbers are 1-based, hence
  // Expected[RecNo - 1].
  for (std::int64_t RecNo : {std::int64_t{1}, std::int64_t(Expected.size() / 2), std::int64_t(Expected.size())}) {
    Table->SetRecNo(&Cursor, RecNo);
    ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmCurrent, Cursor.CurrentRecord()), grrOK);
    EXPECT_EQ(RowOf(Cursor.CurrentRecord()).Id, Expected[static_cast<std::size_t>(RecNo - 1)]) << RecNo;
    EXPECT_EQ(Table->GetRecNo(&Cursor), RecNo);
  }
  Cursor.ResetRange();

  // DISTINCT on the group: the first record of each group, in index order.
  std::vector<std::int32_t> Firsts;
  // The empty name sorts before every stored name, so lower_bound jumps to the first entry of the
  // next group.
  for (auto It = Model.begin(); It != Model.end(); It = Model.lower_bound({It->first.first + 1, ""}))
    Firsts.push_back(It->second);
  Cursor.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(Table));
  Cursor.SetDistinctFieldCount(1);
  EXPECT_EQ(Walk(grmNext), Firsts);
  EXPECT_EQ(Table->GetRecordCount(&Cursor), std::int64_t(Firsts.size()));
  Table->SetRecNo(&Cursor, 25);
  ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmCurrent, Cursor.CurrentRecord()), grrOK);
  // This needs at least 25 groups present among the 2500 records.
  EXPECT_EQ(RowOf(Cursor.CurrentRecord()).Id, Firsts[24]);
  EXPECT_EQ(Table->GetRecNo(&Cursor), 25);
  Cursor.SetDistinctFieldCount(0);
}

TEST_F(MemoryRealIndexTest, LocateWalksAnIndexRangeAndFindKeySettlesCutKeys) {
  const std::int32_t ByName = AddIndex("Name", {"Name"}, false, 12);
  std::map<std::string, std::int32_t> Names;
  for (std::int32_t i = 0; i < 20; ++i) {
    // 3 and 20 share no factor, so the letters a..t each appear once, stored in a shuffled order;
    // for example, i = 1 gives 'd'.
    const std::string Name = LongName(std::string(1, char('a' + (i * 3) % 20)));
    Insert({i, Name, 0});
    Names[Name] = i;
  }
  // Locate: the first record, in physical order, whose name is at least
  // LongName("m"), found through a bound the expression lays on the index.
  TestExpression AtLeastM;
  AtLeastM.AddNode(nullptr);
  const std::string From = LongName("m");
  // The expression lays a single at-or-after bound on ByName. Result = true below accepts every
  // record the bound lets through, so the bound alone decides what Locate finds.
  AtLeastM.OnCreateIndexScanConditions = [&](TQXLIndexDefs*, TQXLScanSearchConditionArray* List, std::int32_t) {
    TQXLScanSearchCondition c(true);
    c.IndexID = ByName;
    c.Condition = scGreaterEqual;
    c.KeyRecordBuffer = Key({0, From, 0});
    c.KeyRecordBufferSize = Cursor.Layout().RecordBufferSize;
    c.KeyFieldCount = 1;
    c.CreatedFromExpression = true;
    List->AddCondition(c);
  };
  AtLeastM.Result = true;
  Cursor.MarkFirstPosition(true);
  ASSERT_TRUE(Table->Locate(&Cursor, &AtLeastM, Cursor.CurrentRecord()));
  // 1000 lies above every ID (0..19), so it is replaced by the first qualifying ID.
  std::int32_t FirstStored = 1000;
  for (const auto& [Name, Id] : Names)
    if (Name >= From) FirstStored = std::min(FirstStored, Id);
  EXPECT_EQ(RowOf(Cursor.CurrentRecord()).Id, FirstStored);
  // FindKey in the cursor's index: equal and at-or-after on names that agree
  // on every indexed character.
  UseIndex(ByName);
  TQXLRecordLayout Layout = Cursor.Layout();
  Layout.KeyBufferSize = Layout.RecordBufferSize;
  Cursor.SetLayout(Layout);
  Cursor.SetKeyFieldCount(1);
  const struct {
    std::string Key;
    TQXLSearchCondition Condition;
    std::optional<std::string> Expected;
  } Cases[] = {
      {LongName("g"), scEqual, LongName("g")},
      {LongName("gg"), scEqual, std::nullopt},
      {LongName("gg"), scGreaterEqual, LongName("h")},
      {LongName("t"), scGreaterEqual, LongName("t")},
      {LongName("u"), scGreaterEqual, std::nullopt},
  };
  for (const auto& c : Cases) {
    Cursor.SetKeyBuffer(Key({0, c.Key, 0}));
    const bool Found = Table->FindKey(&Cursor, c.Condition);
    ASSERT_EQ(Found, c.Expected.has_value()) << c.Key;
    if (Found) {
      EXPECT_EQ(Stored(Cursor.CurrentRecordID()).Name, *c.Expected) << c.Key;
    }
  }
  // This clears the cursor's pointer into Keys before the fixture goes away.
  Cursor.SetKeyBuffer(nullptr);
}

}  // namespace qxl::test
