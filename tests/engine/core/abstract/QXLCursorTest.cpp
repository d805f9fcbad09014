// The abstract cursor's own operations: buffer layout, field access by
// visible and table number, projection with aliases, renaming, index name,
// ranges, positions and string garbage.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/values/QXLVariant.h"
#include "tests/engine/core/abstract/AbstractTableFixture.h"

using namespace qxl;

namespace {

// Fields A (integer), B (string, size 5) and C (wide string, size 3), with the non-unique index
// ByA. SetUp creates the table, so every test starts with the cursor open and its current record
// allocated.
class CursorTest : public AbstractTableFixture {
protected:
  void SetUp() override {
    AddField("A", aftInteger);
    AddField("B", aftString, 5);
    AddField("C", aftWideString, 3);
    AddIndex("ByA", {"A"});
    Create();
  }
  // Names of the visible field definitions in their order, which a projection replaces.
  std::vector<std::string> VisibleNames() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < Cursor.VisibleFieldDefs()->Count(); ++i)
      names.push_back(Cursor.VisibleFieldDefs()->GetDef(i)->Name);
    return names;
  }
};

}  // namespace

// SetIndexName matches ignoring case. An unknown name gives IndexID -1, and an empty name clears
// the index so that IsIndexApplied turns false.
TEST_F(CursorTest, IndexNameIsLookedUpIgnoringCase) {
  const std::int32_t id = Cursor.IndexDefs()->GetIndexDef(0)->ObjectID;
  Cursor.SetIndexName("bya");
  EXPECT_EQ(Cursor.IndexID(), id);
  EXPECT_TRUE(Cursor.IsIndexApplied());
  Cursor.SetIndexName("Missing");
  EXPECT_EQ(Cursor.IndexID(), -1);
  Cursor.SetIndexName("ByA");
  Cursor.SetIndexName("");
  EXPECT_EQ(Cursor.IndexID(), -1);
  EXPECT_FALSE(Cursor.IsIndexApplied());
}

// An empty alias keeps the field's name, and a repeated one gets a _1 suffix. The third visible
// field still refers to table field 0, which is A.
TEST_F(CursorTest, ProjectionWithAliasesAndTheirCodes) {
  Cursor.ApplyProjection({"A", "B", "A"}, {"", "X", "X"});
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"A", "X", "X_1"}));
  EXPECT_EQ(Cursor.VisibleFieldDefs()->GetDef(2)->FieldNoReference, 0);
  // Field names match ignoring case but show the table's spelling, and a repeated field without an
  // alias keeps its name unchanged.
  Cursor.ApplyProjection({"A", "B", "a"}, {"", "", ""});
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"A", "B", "A"}));
  // Every candidate taken: the last one is used.
  Cursor.ApplyProjection({"A", "B", "C"}, {"Y", "Y_1", "Y"});
  // Y and Y_1 are both taken, so the third Y becomes Y_2.
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Y", "Y_1", "Y_2"}));

  // Lists of different lengths raise 10321, empty lists 10322, and an unknown name 10323.
  EXPECT_EQ(MessageOf([&] { Cursor.ApplyProjection({"A"}, {}); }),
            "Error - different list lengths. L1 = 1, L2 = 0 - Native error: 10321");
  EXPECT_EQ(NativeCodeOf([&] { Cursor.ApplyProjection({}, {}); }), 10322);
  EXPECT_EQ(NativeCodeOf([&] { Cursor.ApplyProjection({"B", "Nope"}, {"", ""}); }), 10323);
  // A refused projection keeps the fields taken before the unknown name, here only B.
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"B"}));
}

// After the projection B,A, field numbers in Get/SetFieldData count visible fields, so 1 is A.
// Null bits count table fields, so bit 0 is also A.
TEST_F(CursorTest, FieldAccessGoesThroughTheVisibleField) {
  Cursor.ApplyProjection({"B", "A"}, {"", ""});
  std::int32_t seven = 7;
  Cursor.InternalInitRecord(Cursor.CurrentRecord(), false);
  Cursor.SetFieldData(1, &seven, Cursor.CurrentRecord());
  std::int32_t out = 0;
  EXPECT_TRUE(Cursor.GetFieldData(1, &out, Cursor.CurrentRecord()));
  EXPECT_EQ(out, 7);
  EXPECT_FALSE(qxl::GetBitInBuffer(0, Cursor.CurrentRecord()));
  // B was never set: the read answers false and needs no buffer.
  EXPECT_FALSE(Cursor.GetFieldData(0, nullptr, Cursor.CurrentRecord()));

  struct Case {
    std::function<void()> Call;
    std::int32_t Code;
  };
  TQXLVariant v;
  // GetFieldData and SetFieldData fail with 10005 and 10006 for visible numbers outside 0..1. In
  // GetFieldValue and SetFieldValue, DirectAccess true counts the table's three fields (codes
  // 20191, 20192) and false counts the two visible ones (codes 10317, 20193).
  const Case cases[] = {
      {[&] { Cursor.GetFieldData(2, &out, Cursor.CurrentRecord()); }, 10005},
      {[&] { Cursor.SetFieldData(-1, &out, Cursor.CurrentRecord()); }, 10006},
      {[&] { Cursor.GetFieldValue(v, 2, false); }, 10317},
      {[&] { Cursor.GetFieldValue(v, 3, true); }, 20191},
      {[&] { Cursor.SetFieldValue(v, 2, false); }, 20193},
      {[&] { Cursor.SetFieldValue(v, -1, true); }, 20192},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeCodeOf(c.Call), c.Code);
}

TEST_F(CursorTest, FieldValuesAreCastBoundedAndNullOnlySetsTheBit) {
  Cursor.InternalInitRecord(Cursor.CurrentRecord(), false);
  TQXLVariant v;
  v.SetAsAnsiString("42");
  Cursor.SetFieldValue(v, 0, true);
  // SetFieldValue casts the caller's variant itself to the field's type.
  EXPECT_EQ(v.DataType(), bftSignedInt32);  // converted in place
  TQXLVariant read;
  Cursor.GetFieldValue(read, 0, false);
  EXPECT_EQ(read.GetAsInteger(), 42);

  TQXLVariant null;
  // Writing NULL sets only the null bit: the 42 stays in the field's bytes, and the read answers
  // an untyped NULL.
  Cursor.SetFieldValue(null, 0, true);
  EXPECT_TRUE(qxl::GetBitInBuffer(0, Cursor.CurrentRecord()));
  std::int32_t stored = 0;
  std::memcpy(&stored, Cursor.CurrentRecord() + Cursor.FieldDefs()->GetDef(0)->MemoryOffset, 4);
  EXPECT_EQ(stored, 42);
  Cursor.GetFieldValue(read, 0, true);
  EXPECT_TRUE(read.IsNull());
  EXPECT_EQ(read.DataType(), bftUnknown);

  TQXLVariant tooLong;
  tooLong.SetAsAnsiString("much longer than five");
  // 21 characters do not fit in a size-5 field: the write is refused with 20056 and B is left
  // NULL.
  EXPECT_EQ(NativeCodeOf([&] { Cursor.SetFieldValue(tooLong, 1, false); }), 20056);
  EXPECT_TRUE(qxl::GetBitInBuffer(1, Cursor.CurrentRecord()));
}

// Bytes after the first zero of each string field are cleared, in 16-bit units for the wide field.
// A field whose null bit is set is cleared whole, including its text.
TEST_F(CursorTest, ClearStringFieldsGarbageZeroesPastTheText) {
  std::uint8_t* r = Cursor.CurrentRecord();
  const TQXLFieldDef& b = *Cursor.FieldDefs()->GetDef(1);
  const TQXLFieldDef& c = *Cursor.FieldDefs()->GetDef(2);
  std::memset(r, 0, static_cast<std::size_t>(Cursor.Layout().RecordSize));
  std::memcpy(r + b.MemoryOffset, "ab\0xyz", 6);
  const char16_t wide[] = {u'q', 0, u'z', u'z'};
  std::memcpy(r + c.MemoryOffset, wide, sizeof wide);
  Cursor.ClearStringFieldsGarbage(r);
  EXPECT_EQ(std::memcmp(r + b.MemoryOffset, "ab\0\0\0\0", 6), 0);
  const char16_t clean[] = {u'q', 0, 0, 0};
  EXPECT_EQ(std::memcmp(r + c.MemoryOffset, clean, sizeof clean), 0);
  // Marks B NULL, since bit 1 is table field B.
  qxl::SetBitInBuffer(true, 1, r);
  Cursor.ClearStringFieldsGarbage(r);
  EXPECT_EQ(std::memcmp(r + b.MemoryOffset, "\0\0\0\0\0\0", 6), 0);
}

// The old name is matched ignoring case and only the cursor's own FieldDefs change. A new name
// that clashes ignoring case, like "title" against "Title", raises 30346.
TEST_F(CursorTest, RenameFieldInTheCursorsOwnList) {
  Cursor.RenameField("b", "Title");
  EXPECT_EQ(Cursor.FieldDefs()->GetDef(1)->Name, "Title");
  EXPECT_EQ(NativeCodeOf([&] { Cursor.RenameField("Nope", "X"); }), 30345);
  EXPECT_EQ(MessageOf([&] { Cursor.RenameField("A", "title"); }),
            "Cannot rename field 'A'. Field 'title' already exists - Native error: 30346");
}

// Applying a range restricts the view and deactivates the record bitmap, and ResetRange
// deactivates it again. The start key buffer was allocated by the test and is not taken over, so
// the test frees it.
TEST_F(CursorTest, RangesBelongToTheCallerAndClearTheBitmap) {
  Cursor.SetRecordBitmap(std::make_unique<TQXLRecordBitmap>(Table));
  Cursor.RecordBitmap()->ShowRecord({4, 0});
  Cursor.RecordBitmap()->SetActive(true);
  TQXLRecordLayout Layout = Cursor.Layout();
  Layout.KeyBufferSize = Layout.RecordSize + 6;
  Cursor.SetLayout(Layout);
  std::uint8_t* start = Cursor.AllocateKeyRecordBuffer();
  Cursor.ApplyRange(start, nullptr, 1, 0, true, false);
  EXPECT_TRUE(Cursor.IsRangeApplied());
  EXPECT_TRUE(Cursor.IsViewRestricted());
  EXPECT_FALSE(Cursor.RecordBitmap()->Active());
  Cursor.RecordBitmap()->SetActive(true);
  Cursor.ResetRange();
  EXPECT_FALSE(Cursor.IsRangeApplied());
  EXPECT_FALSE(Cursor.RecordBitmap()->Active());
  QXLMemoryManager().FreeAndNillMem(start);  // still the caller's to free
}

TEST_F(CursorTest, SavedPositionComesBack) {
  Cursor.MarkFirstPosition(true);
  Cursor.SetCurrentRecordID({9, 2});
  auto pos = Cursor.SavePosition();
  Cursor.MarkFirstPosition(false);
  Cursor.MarkLastPosition(true);
  Cursor.SetCurrentRecordID({1, 1});
  Cursor.SetIndexID(55);
  // The saved position brings back the first/last flags and the record ID but not the index ID,
  // which keeps the 55 set after saving. FreePosition also sets pos to nullptr.
  Cursor.RestorePosition(*pos);
  Cursor.FreePosition(pos);
  EXPECT_TRUE(Cursor.AtFirstPosition());
  EXPECT_FALSE(Cursor.AtLastPosition());
  EXPECT_EQ(Cursor.CurrentRecordID(), (TQXLPageItemID{9, 2}));
  EXPECT_EQ(Cursor.IndexID(), 55);
  EXPECT_EQ(pos, nullptr);
}

// A read given a record reads that record, not the one the cursor shows: a
// read that borrowed the current record for the call would answer the
// current record's value wherever the record was not handed over.
TEST_F(CursorTest, AFieldIsReadFromTheRecordItIsGiven) {
  std::uint8_t* own = Cursor.CurrentRecord();
  std::uint8_t* other = Cursor.AllocateRecordBuffer();
  Cursor.InternalInitRecord(own, false);
  Cursor.InternalInitRecord(other, false);
  TQXLVariant one, ownText, otherText;
  one.SetAsInteger(1);
  ownText.SetAsAnsiString("own");
  otherText.SetAsAnsiString("other");
  Cursor.SetFieldValue(one, 0, true, own);
  Cursor.SetFieldValue(ownText, 1, true, own);
  Cursor.SetFieldValue(otherText, 1, true, other);  // A stays NULL in the other record
  // The projection comes after the writes, so the writes above count table fields and the cases
  // below count visible ones unless DirectAccess is set.
  Cursor.ApplyProjection({"B", "A"}, {"", ""});

  struct Case {
    std::int32_t FieldNo;
    bool DirectAccess;
    std::uint8_t* Record;
    const char* Text;  // nullptr for NULL
  };
  const Case cases[] = {
      {0, true, other, nullptr}, {0, true, own, "1"},     {1, false, other, nullptr},
      {0, false, other, "other"}, {0, false, own, "own"}, {1, true, other, "other"},
  };
  for (const Case& c : cases) {
    TQXLVariant read;
    Cursor.GetFieldValue(read, c.FieldNo, c.DirectAccess, c.Record);
    ASSERT_EQ(read.IsNull(), c.Text == nullptr) << c.FieldNo << c.DirectAccess;
    if (c.Text) {
      EXPECT_EQ(read.GetAsAnsiString(), c.Text) << c.FieldNo << c.DirectAccess;
    }
  }
  // The reads with a record did not leave another record current.
  EXPECT_EQ(Cursor.CurrentRecord(), own);
  TQXLVariant current;
  Cursor.GetFieldValue(current, 1, false);
  EXPECT_EQ(current.GetAsInteger(), 1);
  Cursor.FreeRecordBuffer(other);
}

namespace {

// A constraint check that notes the record it was given and the cursor's
// current record at that time, and fails when told to.
class CheckingCursor : public FakeCursor {
public:
  // The record handed to the check, and the cursor's current record while it ran.
  std::uint8_t* Seen = nullptr;
  std::uint8_t* CurrentThen = nullptr;
  bool Fail = false;
  // Overrides the check so the test sees what it was given; it throws instead of returning when
  // Fail is set.
  bool CheckRecordConstraints(std::uint8_t* Record, bool) override {
    Seen = Record;
    CurrentThen = CurrentRecord();
    if (Fail) throw EQXLException(30026, "Value in field 'A' cannot be null");
    return true;
  }
};

}  // namespace

// The cursor's own record comes back after every lend, whether the work
// done on the lent record ends normally or raises half way.
TEST_F(CursorTest, ALentRecordIsSeenAndTheOwnComesBackOnEveryWayOut) {
  std::uint8_t* own = Cursor.CurrentRecord();
  std::uint8_t* other = Cursor.AllocateRecordBuffer();
  Cursor.InternalInitRecord(own, false);
  Cursor.InternalInitRecord(other, false);
  TQXLVariant one, two;
  one.SetAsInteger(1);
  two.SetAsInteger(2);
  Cursor.SetFieldValue(one, 0, true, own);
  Cursor.SetFieldValue(two, 0, true, other);

  struct Case {
    const char* Name;
    std::function<void()> Work;
    std::int32_t Code;
  };
  TQXLVariant read;
  const Case cases[] = {
      {"a read of the lent record",
       [&] {
         // TRecordLend makes the given record current for its scope and puts the previous one back
         // when it ends, also when an exception leaves the scope.
         TQXLCursor::TRecordLend lend(Cursor, other);
         Cursor.GetFieldValue(read, 0, true);
         EXPECT_EQ(read.GetAsInteger(), 2);
       },
       0},
      {"a read that raises half way",
       [&] {
         TQXLCursor::TRecordLend lend(Cursor, other);
         Cursor.GetFieldValue(read, 0, true);
         // Table field 7 does not exist, so 20191 is raised while the lend is still active.
         Cursor.GetFieldValue(read, 7, true);
       },
       20191},
      {"a blank record of the cursor's making inside a lend",
       [&] {
         TQXLCursor::TRecordLend outer(Cursor, other);
         {
           // A lend without a record gives a blank buffer of its own. Ending it restores the outer
           // lend's record, not the cursor's own.
           TQXLCursor::TRecordLend blank(Cursor);
           EXPECT_NE(blank.Record(), nullptr);
           EXPECT_NE(blank.Record(), own);
           EXPECT_NE(blank.Record(), other);
           EXPECT_EQ(Cursor.CurrentRecord(), blank.Record());
           EXPECT_EQ(outer.Record(), other);
         }
         EXPECT_EQ(Cursor.CurrentRecord(), other);
         Cursor.GetFieldValue(read, 9, false);
       },
       10317},
      {"no record at all",
       [&] {
         // Lending nullptr leaves the cursor with no current record until the scope ends.
         TQXLCursor::TRecordLend none(Cursor, nullptr);
         EXPECT_EQ(Cursor.CurrentRecord(), nullptr);
       },
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeCodeOf(c.Work), c.Code) << c.Name;
    // Every way out, normal or by exception, leaves the cursor's own record current.
    EXPECT_EQ(Cursor.CurrentRecord(), own) << c.Name;
  }
  Cursor.GetFieldValue(read, 0, true);
  EXPECT_EQ(read.GetAsInteger(), 1);
  Cursor.FreeRecordBuffer(other);
}

// The check of a given record sees that record while the cursor's current
// record stays its own, also when the check fails; the slot that checks the
// current record hands the current one to the same check.
TEST(CursorRecordConstraints, TheCheckSeesTheGivenRecordAndTheCursorKeepsItsOwn) {
  // No table behind this cursor: an 8-byte record buffer is enough for the check to be handed
  // records.
  CheckingCursor Cursor;
  TQXLRecordLayout Layout = Cursor.Layout();
  Layout.RecordBufferSize = 8;
  Cursor.SetLayout(Layout);
  Cursor.AllocateCurrentRecord();
  std::uint8_t* own = Cursor.CurrentRecord();
  std::uint8_t* given = Cursor.AllocateRecordBuffer();
  for (const bool Fail : {false, true}) {
    Cursor.Fail = Fail;
    Cursor.Seen = nullptr;
    // When the check throws, the inner EXPECT_TRUE is never reached; only the code is compared.
    EXPECT_EQ(NativeCodeOf([&] { EXPECT_TRUE(Cursor.CheckRecordConstraints(given, true)); }), Fail ? 30026 : 0);
    EXPECT_EQ(Cursor.Seen, given) << Fail;
    EXPECT_EQ(Cursor.CurrentThen, own) << Fail;
    EXPECT_EQ(Cursor.CurrentRecord(), own) << Fail;
    Cursor.Seen = nullptr;
    // CheckConstraints passes the current record to CheckRecordConstraints.
    EXPECT_EQ(NativeCodeOf([&] { EXPECT_TRUE(Cursor.CheckConstraints(true)); }), Fail ? 30026 : 0);
    EXPECT_EQ(Cursor.Seen, own) << Fail;
  }
  Cursor.FreeRecordBuffer(given);
}
