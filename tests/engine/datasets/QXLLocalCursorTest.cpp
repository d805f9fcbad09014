// The local cursor's services to the engine: opening on a shared table data,
// the record layout, record initialisation with defaults, constraint checks
// turned into error codes, index operations by name, BLOB streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/abstract/QXLFieldBytesCopy.h"
#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/streams/QXLMemoryStream.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/datasets/QXLLocalBLOBStream.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/QXLLocalSession.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/FakeCursor.h"
#include "tests/support/FakeDatabaseData.h"

namespace qxl {}
using namespace qxl;

namespace {

// Each test gets a connected session on a fake database named MEMORY and a cursor named Tasks; the
// tests that need the table call CreateAndOpen.
class LocalCursorTest : public ::testing::Test {
protected:
  TQXLDatabaseDataList List;
  // Owned by List and kept here to reach the table data.
  TQXLDatabaseData* Database = nullptr;
  TQXLLocalSession Session{List};
  TQXLLocalCursor Cursor;
  // Set when a test creates the table, and cast to the fake so that its cursor list and managers
  // can be inspected.
  FakeTableData* Table = nullptr;

  void SetUp() override {
    auto d = std::make_unique<FakeDatabaseData>();
    d->SetDatabaseName("MEMORY");
    Database = List.Add(std::move(d));
    Session.FDatabaseName = "MEMORY";
    Session.SetConnected(true);
    Cursor.SetSession(&Session);
    Cursor.SetTableName("Tasks");
  }
  // Nine fields whose values take 30 bytes, "N" with a default and a NOT NULL on "Must".
  void CreateAndOpen() {
    TQXLFieldDefs fields;
    const std::pair<const char*, TQXLAdvancedFieldType> types[] = {
        {"N", aftInteger}, {"Must", aftInteger}, {"C", aftInteger}, {"D", aftLargeint}, {"E", aftSmallint},
        {"F", aftSmallint}, {"G", aftSmallint}, {"H", aftSmallint}, {"I", aftSmallint}};
    for (auto& [name, type] : types) {
      TQXLFieldDef* f = fields.AddCreated();
      f->Name = name;
      f->SetFieldDefDataType(type, 0);
    }
    // The default of 17 on field N is what InternalInitRecord writes when asked for defaults.
    fields.GetDef(0)->DefaultValue->SetAsInteger(17);
    TQXLIndexDefs indexes;
    TQXLIndexDef* ix = indexes.AddCreated();
    ix->Name = "ByN";
    ix->AssignByNames({"N"}, {"ASC"}, {"CASE"});
    TQXLConstraintDefs constraints;
    // The constraint's name, built from the table and the column, appears in the error message
    // checked in the constraint test.
    constraints.AddNotNull()->ColumnName = "Must";
    // Looked up by the cursor's table name.
    Table = static_cast<FakeTableData*>(Database->FindOrCreateTableData(&Cursor));
    Table->CreateTable(&Cursor, fields, indexes, constraints);
    Cursor.OpenTable(Table);
  }
};

}  // namespace

TEST_F(LocalCursorTest, OpeningRegistersAndLaysOutTheBuffers) {
  CreateAndOpen();
  EXPECT_TRUE(Cursor.IsOpen());
  EXPECT_TRUE(Cursor.AtFirstPosition());
  EXPECT_EQ(Table->CursorList(), std::vector<TQXLCursor*>{&Cursor});
  // Nine null bits take two bytes, so the values start at 2; the fields take 3×4 + 8 + 5×2 = 30
  // bytes, ending at 32, where the bookmark and the key both start.
  EXPECT_EQ(Cursor.Layout().FieldValuesOffset, 2);
  EXPECT_EQ(Cursor.Layout().BookmarkOffset, 32);
  EXPECT_EQ(Cursor.Layout().KeyOffset, 32);
  // The key info's 6 bytes, then a byte for each of the 9 fields' fits.
  EXPECT_EQ(Cursor.Layout().KeyBufferSize, 47);
  // The record buffer's 39 bytes are the 32 bytes of null bits and values plus 7 from the bookmark
  // offset on.
  EXPECT_EQ(Cursor.Layout().RecordBufferSize, 39);
  // Each visible field refers to the field of the same number, so the last one, 8, refers to field
  // 8.
  EXPECT_EQ(Cursor.VisibleFieldDefs()->GetDef(8)->FieldNoReference, 8);
  EXPECT_EQ(Cursor.IndexDefs()->Count(), 1);
  EXPECT_EQ(Cursor.ConstraintDefs()->Count(), 1);
  ASSERT_NE(Cursor.RecordBitmap(), nullptr);
  // Closing removes the cursor from the table's list.
  Cursor.CloseTable();
  EXPECT_TRUE(Table->CursorList().empty());
  EXPECT_FALSE(Cursor.IsOpen());
}

TEST_F(LocalCursorTest, NewRecordsAreNullWithDefaultsAndTheBookmarkLeftAlone) {
  CreateAndOpen();
  Cursor.AllocateCurrentRecord();
  std::uint8_t* r = Cursor.CurrentRecord();
  // Fills the buffer with 0x5A so that the bytes init leaves alone stand out.
  std::memset(r, 0x5A, static_cast<std::size_t>(Cursor.Layout().RecordBufferSize));
  // Without defaults, every null bit is set (0xFF in both bytes, although only 9 bits are used)
  // and bytes 2 to 31 are zeroed; bytes 32 to 38 keep 0x5A.
  Cursor.InternalInitRecord(r, false);
  EXPECT_EQ(r[0], 0xFF);
  EXPECT_EQ(r[1], 0xFF);
  EXPECT_EQ(r[2], 0);
  EXPECT_EQ(r[31], 0);
  for (int i = 32; i < 39; ++i) EXPECT_EQ(r[i], 0x5A) << i;

  // With defaults, field N is not NULL and holds 17.
  Cursor.InternalInitRecord(r, true);
  EXPECT_FALSE(GetBitInBuffer(0, r));
  std::int32_t n = 0;
  EXPECT_TRUE(Cursor.GetFieldData(0, &n, r));
  EXPECT_EQ(n, 17);
  // On a temporary cursor, init with defaults leaves N NULL.
  Cursor.MarkTemporary(true);
  Cursor.InternalInitRecord(r, true);
  EXPECT_TRUE(GetBitInBuffer(0, r));
}

TEST_F(LocalCursorTest, ConstraintViolationsBecomeErrorCodeMinusEight) {
  CreateAndOpen();
  Cursor.AllocateCurrentRecord();
  Cursor.InternalInitRecord(Cursor.CurrentRecord(), true);
  // After init, Must is NULL, so the NOT NULL check fails with -8 and a message naming the
  // constraint, the field and native error 30026.
  EXPECT_FALSE(Cursor.CheckConstraints(true));
  EXPECT_EQ(Cursor.ErrorCode(), -8);
  EXPECT_EQ(Cursor.ErrorMessage(),
            "Constraint '$C_NotNull$Tasks$Must' violated. Value in field 'Must' cannot be null - Native error: 30026");
  std::int32_t one = 1;
  // Setting field 1 clears its NULL, the same check passes, and the code goes back to 0.
  Cursor.SetFieldData(1, &one, Cursor.CurrentRecord());
  EXPECT_TRUE(Cursor.CheckConstraints(true));
  EXPECT_EQ(Cursor.ErrorCode(), 0);
}

// The check of a given record answers for that record whatever the current
// one holds, and leaves the current one where it was.
TEST_F(LocalCursorTest, TheConstraintsOfAGivenRecordAreCheckedNotTheCurrentOnes) {
  CreateAndOpen();
  Cursor.AllocateCurrentRecord();
  std::uint8_t* current = Cursor.CurrentRecord();
  std::uint8_t* given = Cursor.AllocateRecordBuffer();
  std::int32_t one = 1;
  struct Case {
    bool CurrentValid;
    bool GivenValid;
  };
  // In each case the given record and the current one disagree, so a check that read the wrong
  // record would give the wrong answer.
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    Cursor.InternalInitRecord(current, true);
    Cursor.InternalInitRecord(given, true);
    if (c.CurrentValid) Cursor.SetFieldData(1, &one, current);
    if (c.GivenValid) Cursor.SetFieldData(1, &one, given);
    EXPECT_EQ(Cursor.CheckRecordConstraints(given, true), c.GivenValid) << c.GivenValid;
    EXPECT_EQ(Cursor.ErrorCode(), c.GivenValid ? 0 : -8) << c.GivenValid;
    EXPECT_EQ(Cursor.CurrentRecord(), current);
    EXPECT_EQ(Cursor.CheckConstraints(true), c.CurrentValid) << c.CurrentValid;
  }
  Cursor.FreeRecordBuffer(given);
}

TEST_F(LocalCursorTest, IndexesByNameAndFieldRenamesReachTheTable) {
  CreateAndOpen();
  // An unknown index name is refused with 20021.
  EXPECT_EQ(NativeCodeOf([&] { Cursor.DeleteIndex("Nope"); }), 20021);
  // The rename reaches the table's field defs, the cursor's own defs and the index column names.
  Cursor.RenameField("N", "Number");
  EXPECT_EQ(Table->FieldManager()->FieldDefs().GetDef(0)->Name, "Number");
  EXPECT_EQ(Cursor.FieldDefs()->GetDef(0)->Name, "Number");
  EXPECT_EQ(Cursor.GetIndexDefs()->GetIndexDef(0)->GetIndexColumn(0).FieldName, "Number");
  // "byn" finds "ByN", so the name is matched regardless of case.
  Cursor.DeleteIndex("byn");
  EXPECT_EQ(Cursor.IndexDefs()->Count(), 0);
  EXPECT_EQ(Table->IndexManager()->IndexDefs().Count(), 0);
}

// A copy found once for many rows writes what CopyFieldValue writes, a value
// and a NULL alike, between fields of one memory form; a field whose value
// is converted has none.
TEST_F(LocalCursorTest, ACopyAsBytesWritesWhatCopyFieldValueWrites) {
  CreateAndOpen();
  std::uint8_t* from = Cursor.AllocateRecordBuffer();
  std::uint8_t* copied = Cursor.AllocateRecordBuffer();
  std::uint8_t* expected = Cursor.AllocateRecordBuffer();
  const auto size = static_cast<std::size_t>(Cursor.Layout().RecordSize);
  struct TCase {
    std::int32_t Source, Dest;
    bool AsBytes;
  };
  // Integer to integer, small integer to small integer (to a field further
  // on), large integer to integer and integer to small integer.
  for (const TCase c : {TCase{2, 1, true}, TCase{4, 8, true}, TCase{3, 0, false}, TCase{2, 4, false}}) {
    TQXLFieldBytesCopy copy;
    // FieldBytesCopy answers false where the value has to be converted, and the copy object is
    // then not used.
    ASSERT_EQ(Cursor.FieldBytesCopy(c.Source, true, c.Dest, Cursor, copy), c.AsBytes) << c.Source << "->" << c.Dest;
    if (!c.AsBytes) continue;
    for (const bool null : {false, true}) {
      // Init without defaults leaves every field NULL, so in the NULL pass the source stays NULL.
      Cursor.InternalInitRecord(from, false);
      TQXLVariant value;
      // The value depends on the source field, for example 1236 for field 2.
      value.SetAsInteger(1234 + c.Source);
      if (!null) Cursor.SetFieldValue(value, c.Source, true, from);
      // The destination holds another value before, which a NULL leaves.
      for (std::uint8_t* r : {copied, expected}) {
        Cursor.InternalInitRecord(r, false);
        value.SetAsInteger(-7);
        Cursor.SetFieldValue(value, c.Dest, true, r);
      }
      // Both ways write into records that started out equal, so a memcmp over the whole RecordSize
      // shows any difference.
      copy.Apply(from, copied);
      Cursor.CopyFieldValue(c.Source, true, c.Dest, &Cursor, from, expected);
      EXPECT_EQ(std::memcmp(copied, expected, size), 0) << c.Source << "->" << c.Dest << (null ? " NULL" : "");
      // The destination's NULL bit follows the source.
      EXPECT_EQ(GetBitInBuffer(c.Dest, copied), null);
    }
  }
  for (std::uint8_t* r : {from, copied, expected}) Cursor.FreeRecordBuffer(r);
}

TEST_F(LocalCursorTest, DestroyingAnOpenCursorUnregistersIt) {
  Table = nullptr;
  {
    // Destroyed at the end of the block while still open and holding an allocated current record.
    TQXLLocalCursor c;
    c.SetSession(&Session);
    c.SetTableName("Other");
    auto* t = Database->FindOrCreateTableData(&c);
    TQXLFieldDefs fields;
    fields.AddCreated()->SetFieldDefDataType(aftInteger, 0);
    fields.GetDef(0)->Name = "X";
    TQXLIndexDefs none;
    TQXLConstraintDefs noConstraints;
    t->CreateTable(&c, fields, none, noConstraints);
    c.OpenTable(t);
    c.AllocateCurrentRecord();
    EXPECT_EQ(t->CursorList().size(), 1u);
  }
  // The fake cursor only names the table so it can be looked up; the empty list shows that the
  // destructor unregistered the cursor.
  FakeCursor probe("Other");
  EXPECT_TRUE(Database->FindTableData(&probe)->CursorList().empty());
}

TEST(QXLLocalBLOBStream, ReadOnlyStreamsRefuseChangesAndWritesMarkModified) {
  for (TQXLBLOBOpenMode mode : {bomRead, bomWrite}) {
    auto work = std::make_unique<TQXLMemoryStream>();
    TQXLBLOBDescriptor descriptor;
    descriptor.BlockSize = 1024;
    // The compressed stream keeps a reference to the memory stream; moving the owning pointer into
    // the BLOB stream does not move the stream object itself, so that reference stays valid.
    auto compressed = std::make_unique<TQXLCompressedBLOBStream>(*work, descriptor, true, false);
    // 3 is the field number the stream reports back.
    qxl::TQXLLocalBLOBStream s(std::move(compressed), std::move(work), nullptr, mode, 3);
    const char text[] = "hello";
    if (mode == bomRead) {
      // A read-only stream refuses Write with 10115 and SetSize with 10116, and stays unmodified.
      EXPECT_EQ(MessageOf([&] { s.Write(text, 5); }), "Cannot write to read only stream - Native error: 10115");
      EXPECT_EQ(NativeCodeOf([&] { s.SetSize(0); }), 10116);
      EXPECT_FALSE(s.Modified());
      continue;
    }
    // A write-mode stream takes the five bytes, marks itself modified, and reads them back after
    // rewinding.
    EXPECT_EQ(s.Write(text, 5), 5);
    EXPECT_TRUE(s.Modified());
    EXPECT_EQ(s.Size(), 5);
    s.SetPosition(0);
    char back[6] = {};
    EXPECT_EQ(s.Read(back, 5), 5);
    EXPECT_STREQ(back, "hello");
    EXPECT_EQ(s.FieldNo(), 3);
  }
}

// A wide text field keeps zeros after its text whichever way a value comes
// in (written, or copied from another record) and a new record clears it
// whole: the field's bytes are compared with the text and zeros after it,
// and the field behind it keeps its value.
TEST_F(LocalCursorTest, AWideTextFieldKeepsZerosAfterItsText) {
  TQXLFieldDefs fields;
  const std::tuple<const char*, TQXLAdvancedFieldType, std::int32_t> types[] = {
      {"Id", aftInteger, 0}, {"Name", aftString, 100000}, {"After", aftInteger, 0}};
  for (auto& [name, type, size] : types) {
    TQXLFieldDef* f = fields.AddCreated();
    f->Name = name;
    f->SetFieldDefDataType(type, size);
  }
  TQXLIndexDefs indexes;
  TQXLConstraintDefs constraints;
  Table = static_cast<FakeTableData*>(Database->FindOrCreateTableData(&Cursor));
  Table->CreateTable(&Cursor, fields, indexes, constraints);
  Cursor.OpenTable(Table);
  const TQXLFieldDef& name = *Cursor.FieldDefs()->GetDef(1);
  const TQXLFieldDef& after = *Cursor.FieldDefs()->GetDef(2);
  std::uint8_t* r = Cursor.AllocateRecordBuffer();
  std::uint8_t* other = Cursor.AllocateRecordBuffer();
  const auto Write = [&](std::uint8_t* Record, const std::string& Text) {
    TQXLVariant v;
    v.SetAsAnsiString(Text);
    Cursor.SetFieldValue(v, 1, false, Record);
  };
  // Compares all MemoryDataSize bytes of the field in r with the text followed by zeros.
  const auto Holds = [&](const std::string& Text) {
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(name.MemoryDataSize), 0);
    std::memcpy(expected.data(), Text.data(), Text.size());
    const std::uint8_t* field = r + name.MemoryOffset;
    return std::vector<std::uint8_t>(field, field + name.MemoryDataSize) == expected;
  };
  Cursor.InternalInitRecord(r, false);
  Cursor.InternalInitRecord(other, false);
  const std::int32_t seven = 7;
  // After holds 7, which is checked later to show that no write to Name spilled into it.
  Cursor.SetFieldData(2, &seven, r);

  Write(r, std::string(90000, 'L'));
  EXPECT_TRUE(Holds(std::string(90000, 'L')));
  // Writing "ab" over 90000 L's has to clear the L's that follow it.
  Write(r, "ab");
  EXPECT_TRUE(Holds("ab"));
  Write(other, "xyz12345");
  Cursor.CopyFieldValue(1, false, 1, &Cursor, other, r);
  EXPECT_TRUE(Holds("xyz12345"));
  Write(r, std::string(70000, 'M'));
  Write(other, "q");
  // Copying "q" over 70000 M's clears them as well.
  Cursor.CopyFieldValue(1, false, 1, &Cursor, other, r);
  EXPECT_TRUE(Holds("q"));
  std::int32_t kept = 0;
  EXPECT_TRUE(Cursor.GetFieldData(2, &kept, r));
  EXPECT_EQ(kept, 7);
  TQXLVariant read;
  Cursor.ReadFieldValue(read, 1, false, r);
  // The value read back is 2 bytes in size, not the field's width.
  EXPECT_EQ(read.DataSize(), 2);
  EXPECT_EQ(read.GetAsAnsiString(), "q");

  Write(r, std::string(80000, 'N'));
  // Init without defaults zeroes the whole wide field and After, and sets the null bits again.
  Cursor.InternalInitRecord(r, false);
  EXPECT_TRUE(Holds(""));
  EXPECT_EQ(std::memcmp(r + after.MemoryOffset, "\0\0\0\0", 4), 0);
  EXPECT_EQ(r[0], 0xFF);
  Cursor.FreeRecordBuffer(r);
  Cursor.FreeRecordBuffer(other);
}
