// Record search and navigation in physical order on the fake engine: the
// restricted view through the filter callback and expressions, the record
// bitmap with its counts and record numbers, Locate, and the cursor's
// position after searches that find nothing or fail.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLRecordBitmap.h"
#include "tests/engine/core/abstract/SearchTableFixture.h"

using namespace qxl;

namespace {

// True when field A of the bound record equals Value.
class AEquals : public TestExpression {
public:
  // Holds the cursor by reference, so each expression must not outlive the fixture's cursor; only
  // field A of the bound buffer is read.
  explicit AEquals(const TQXLCursor& Cursor, std::int32_t Value) : FCursor(Cursor), FValue(Value) {
    AddNode(nullptr);
  }
  bool GetResult() override { return A(FCursor, BoundBuffer) == FValue; }
  // v starts at -1, so a read that leaves it untouched yields -1 rather than an uninitialised
  // value.
  static std::int32_t A(const TQXLCursor& Cursor, const std::uint8_t* Buffer) {
    std::int32_t v = -1;
    Cursor.GetFieldData(0, &v, Buffer);
    return v;
  }

private:
  const TQXLCursor& FCursor;
  std::int32_t FValue;
};

class TableSearchTest : public SearchTableFixture {
protected:
  void SetUp() override {
    CreateTable(10);  // records 0..9 with A = B = C = the record number
    // The dataset's layout: record, then the 6-byte bookmark and its flag.
    TQXLRecordLayout Layout = Cursor.Layout();
    // The layout is widened before AllocateCurrentRecord, so the current buffer has room for the
    // bookmark that the filter callback reads at BookmarkOffset.
    Layout.BookmarkOffset = Layout.RecordSize;
    Layout.RecordBufferSize = Layout.RecordSize + 7;
    Cursor.SetLayout(Layout);
    Cursor.AllocateCurrentRecord();
    Cursor.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(Table));
    // The cursor starts before the first record, so the first grmNext returns record 0.
    Cursor.MarkFirstPosition(true);
  }
  // Shows records whose A is even; remembers the bookmarks it was handed.
  void FilterEven() {
    Cursor.SetFilterDataset(&Cursor);
    Cursor.SetFilterRecord([this](std::uint8_t* Buffer, void* Dataset) {
      EXPECT_EQ(Dataset, &Cursor);
      TQXLPageItemID bookmark{};
      // Only the first 6 bytes are copied; the zero-initialised ID keeps any other bytes at zero,
      // and only PageNo is kept.
      std::memcpy(&bookmark, Buffer + Cursor.Layout().BookmarkOffset, 6);
      Bookmarks.push_back(bookmark.PageNo);
      // With records 0..9 this shows 0, 2, 4, 6 and 8.
      return AEquals::A(Cursor, Buffer) % 2 == 0;
    });
  }
  // Records are addressed as {n, 0}, so PageNo is the record number.
  std::int32_t Current() const { return Cursor.CurrentRecordID().PageNo; }
  std::int32_t CurrentA() const { return AEquals::A(Cursor, Cursor.CurrentRecord()); }

  std::vector<std::int32_t> Bookmarks;
};

}  // namespace

TEST_F(TableSearchTest, RebuildingTheBitmapOfAViewWithNothingToTestShowsEveryRecord) {
  // Record 3 is removed from the table itself; the cursor then stands on 5 with its buffer
  // untouched, and the rebuild must keep both.
  Cursor.SetCurrentRecordID({3, 0});
  TQXLCursor* c = &Cursor;
  ASSERT_TRUE(Table->DeleteRecord(c, c->CurrentRecord()));
  Cursor.SetCurrentRecordID({5, 0});
  Cursor.MarkFirstPosition(false);
  std::uint8_t* shown = Cursor.CurrentRecord();
  Table->RebuildRecordBitmap(&Cursor);
  const TQXLRecordBitmap& bitmap = *Cursor.RecordBitmap();
  EXPECT_TRUE(bitmap.Active());
  // No filter or expression is set, so every remaining record is shown: 10 minus the deleted one
  // gives 9.
  EXPECT_EQ(bitmap.GetRecordCount(), 9);
  EXPECT_FALSE(bitmap.IsRecordVisible({3, 0}));
  EXPECT_TRUE(bitmap.IsRecordVisible({9, 0}));
  EXPECT_EQ(Cursor.CurrentRecord(), shown);
  EXPECT_EQ(Current(), 5);
  EXPECT_FALSE(Cursor.AtFirstPosition());
}

TEST_F(TableSearchTest, FilterCallbackViewStepsCountsAndNumbersOnlyShownRecords) {
  FilterEven();
  std::vector<std::int32_t> forward;
  while (Table->GetRecordBuffer(&Cursor, grmNext, Cursor.CurrentRecord()) == grrOK) forward.push_back(CurrentA());
  EXPECT_EQ(forward, (std::vector<std::int32_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(Current(), 8) << "grrEOF keeps the last visible record";
  // Record 7 was handed to the callback even though it is hidden, so the filter sees every record,
  // not just shown ones.
  EXPECT_NE(std::find(Bookmarks.begin(), Bookmarks.end(), 7), Bookmarks.end()) << "the callback gets the bookmark";
  EXPECT_EQ(Table->GetRecordBuffer(&Cursor, grmPrior, Cursor.CurrentRecord()), grrOK);
  EXPECT_EQ(Current(), 6);
  EXPECT_EQ(Table->GetRecordCount(&Cursor), 5);
  EXPECT_TRUE(Cursor.RecordBitmap()->Active());
  // RecNo counts shown records from 1: record 6 is the fourth of 0, 2, 4, 6, giving 4.
  EXPECT_EQ(Table->GetRecNo(&Cursor), 4);
  // A number past the 5 shown records lands on the last shown record, 8.
  Table->SetRecNo(&Cursor, 1000);
  EXPECT_EQ(Current(), 8);
  Table->SetRecNo(&Cursor, 2);
  EXPECT_EQ(Current(), 2);
  // grmCurrent reloads record 2 so the following grmPrior steps from it to 0, skipping hidden 1.
  ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmCurrent, Cursor.CurrentRecord()), grrOK);
  EXPECT_EQ(Table->GetRecordBuffer(&Cursor, grmPrior, Cursor.CurrentRecord()), grrOK);
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Table->GetRecordBuffer(&Cursor, grmPrior, Cursor.CurrentRecord()), grrBOF);
  EXPECT_EQ(Current(), 0);
  Cursor.MarkFirstPosition(true);
  // Before the first record there is no record number, so -1.
  EXPECT_EQ(Table->GetRecNo(&Cursor), -1);
}

TEST_F(TableSearchTest, EndsOfARestrictedViewStayEnds) {
  FilterEven();
  Cursor.MarkFirstPosition(false);
  Cursor.MarkLastPosition(true);
  EXPECT_EQ(Table->GetRecordBuffer(&Cursor, grmNext, Cursor.CurrentRecord()), grrEOF);
  EXPECT_TRUE(Cursor.AtLastPosition());
  // From the last position, Prior lands on the last shown record, 8, not the hidden 9.
  EXPECT_EQ(Table->GetRecordBuffer(&Cursor, grmPrior, Cursor.CurrentRecord()), grrOK);
  EXPECT_EQ(CurrentA(), 8);
  Cursor.MarkFirstPosition(true);
  EXPECT_EQ(Table->GetRecordBuffer(&Cursor, grmPrior, Cursor.CurrentRecord()), grrBOF);
}

TEST_F(TableSearchTest, CurrentRecordThatNoLongerPassesTheFilterIsAnError) {
  FilterEven();
  ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmNext, Cursor.CurrentRecord()), grrOK);
  ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmNext, Cursor.CurrentRecord()), grrOK);
  ASSERT_EQ(Current(), 2);
  std::int32_t odd = 3;
  // Record 2's stored A is overwritten with 3 behind the cursor's back, so it fails the even
  // filter on reload.
  std::memcpy(Table->Records()->Records[2].data() + Cursor.FieldDefs()->GetDef(0)->MemoryOffset, &odd, 4);
  EXPECT_EQ(Table->GetRecordBuffer(&Cursor, grmCurrent, Cursor.CurrentRecord()), grrError);
  EXPECT_EQ(Current(), 2);
}

TEST_F(TableSearchTest, LocateFindsTheFirstMatchWhereverTheCursorStandsAndElseStaysPut) {
  Cursor.SetCurrentRecordID({8, 0});
  Cursor.MarkFirstPosition(false);
  AEquals seven(Cursor, 7);
  // 7 lies before the cursor's record 8, so Locate searches from the first record rather than from
  // the cursor.
  EXPECT_TRUE(Table->Locate(&Cursor, &seven, Cursor.CurrentRecord()));
  EXPECT_EQ(Current(), 7);
  EXPECT_EQ(CurrentA(), 7) << "Locate loads the record";
  AEquals none(Cursor, 70);
  Cursor.SetCurrentRecordID({2, 0});
  EXPECT_FALSE(Table->Locate(&Cursor, &none, Cursor.CurrentRecord()));
  EXPECT_EQ(Current(), 2);
  EXPECT_FALSE(Cursor.AtFirstPosition());
  // A null expression is refused with 10272.
  EXPECT_EQ(NativeCodeOf([&] { Table->Locate(&Cursor, nullptr, Cursor.CurrentRecord()); }), 10272);
}

TEST_F(TableSearchTest, ASearchThatFailsMidwayLeavesTheCursorWhereItWas) {
  Cursor.SetCurrentRecordID({4, 0});
  Cursor.MarkFirstPosition(false);
  // Every record the search tests throws, so the failure comes on the first record checked.
  Cursor.SetFilterRecord([](std::uint8_t*, void*) -> bool { throw EQXLException(30110, "Value is Null"); });
  AEquals seven(Cursor, 7);
  EXPECT_EQ(NativeCodeOf([&] { Table->Locate(&Cursor, &seven, Cursor.CurrentRecord()); }), 30110);
  // The exception leaves the record ID and both end flags as they were before Locate.
  EXPECT_EQ(Current(), 4);
  EXPECT_FALSE(Cursor.AtFirstPosition());
  EXPECT_FALSE(Cursor.AtLastPosition());
}

TEST_F(TableSearchTest, BadSearchInputRaisesItsCodes) {
  TQXLScanSearchConditionArray none;
  TQXLRecordSearch search;
  search.Conditions = &none;
  // Condition number 3 on an empty list is refused with 10382.
  search.ScanConditionNo = 3;
  EXPECT_EQ(NativeCodeOf([&] { Table->FindRecordByScanConditions(search); }), 10382);
  TQXLNavigationInfo nav;
  // A read with no buffer and zero size is refused with 10016.
  EXPECT_EQ(NativeCodeOf([&] { Table->ReadRecordBuffer(0, nav, nullptr, 0); }), 10016);
  TQXLScanSearchCondition beyond(true);
  beyond.IndexID = IndexID("ByA");
  beyond.Condition = scEqual;
  beyond.KeyFieldCount = 2;  // ByA has one column
  beyond.KeyRecordBuffer = Key("ByA", {1});
  beyond.KeyRecordBufferSize = Cursor.Layout().RecordBufferSize;
  TQXLScanSearchConditionArray list;
  // The bound's two key fields exceed ByA's one column, so adding it is refused with 10388.
  EXPECT_EQ(NativeCodeOf([&] { Table->AddCursorScanConditions(&Cursor, list, &beyond, nullptr, true); }), 10388);
}
