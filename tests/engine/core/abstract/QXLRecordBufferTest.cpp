// Reading and writing one field of a memory record buffer: every type's
// round trip, the widened types, NULL and empty text, and the errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/abstract/QXLRecordBuffer.h"
#include "tests/support/EngineErrors.h"

namespace qxl {}
using namespace qxl;

namespace {

// Adding a field recalculates the offsets and refills the whole record with 0xEE, so any bytes
// written before the latest Add are lost.
struct Table {
  TQXLFieldDefs Defs;
  std::vector<std::uint8_t> Record;

  TQXLFieldDef& Add(TQXLAdvancedFieldType Type, std::int32_t Size = 0) {
    TQXLFieldDef* f = Defs.AddCreated();
    // The name uses the count after adding, so the first field is F1 and the second F2.
    f->Name = "F" + std::to_string(Defs.Count());
    f->SetFieldDefDataType(Type, Size);
    Defs.RecalcFieldOffsets();
    Record.assign(static_cast<std::size_t>(Defs.GetMemoryRecordBufferSize()), 0xEE);
    return *f;
  }
};

// Types whose dataset form is their memory form, byte for byte.
const TQXLAdvancedFieldType PlainTypes[] = {
    aftChar,       aftString,     aftWideChar,  aftWideString, aftSmallint, aftInteger, aftLargeint,
    aftByte,       aftWord,       aftAutoInc,   aftAutoIncShortint, aftAutoIncSmallint, aftAutoIncInteger,
    aftAutoIncLargeint, aftAutoIncByte, aftAutoIncWord, aftAutoIncCardinal, aftDouble, aftBoolean,
    aftCurrency,   aftDate,       aftTime,      aftDateTime,   aftTimeStamp, aftBytes,  aftVarBytes, aftGuid};

}  // namespace

TEST(QXLRecordBuffer, PlainTypesRoundTripTheirMemoryBytes) {
  // Each type is placed as the second field, with size 8, in a fresh table.
  for (TQXLAdvancedFieldType type : PlainTypes) {
    Table t;
    t.Add(aftInteger);  // field 0, so that the tested field is not at the bitmap
    TQXLFieldDef& f = t.Add(type, 8);
    std::vector<std::uint8_t> in(static_cast<std::size_t>(f.MemoryDataSize));
    // Letters from 'A' onward make a byte pattern that is easy to recognise and never 0, so text
    // types do not see it as empty.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(0x41 + i % 26);
    // The null bit is set first, so the write is seen clearing it.
    qxl::SetBitInBuffer(true, 1, t.Record.data());
    SetFieldDataToRecordBuffer(1, t.Defs, in.data(), t.Record.data());
    std::vector<std::uint8_t> out(in.size(), 0);
    EXPECT_TRUE(GetFieldDataFromRecordBuffer(1, t.Defs, out.data(), t.Record.data())) << int(type);
    EXPECT_EQ(out, in) << int(type);
    EXPECT_FALSE(qxl::GetBitInBuffer(1, t.Record.data())) << int(type);
    // The neighbouring field's bytes are untouched.
    EXPECT_EQ(t.Record[static_cast<std::size_t>(t.Defs.GetDef(0)->MemoryOffset)], 0xEE) << int(type);
  }
}

TEST(QXLRecordBuffer, WidenedTypesTravelInTheirDatasetForm) {
  Table t;
  t.Add(aftShortint);
  t.Add(aftCardinal);
  t.Add(aftSingle);
  t.Add(aftExtended);
  std::int16_t shortint = -1;
  std::int64_t cardinal = 4294967295LL;
  double single = 1.5, extended = -2.25;
  // Each widened value is passed in its dataset width: a 16-bit SHORTINT, a 64-bit CARDINAL and
  // doubles for SINGLE and EXTENDED.
  SetFieldDataToRecordBuffer(0, t.Defs, &shortint, t.Record.data());
  SetFieldDataToRecordBuffer(1, t.Defs, &cardinal, t.Record.data());
  SetFieldDataToRecordBuffer(2, t.Defs, &single, t.Record.data());
  SetFieldDataToRecordBuffer(3, t.Defs, &extended, t.Record.data());
  // The SHORTINT −1 is stored as the single byte 0xFF.
  EXPECT_EQ(t.Record[static_cast<std::size_t>(t.Defs.GetDef(0)->MemoryOffset)], 0xFF);

  std::int16_t shortintOut = 0;
  std::int64_t cardinalOut = 0;
  double singleOut = 0, extendedOut = 0;
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(0, t.Defs, &shortintOut, t.Record.data()));
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(1, t.Defs, &cardinalOut, t.Record.data()));
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(2, t.Defs, &singleOut, t.Record.data()));
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(3, t.Defs, &extendedOut, t.Record.data()));
  EXPECT_EQ(shortintOut, -1);
  EXPECT_EQ(cardinalOut, 4294967295LL);
  EXPECT_EQ(singleOut, 1.5);
  EXPECT_EQ(extendedOut, -2.25);
}

TEST(QXLRecordBuffer, AWidenedValueItsFieldCannotHoldIsRefusedNotCut) {
  Table t;
  t.Add(aftShortint);
  t.Add(aftCardinal);
  // Both null bits are set, so a refused write that cleared one would change the record.
  qxl::SetBitInBuffer(true, 0, t.Record.data());
  qxl::SetBitInBuffer(true, 1, t.Record.data());
  const std::vector<std::uint8_t> before = t.Record;
  for (const std::int16_t shortint : {std::int16_t{128}, std::int16_t{-129}, std::int16_t{300}})
    EXPECT_EQ(MessageOf([&] { SetFieldDataToRecordBuffer(0, t.Defs, &shortint, t.Record.data()); }),
              "Value " + std::to_string(shortint) + " does not fit field 'F1' - Native error: 30526");
  for (const std::int64_t cardinal : {std::int64_t{-1}, std::int64_t{4294967296}})
    EXPECT_EQ(MessageOf([&] { SetFieldDataToRecordBuffer(1, t.Defs, &cardinal, t.Record.data()); }),
              "Value " + std::to_string(cardinal) + " does not fit field 'F2' - Native error: 30526");
  // Nothing written, the null bits included.
  EXPECT_EQ(t.Record, before);
  // The limits themselves are accepted: −128 for the SHORTINT and 4294967295 for the CARDINAL.
  const std::int16_t lowest = -128;
  const std::int64_t highest = 4294967295LL;
  SetFieldDataToRecordBuffer(0, t.Defs, &lowest, t.Record.data());
  SetFieldDataToRecordBuffer(1, t.Defs, &highest, t.Record.data());
  std::int16_t lowestOut = 0;
  std::int64_t highestOut = 0;
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(0, t.Defs, &lowestOut, t.Record.data()));
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(1, t.Defs, &highestOut, t.Record.data()));
  EXPECT_EQ(lowestOut, -128);
  EXPECT_EQ(highestOut, 4294967295LL);
}

TEST(QXLRecordBuffer, NullAndEmptyTextStoreNullAndLeaveTheCallersBuffer) {
  struct Case {
    TQXLAdvancedFieldType Type;
    std::vector<std::uint8_t> Input;  // empty: a null buffer
  };
  // A leading zero byte, or a zero character for the wide types, marks empty text; the empty Input
  // of the INTEGER case stands for a null data pointer.
  const Case cases[] = {
      {aftString, {0, 'x', 'y'}},  {aftChar, {0}},           {aftGuid, {0, '{'}},
      {aftWideString, {0, 0, 'a', 0}}, {aftWideChar, {0, 0}}, {aftInteger, {}},
  };
  for (const Case& c : cases) {
    Table t;
    TQXLFieldDef& f = t.Add(c.Type, 10);
    std::vector<std::uint8_t> before = t.Record;
    // Empty text and a null pointer both store NULL.
    SetFieldDataToRecordBuffer(0, t.Defs, c.Input.empty() ? nullptr : c.Input.data(), t.Record.data());
    EXPECT_TRUE(qxl::GetBitInBuffer(0, t.Record.data())) << int(c.Type);
    // Only the null bit changed.
    EXPECT_TRUE(std::equal(t.Record.begin() + f.MemoryOffset, t.Record.end(), before.begin() + f.MemoryOffset));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(f.MemoryDataSize), 0x5A);
    // Reading a NULL field returns false and writes nothing into the caller's 0x5A-filled buffer.
    EXPECT_FALSE(GetFieldDataFromRecordBuffer(0, t.Defs, out.data(), t.Record.data()));
    EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0x5A));
  }
}

TEST(QXLRecordBuffer, NullBufferIsANullTestAndBlobsAreNotCopied) {
  Table t;
  t.Add(aftInteger);
  t.Add(aftBlob);
  t.Record[0] = 0;  // both fields present
  // A null output buffer only tests for presence, so the call returns true for the present field.
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(0, t.Defs, nullptr, t.Record.data()));
  std::uint8_t out[16] = {};
  EXPECT_TRUE(GetFieldDataFromRecordBuffer(1, t.Defs, out, t.Record.data()));
  // The record's BLOB bytes are 0xEE, so the 0 still in out shows that nothing was copied, even
  // though the call returned true.
  EXPECT_EQ(out[0], 0);
  qxl::SetBitInBuffer(true, 0, t.Record.data());
  EXPECT_FALSE(GetFieldDataFromRecordBuffer(0, t.Defs, nullptr, t.Record.data()));
}

TEST(QXLRecordBuffer, BadFieldNumbersAndNullBuffersRaiseTheirCodes) {
  Table t;
  t.Add(aftInteger);
  std::int32_t v = 0;
  // Field numbers past the count and negative ones raise 10000 on reading, a null record raises
  // 10003, and a bad number on writing raises 10004.
  EXPECT_EQ(NativeCodeOf([&] { GetFieldDataFromRecordBuffer(1, t.Defs, &v, t.Record.data()); }), 10000);
  EXPECT_EQ(NativeCodeOf([&] { GetFieldDataFromRecordBuffer(-1, t.Defs, &v, t.Record.data()); }), 10000);
  EXPECT_EQ(NativeCodeOf([&] { GetFieldDataFromRecordBuffer(0, t.Defs, &v, nullptr); }), 10003);
  EXPECT_EQ(NativeCodeOf([&] { SetFieldDataToRecordBuffer(1, t.Defs, &v, t.Record.data()); }), 10004);
  EXPECT_EQ(NativeCodeOf([&] { SetFieldDataToRecordBuffer(-3, t.Defs, &v, t.Record.data()); }), 10004);
  EXPECT_EQ(MessageOf([&] { GetFieldDataFromRecordBuffer(5, t.Defs, &v, t.Record.data()); }),
            "Invalid field number - FieldNo = 5, FieldCount = 1 - Native error: 10000");
}

TEST(QXLRecordBuffer, ADamagedLayoutIsRefusedNotOverrun) {
  Table t;
  TQXLFieldDef& f = t.Add(aftInteger);
  t.Record[0] = 0;
  // An offset of 0 would place the field's data over the null bitmap, so reading raises 10002 and
  // writing raises some nonzero code.
  f.MemoryOffset = 0;  // would overlay the null bitmap
  std::int32_t v = 7;
  EXPECT_EQ(NativeCodeOf([&] { GetFieldDataFromRecordBuffer(0, t.Defs, &v, t.Record.data()); }), 10002);
  EXPECT_NE(NativeCodeOf([&] { SetFieldDataToRecordBuffer(0, t.Defs, &v, t.Record.data()); }), 0);
}

TEST(QXLRecordBuffer, CompareBytes) {
  const char a[] = "abcd", b[] = "abXd";
  // The strings first differ at index 2, so the first 2 bytes compare equal and all 4 do not.
  EXPECT_TRUE(CompareBytes(a, b, 2));
  EXPECT_FALSE(CompareBytes(a, b, 4));
  EXPECT_TRUE(CompareBytes(a, b, 0));
  // A length of zero or less compares nothing and counts as equal.
  EXPECT_TRUE(CompareBytes(a, b, -5));
  // A null first pointer raises 10122 and a null second pointer raises 10123.
  EXPECT_EQ(NativeCodeOf([&] { CompareBytes(nullptr, b, 1); }), 10122);
  EXPECT_EQ(NativeCodeOf([&] { CompareBytes(a, nullptr, 1); }), 10123);
}
