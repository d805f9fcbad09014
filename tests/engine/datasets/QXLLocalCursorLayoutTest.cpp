// The local cursor's record buffer over a table of every column type: null
// bitmap, fields one after another, the record's identity and the flag byte
// behind them, and each type's value stored and read back unchanged, or NULL.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/storage/memory/QXLMemoryDatabaseData.h"

using namespace qxl;

namespace {

// One column of the test table. Size is given for the character and string types and is 0 for the
// rest.
struct TColumn {
  TQXLAdvancedFieldType Type;
  std::int32_t Size;
  Variant Value;  // empty: left NULL (BLOB values travel through streams)
};

// One column per type, named F0 onward in this order: 25 columns. Empty values are the two
// auto-increment columns and the three BLOB types.
const TColumn Columns[] = {
    {aftChar, 5, "abc"},
    {aftString, 20, "text"},
    {aftWideChar, 5, u"w\u00e9"},
    {aftWideString, 12, u"wide \u00fc"},
    {aftShortint, 0, std::int32_t{-7}},
    {aftSmallint, 0, std::int32_t{-300}},
    {aftInteger, 0, std::int32_t{-70000}},
    {aftLargeint, 0, std::int64_t{1} << 40},
    {aftByte, 0, std::int32_t{200}},
    {aftWord, 0, std::int32_t{60000}},
    {aftCardinal, 0, std::int64_t{4000000000}},
    {aftAutoInc, 0, {}},
    {aftAutoIncLargeint, 0, {}},
    {aftSingle, 0, 2.5},
    {aftDouble, 0, -1.25},
    {aftExtended, 0, 3.5},
    {aftBoolean, 0, true},
    {aftCurrency, 0, Variant::Currency(12.34)},
    {aftDate, 0, Variant::Date(45000.0)},
    {aftTime, 0, Variant::Date(0.5)},
    {aftDateTime, 0, Variant::Date(45000.25)},
    {aftTimeStamp, 0, Variant::Date(45000.75)},
    {aftBlob, 0, {}},
    {aftMemo, 0, {}},
    {aftWideMemo, 0, {}},
};
constexpr std::int32_t ColumnCount = static_cast<std::int32_t>(std::size(Columns));

class LocalCursorLayoutTest : public ::testing::Test {
protected:
  // Registers one memory database, connects the session to it and creates "AllTypes" from these
  // field definitions with no indexes or constraints. The table is then opened and a current
  // record is allocated, which EveryTypesValueAndNullComeBackAsStored writes into.
  void SetUp() override {
    Databases.Add(std::make_unique<TQXLMemoryDatabaseData>());
    Session.FDatabaseName = "MEMORY";
    Session.SetConnected(true);
    Cursor.SetSession(&Session);
    Cursor.SetTableName("AllTypes");
    TQXLFieldDefs fields;
    for (std::int32_t i = 0; i < ColumnCount; ++i) {
      TQXLFieldDef* f = fields.AddCreated();
      f->Name = "F" + std::to_string(i);
      f->SetFieldDefDataType(Columns[i].Type, Columns[i].Size);
    }
    TQXLIndexDefs indexes;
    TQXLConstraintDefs constraints;
    Cursor.CreateTable(fields, indexes, constraints);
    Cursor.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    Cursor.AllocateCurrentRecord();
  }

  TQXLDatabaseDataList Databases;
  // Built from Databases, so Databases must be declared before it.
  TQXLLocalSession Session{Databases};
  TQXLLocalCursor Cursor;
};

}  // namespace

TEST_F(LocalCursorLayoutTest, FieldsFollowTheNullBitmapAndTheIdentityAndFlagFollowThem) {
  ASSERT_EQ(Cursor.FieldDefs()->Count(), ColumnCount);
  // One null bit per column: 25 columns need (25 + 7) / 8 = 4 bytes, so the first field starts at
  // offset 4.
  const std::int32_t bitmap = (ColumnCount + 7) / 8;
  EXPECT_EQ(Cursor.Layout().FieldValuesOffset, bitmap);
  std::int32_t next = bitmap;
  for (std::int32_t i = 0; i < ColumnCount; ++i) {
    const TQXLFieldDef& f = *Cursor.FieldDefs()->GetDef(i);
    SCOPED_TRACE(f.Name);
    // Each field starts where the previous one ended, with no padding between them.
    EXPECT_EQ(f.MemoryOffset, next);
    EXPECT_GT(f.MemoryDataSize, 0);
    EXPECT_EQ(Cursor.VisibleFieldDefs()->GetDef(i)->FieldNoReference, i);
    next += f.MemoryDataSize;
  }
  EXPECT_EQ(Cursor.Layout().BookmarkOffset, next);
  EXPECT_EQ(Cursor.Layout().KeyOffset, next);
  // The key info, then a byte per field: the fit of the value searched.
  EXPECT_EQ(Cursor.Layout().KeyBufferSize, next + 6 + ColumnCount);
  // After the fields come the 6-byte record identity and the flag byte. There are no calculated
  // fields, so the buffer size and the calculated-fields offset equal the record size.
  EXPECT_EQ(Cursor.Layout().RecordSize, next + 7);
  EXPECT_EQ(Cursor.Layout().RecordBufferSize, next + 7);
  EXPECT_EQ(Cursor.Layout().CalculatedFieldsOffset, next + 7);
}

TEST_F(LocalCursorLayoutTest, EveryTypesValueAndNullComeBackAsStored) {
  std::uint8_t* r = Cursor.CurrentRecord();
  // Runs twice: first storing every non-empty value, then a record with every field left null.
  // Each pass inserts one record, which is why the test ends expecting two.
  for (bool nulls : {false, true}) {
    SCOPED_TRACE(nulls);
    Cursor.InternalInitRecord(r, true);
    for (std::int32_t i = 0; i < ColumnCount && !nulls; ++i) {
      if (Columns[i].Value.IsEmpty()) continue;
      SCOPED_TRACE(i);
      TQXLVariant v;
      v.SetAsVariant(Columns[i].Value);
      ASSERT_NO_THROW(Cursor.SetFieldValue(v, i, false));
    }
    Cursor.InternalPost(true);
    ASSERT_EQ(Cursor.ErrorCode(), 0);
    TQXLPageItemID identity{};
    std::memcpy(&identity, r + Cursor.Layout().BookmarkOffset, sizeof identity);
    EXPECT_EQ(identity, Cursor.CurrentRecordID());
    EXPECT_EQ(r[Cursor.Layout().BookmarkOffset + 6], bfInserted);
    // Keeps the posted field bytes up to the bookmark, to be compared with the reread.
    const std::vector<std::uint8_t> posted(r, r + Cursor.Layout().BookmarkOffset);

    // Overwrites the whole buffer with a non-zero pattern, so a field the reread fails to write
    // would not match the posted bytes.
    std::memset(r, 0xA5, static_cast<std::size_t>(Cursor.Layout().RecordBufferSize));
    Cursor.MarkFirstPosition(false);
    Cursor.MarkLastPosition(false);
    ASSERT_EQ(Cursor.GetRecordBuffer(grmCurrent), grrOK);
    for (std::int32_t i = 0; i < ColumnCount; ++i) {
      const TQXLFieldDef& f = *Cursor.FieldDefs()->GetDef(i);
      SCOPED_TRACE(f.Name);
      const bool autoInc = Columns[i].Type == aftAutoInc || Columns[i].Type == aftAutoIncLargeint;
      // Auto-increment columns come back filled in both passes, even in the all-null one. Other
      // empty columns, the BLOBs, stay null. Every other column is null only in the second pass.
      const bool expectNull = Columns[i].Value.IsEmpty() ? !autoInc : nulls;
      EXPECT_EQ(GetBitInBuffer(i, r), expectNull);
      if (expectNull) continue;
      // Compares DiskDataSize bytes, which may be fewer than the field's MemoryDataSize.
      EXPECT_EQ(std::memcmp(r + f.MemoryOffset, posted.data() + f.MemoryOffset,
                            static_cast<std::size_t>(f.DiskDataSize)),
                0);
    }
  }
  EXPECT_EQ(Cursor.GetRecordCount(), 2);
}
