// The field manager: record forms and their conversion (one record at a
// time and by a plan for many), change detection,
// auto-increment counters with their stored block, and column defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLFieldManager.h"
#include "engine/core/abstract/QXLRecordConversion.h"
#include "tests/engine/core/QXLTestExpression.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/FakeSession.h"

using namespace qxl;

namespace {

using Buffer = std::vector<std::uint8_t>;

// Each test builds its own fields through Add and must call Done before using offsets, record
// sizes or counters, because Done recalculates the field offsets and then seeds the counters from
// each field's initial value.
class FieldManagerTest : public ::testing::Test {
protected:
  // Constructed with nullptr and shared by every test of this fixture; tests that need a fresh set
  // of counters per case build a local manager instead.
  TQXLBaseFieldManager Manager{nullptr};

  TQXLFieldDef& Add(const char* Name, TQXLAdvancedFieldType Type, std::int32_t Size = 0) {
    TQXLFieldDef* f = Manager.FieldDefs().AddCreated();
    f->Name = Name;
    // The count is read after AddCreated, so the first field gets 101, the second 102, and so on.
    f->ObjectID = 100 + Manager.FieldDefs().Count();
    f->SetFieldDefDataType(Type, Size);
    return *f;
  }
  void Done() {
    Manager.RecalcFieldOffsets();
    Manager.InitLastAutoIncValues();
  }
  // The size comes from the current definitions, so this is only meaningful after Done has
  // recalculated the offsets.
  Buffer MemoryRecord(std::uint8_t Fill = 0) const {
    return Buffer(static_cast<std::size_t>(Manager.FieldDefs().GetMemoryRecordBufferSize()), Fill);
  }
  const TQXLFieldDef& Field(std::int32_t i) const { return *Manager.FieldDefs().GetDef(i); }
};

// Sets all five counter settings in one call and returns the same field, so it can wrap the result
// of Add.
TQXLFieldDef& Autoinc(TQXLFieldDef& f, std::int64_t Initial, std::int64_t Increment, std::int64_t Min,
                      std::int64_t Max, bool Cycled) {
  f.AutoincInitialValue = Initial;
  f.AutoincIncrement = Increment;
  f.AutoincMinValue = Min;
  f.AutoincMaxValue = Max;
  f.AutoincCycled = Cycled;
  return f;
}

}  // namespace

TEST_F(FieldManagerTest, StoredFormKeepsOnlyTheBlobReference) {
  Add("Id", aftInteger);
  Add("Text", aftMemo);
  Add("Flag", aftBoolean);
  Done();
  const TQXLFieldDefs& defs = Manager.FieldDefs();
  // The memo field takes 10 bytes in memory but stores only 6, so its last 4 bytes exist in memory
  // only.
  EXPECT_EQ(Field(1).MemoryDataSize, 10);
  EXPECT_EQ(Field(1).DiskDataSize, 6);
  // Of the three fields only the memo's sizes differ, so the whole memory record is exactly 4
  // bytes larger than the stored one.
  EXPECT_EQ(defs.GetMemoryRecordBufferSize() - defs.GetDiskRecordBufferSize(), 4);

  Buffer mem = MemoryRecord();
  // Numbering the bytes from 1 gives each byte of this short record a distinct nonzero value, so a
  // byte copied to the wrong place shows up.
  for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<std::uint8_t>(i + 1);
  Buffer disk(static_cast<std::size_t>(defs.GetDiskRecordBufferSize()), 0xCC);
  Manager.MemRecordBufferToDiskRecordBuffer(mem.data(), disk.data());
  // The boolean comes after the memo, so its stored offset is 4 bytes lower than its memory
  // offset; this checks that the conversion follows the per-field offsets.
  EXPECT_EQ(disk[static_cast<std::size_t>(Field(2).DiskOffset)], mem[static_cast<std::size_t>(Field(2).MemoryOffset)]);

  // Filled with 0xCC so that any byte the read-back does not write stays visible.
  Buffer back = MemoryRecord(0xCC);
  Manager.DiskRecordBufferToMemRecordBuffer(disk.data(), back.data());
  // Equal even though the memo's memory-only tail differs, because the comparison skips that tail.
  EXPECT_TRUE(Manager.CompareRecordBuffers(mem.data(), back.data()));
  // The memory-only part of the BLOB field comes back as zeros.
  const auto blobTail = static_cast<std::size_t>(Field(1).MemoryOffset + 6);
  // The tail starts 6 bytes into the memo field, right after its stored part.
  EXPECT_EQ(Buffer(back.begin() + blobTail, back.begin() + blobTail + 4), Buffer(4, 0));
  EXPECT_EQ(Buffer(back.begin(), back.begin() + blobTail), Buffer(mem.begin(), mem.begin() + blobTail));
}

// The stored form read back as the conversion is defined: every byte zero,
// then the null bitmap and each field's stored bytes at its memory offset.
Buffer ReadBackFieldByField(const TQXLFieldDefs& Defs, const Buffer& Disk, std::size_t MemorySize) {
  // Starting from zeros is what makes the memory-only bytes of each BLOB field read back as zero.
  Buffer mem(MemorySize, 0);
  // Skipped for a layout without fields, where the bitmap has no bytes.
  if (Defs.NullBitmapSize() > 0) std::memcpy(mem.data(), Disk.data(), static_cast<std::size_t>(Defs.NullBitmapSize()));
  for (std::int32_t i = 0; i < Defs.Count(); ++i) {
    const TQXLFieldDef& f = *Defs.GetDef(i);
    // Only DiskDataSize bytes are copied, so for a memo the 4 memory-only bytes keep their zeros.
    std::memcpy(mem.data() + f.MemoryOffset, Disk.data() + f.DiskOffset, static_cast<std::size_t>(f.DiskDataSize));
  }
  return mem;
}

TEST_F(FieldManagerTest, ReadBackMatchesTheFieldByFieldConversionForEveryLayout) {
  struct Layout {
    const char* Name;
    std::vector<TQXLAdvancedFieldType> Types;
    // Moves the second field's memory offset by this many bytes after the
    // offsets were computed (0: the layout as computed).
    std::int32_t Shift = 0;
  };
  // Nineteen fields need 19 null bits, which take three bytes of bitmap.
  const std::vector<TQXLAdvancedFieldType> many(19, aftInteger);
  const std::vector<Layout> layouts = {
      {"no BLOB", {aftInteger, aftString, aftDate, aftLargeint}},
      {"BLOB first", {aftMemo, aftInteger, aftString}},
      {"BLOB last", {aftInteger, aftSmallint, aftBlob}},
      {"two BLOBs side by side", {aftInteger, aftMemo, aftBlob, aftBoolean}},
      {"only BLOBs", {aftMemo, aftWideMemo}},
      {"a bitmap of three bytes", many},
      {"no field", {}},
      {"offsets not following the sizes", {aftInteger, aftInteger, aftMemo, aftInteger}, 2},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.Name);
    // Clearing lets one fixture manager be reused for every layout in turn.
    Manager.FieldDefs().Clear();
    // Only string fields get an explicit size of 12; every other type passes 0.
    for (std::size_t i = 0; i < layout.Types.size(); ++i)
      Add(("F" + std::to_string(i)).c_str(), layout.Types[i], layout.Types[i] == aftString ? 12 : 0);
    Done();
    // Applied after Done, so the stored offsets stay as computed while the second field's memory
    // offset is 2 bytes off; the reference read-back follows MemoryOffset and so must the code
    // under test.
    if (layout.Shift != 0) Manager.FieldDefs().GetDef(1)->MemoryOffset += layout.Shift;
    const TQXLFieldDefs& defs = Manager.FieldDefs();
    Buffer disk(static_cast<std::size_t>(defs.GetDiskRecordBufferSize()));
    // 7*i+1 gives neighbouring bytes different values, so a field read from the wrong stored
    // offset gives different bytes.
    for (std::size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<std::uint8_t>(7 * i + 1);
    // Room past the record's end shows a write beyond it.
    const std::size_t memorySize = static_cast<std::size_t>(defs.GetMemoryRecordBufferSize()) + 8;
    Buffer back(memorySize, 0xCC);
    Manager.DiskRecordBufferToMemRecordBuffer(disk.data(), back.data());
    Buffer expected = ReadBackFieldByField(defs, disk, memorySize);
    std::fill(expected.end() - 8, expected.end(), 0xCC);
    EXPECT_EQ(back, expected);
    // The plan a walk works out once gives the same bytes.
    Buffer planned(memorySize, 0xCC);
    // The plan is built from the definitions once and then applied, and it must produce exactly
    // the same bytes as the direct conversion.
    TQXLDiskToMemoryPlan(defs).Apply(disk.data(), planned.data());
    EXPECT_EQ(planned, expected);
  }
}

TEST_F(FieldManagerTest, CompareRecordBuffersLooksAtNullsAndStoredBytesOnly) {
  Add("Id", aftInteger);
  Add("Pic", aftBlob);
  Done();
  // Both records start all zero, so every field is present and all bytes agree.
  Buffer a = MemoryRecord(), b = MemoryRecord();
  const auto blob = static_cast<std::size_t>(Field(1).MemoryOffset);
  b[blob + 9] = 0x77;  // the never-stored cache handle
  EXPECT_TRUE(Manager.CompareRecordBuffers(a.data(), b.data()));
  // Byte 5 is the last of the memo's 6 stored bytes, so changing it must make the records differ.
  b[blob + 5] = 0x01;  // part of the stored reference
  EXPECT_FALSE(Manager.CompareRecordBuffers(a.data(), b.data()));
  Buffer c = MemoryRecord();
  // Setting only field 0's null bit makes the records differ, although every data byte is the
  // same.
  qxl::SetBitInBuffer(true, 0, c.data());
  EXPECT_FALSE(Manager.CompareRecordBuffers(a.data(), c.data()));
}

TEST_F(FieldManagerTest, IncrementFollowsStepMaximumAndCycle) {
  struct Case {
    std::int64_t Start, Increment, Min, Max;
    bool Cycled;
    // None of these cases expects a real value of 0, so 0 can serve as the mark for a refused
    // draw.
    std::int64_t Expected;  // 0: 20160 expected
  };
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {10, 0, 0, 0, false, 11},      // increment 0 counts as 1; maximum 0 is none
      {10, 5, 0, 100, false, 15},
      {3, 1, 1, 3, true, 1},         // cycled: the minimum, not minimum plus step
      {3, 2, 1, 3, true, 1},
      {3, 1, 1, 3, false, 0},
      {top, 1, 7, top, true, 7},     // past the 64-bit range cycles too
      {top, 1, 7, 0, false, 0},      // and without a cycle is refused, not wrapped
      {-5, -2, -100, 0, false, -7},
  };
  for (const Case& c : cases) {
    // A fresh manager per case keeps one case's counter from carrying over into the next.
    TQXLBaseFieldManager m(nullptr);
    TQXLFieldDef* f = m.FieldDefs().AddCreated();
    f->Name = "N";
    f->SetFieldDefDataType(aftAutoIncLargeint, 0);
    Autoinc(*f, c.Start, c.Increment, c.Min, c.Max, c.Cycled);
    // Seeds the counter with the start value, so the first draw returns Start plus the step; for
    // example, 10 + 5 gives 15, below the maximum 100.
    m.InitLastAutoIncValues();
    if (c.Expected == 0)
      EXPECT_EQ(NativeCodeOf([&] { m.IncrementAutoinc(0); }), 20160) << c.Start << "+" << c.Increment;
    else
      EXPECT_EQ(m.IncrementAutoinc(0), c.Expected) << c.Start << "+" << c.Increment;
  }
}

// Each case draws twice. The first draw reaches the type's end, for example 126 + 1 = 127 for a
// SHORTINT. The second draw then either wraps to the minimum, limited to the type's range, or is
// refused.
TEST_F(FieldManagerTest, ACounterGivesNoValueItsFieldTypeCannotStore) {
  struct Case {
    const char* Name;
    TQXLAdvancedFieldType Type;
    std::int64_t Start, Increment, Min, Max;
    bool Cycled;
    std::int64_t First;  // the first value drawn
    // A refused counter that stands at the type's end stays there, as in 127 for a SHORTINT.
    bool Refused;        // the second draw raises 20160 ...
    std::int64_t Then;   // ... and the counter stays here; else the second value
  };
  const std::int64_t none = 0, top = std::numeric_limits<std::int64_t>::max(),
                     bottom = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {"SHORTINT", aftAutoIncShortint, 126, 1, 0, top, false, 127, true, 127},
      {"SHORTINT cycled", aftAutoIncShortint, 126, 1, 0, top, true, 127, false, 0},
      {"SHORTINT cycled, minimum below the type's", aftAutoIncShortint, 126, 1, -1000, top, true, 127, false, -128},
      {"SHORTINT counting down", aftAutoIncShortint, -127, -1, 0, top, false, -128, true, -128},
      {"BYTE", aftAutoIncByte, 254, 1, 0, none, false, 255, true, 255},
      {"BYTE cycled", aftAutoIncByte, 254, 1, 0, top, true, 255, false, 0},
      {"BYTE cycled, minimum below the type's", aftAutoIncByte, 254, 1, -5, top, true, 255, false, 0},
      {"BYTE cycled, minimum above the type's", aftAutoIncByte, 254, 1, 300, top, true, 255, true, 255},
      {"BYTE, maximum above the type's", aftAutoIncByte, 254, 1, 0, 1000, false, 255, true, 255},
      {"BYTE, a step past the end", aftAutoIncByte, 250, 5, 0, top, false, 255, true, 255},
      {"SMALLINT", aftAutoIncSmallint, 32766, 1, 0, top, false, 32767, true, 32767},
      {"SMALLINT cycled", aftAutoIncSmallint, 32766, 1, 1, top, true, 32767, false, 1},
      {"WORD", aftAutoIncWord, 65534, 1, 0, top, false, 65535, true, 65535},
      {"WORD cycled", aftAutoIncWord, 65534, 1, 0, top, true, 65535, false, 0},
      {"AUTOINC", aftAutoInc, 2147483646, 1, 0, top, false, 2147483647, true, 2147483647},
      {"INTEGER", aftAutoIncInteger, 2147483646, 1, 0, top, false, 2147483647, true, 2147483647},
      {"INTEGER cycled", aftAutoIncInteger, 2147483646, 1, 0, top, true, 2147483647, false, 0},
      {"CARDINAL", aftAutoIncCardinal, 4294967294, 1, 0, top, false, 4294967295, true, 4294967295},
      {"CARDINAL cycled", aftAutoIncCardinal, 4294967294, 1, 0, top, true, 4294967295, false, 0},
      {"LARGEINT", aftAutoIncLargeint, top - 1, 1, 0, top, false, top, true, top},
      {"LARGEINT cycled, the lowest minimum", aftAutoIncLargeint, top - 1, 1, bottom, top, true, top, false, bottom},
      // Below the type's end the declared maximum is kept as it always was:
      // each refused draw moves the counter on past it.
      {"BYTE, maximum below the type's", aftAutoIncByte, 99, 1, 0, 100, false, 100, true, 102},
  };
  // In the last case the declared maximum 100 lies below the byte's end 255. The start 99 gives
  // 100, and the two refused draws leave the counter at 101 and then at 102.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TQXLBaseFieldManager m(nullptr);
    TQXLFieldDef* f = m.FieldDefs().AddCreated();
    f->Name = "N";
    f->SetFieldDefDataType(c.Type, 0);
    Autoinc(*f, c.Start, c.Increment, c.Min, c.Max, c.Cycled);
    m.InitLastAutoIncValues();
    EXPECT_EQ(m.IncrementAutoinc(0), c.First);
    // Drawing twice after the refusal checks that a refused counter keeps refusing and does not
    // wrap later.
    if (c.Refused) {
      EXPECT_EQ(NativeCodeOf([&] { m.IncrementAutoinc(0); }), 20160);
      EXPECT_EQ(NativeCodeOf([&] { m.IncrementAutoinc(0); }), 20160) << "a refused counter gave a value later";
      EXPECT_EQ(m.LastAutoIncValues()[0], c.Then);
    } else {
      // For cycled cases the wrap uses the minimum, limited to the type: −1000 becomes −128 for a
      // SHORTINT and −5 becomes 0 for a BYTE, while a minimum of 300 lies past a BYTE's range, so
      // that case is refused instead.
      EXPECT_EQ(m.IncrementAutoinc(0), c.Then);
    }
  }
}

TEST_F(FieldManagerTest, ADrawnValueIsWrittenWholeAtTheEndOfTheRange) {
  // A maximum of 0 means no declared maximum, so the limit is the byte's 255, and 254 + 1 reaches
  // it exactly.
  Autoinc(Add("Id", aftAutoIncByte), 254, 1, 0, 0, false);
  Add("V", aftByte);
  Done();
  FakeSession s;
  Buffer r = MemoryRecord();
  // Sets the null bits of both fields, so the counter field is filled from a draw.
  r[0] = 0x03;
  Manager.ApplyAutoincsToRecordBuffer(&s, r.data());
  EXPECT_EQ(r[static_cast<std::size_t>(Field(0).MemoryOffset)], 255);
  Buffer next = MemoryRecord();
  next[0] = 0x03;
  const Buffer before = next;
  // The next draw would be 256, which a byte cannot hold, so the call raises 20160 and must leave
  // the whole record byte for byte as it was.
  EXPECT_EQ(NativeCodeOf([&] { Manager.ApplyAutoincsToRecordBuffer(&s, next.data()); }), 20160);
  EXPECT_EQ(next, before) << "a refused value was written into the record";
  // The refused draw does not replace the last value this session got.
  EXPECT_EQ(Manager.GetLastAutoinc(&s, 0), 255);
}

TEST_F(FieldManagerTest, PassedMaximumRaisesAgainAndTheCounterStandsPastIt) {
  // The start value already equals the maximum, so the first draw, 4, exceeds it.
  Autoinc(Add("N", aftAutoInc), 3, 1, 1, 3, false);
  Done();
  EXPECT_EQ(MessageOf([&] { Manager.IncrementAutoinc(0); }),
            "Autoinc max value exceeded for field 'N' - Native error: 20160");
  // The counter stands at the refused value 4, and each further refused draw moves it one more
  // step.
  EXPECT_EQ(Manager.LastAutoIncValues()[0], 4);
  EXPECT_EQ(NativeCodeOf([&] { Manager.IncrementAutoinc(0); }), 20160);
  EXPECT_EQ(Manager.LastAutoIncValues()[0], 5);
}

TEST_F(FieldManagerTest, FieldNumbersOutsideTheCountersAreRefused) {
  Add("A", aftAutoInc);
  Add("B", aftAutoInc);
  Done();
  // With two counters only field numbers 0 and 1 are accepted; both 2 and −1 raise 30402.
  EXPECT_EQ(NativeCodeOf([&] { Manager.IncrementAutoinc(2); }), 30402);
  EXPECT_EQ(NativeCodeOf([&] { Manager.IncrementAutoinc(-1); }), 30402);
  // Twelve bytes hold the 4-byte count followed by one 8-byte counter; the zeroed remaining bytes
  // make the count read as 1.
  std::uint8_t block[12] = {};
  block[0] = 1;  // one counter only
  std::int32_t offset = 0;
  Manager.LoadMostUpdated(block, sizeof block, offset);
  // After loading, field 1 still exists but has no counter, and that case raises a different code,
  // 30403, than an out-of-range field number.
  EXPECT_EQ(NativeCodeOf([&] { Manager.IncrementAutoinc(1); }), 30403);
  FakeSession s;
  EXPECT_EQ(NativeCodeOf([&] { Manager.GetLastAutoinc(&s, 5); }), 30402);
}

TEST_F(FieldManagerTest, SuppliedValuesMoveTheCounterOnlyUpward) {
  Autoinc(Add("Id", aftAutoInc), 7, 1, 0, 0, false);
  Autoinc(Add("Small", aftAutoIncShortint), 0, 1, 0, 0, false);
  Done();
  FakeSession s;
  // The all-zero record has both null bits clear, so both fields count as supplied values rather
  // than requests for a draw.
  Buffer r = MemoryRecord();
  std::int32_t hundred = 100;
  std::memcpy(r.data() + Field(0).MemoryOffset, &hundred, 4);
  // 0xFF in the one-byte SHORTINT is −1, below that counter's 0, so that counter must not move.
  r[static_cast<std::size_t>(Field(1).MemoryOffset)] = 0xFF;  // -1 as a byte
  Manager.ApplyAutoincsToRecordBuffer(&s, r.data());
  EXPECT_EQ(Manager.LastAutoIncValues()[0], 100);
  EXPECT_EQ(Manager.LastAutoIncValues()[1], 0) << "-1 read as a value past the field's maximum";
  EXPECT_EQ(Manager.GetLastAutoinc(&s, 0), 100);
  // Getting the next value draws one, so the counter becomes 101 before the lower value 5 is
  // supplied below.
  EXPECT_EQ(Manager.GetNextAutoinc(&s, 0), 101);

  std::int32_t five = 5;
  std::memcpy(r.data() + Field(0).MemoryOffset, &five, 4);
  Manager.ApplyAutoincsToRecordBuffer(&s, r.data());
  // A supplied 5 is below the counter, so it stays at 101.
  EXPECT_EQ(Manager.LastAutoIncValues()[0], 101);
}

TEST_F(FieldManagerTest, SuppliedValuesAreReadAsTheirFieldTypeStoresThem) {
  Autoinc(Add("Small", aftAutoIncSmallint), 10, 1, 0, 0, false);
  Autoinc(Add("Byte", aftAutoIncByte), 10, 1, 0, 0, false);
  Autoinc(Add("Large", aftAutoIncLargeint), 10, 1, 0, 0, false);
  Done();
  FakeSession s;
  Buffer r = MemoryRecord();
  // Each value is written in its field's own width: 2 bytes, 1 byte and 8 bytes.
  const std::int16_t minusTwo = -2;
  std::memcpy(r.data() + Field(0).MemoryOffset, &minusTwo, 2);
  r[static_cast<std::size_t>(Field(1).MemoryOffset)] = 0xFF;
  const std::int64_t minusOne = -1;
  std::memcpy(r.data() + Field(2).MemoryOffset, &minusOne, 8);
  Manager.KeepSuppliedAutoincs(&s, r.data());
  // The SMALLINT −2 and the LARGEINT −1 are below 10 and leave their counters alone. The BYTE's
  // 0xFF reads as 255 unsigned and raises its counter to 255.
  EXPECT_EQ(Manager.LastAutoIncValues(), (std::vector<std::int64_t>{10, 255, 10}));
  // The BYTE counter now sits at its type's end, so the next draw is refused.
  EXPECT_EQ(NativeCodeOf([&] { Manager.IncrementAutoinc(1); }), 20160);
  EXPECT_EQ(Manager.IncrementAutoinc(0), 11);
}

TEST_F(FieldManagerTest, ACounterIsRaisedNoFurtherThanItsFieldStores) {
  Autoinc(Add("S", aftAutoIncSmallint), 30, 1, 0, 0, false);
  Autoinc(Add("W", aftAutoIncWord), 30, 1, 0, 0, true);
  Done();
  // The counters of a table whose fields are wider, kept over as a copy keeps them.
  TQXLBaseFieldManager wider(nullptr);
  // Both wider fields are INTEGER counters seeded with 70000, a value neither SMALLINT nor WORD
  // can hold.
  for (const char* name : {"S", "W"}) {
    TQXLFieldDef* f = wider.FieldDefs().AddCreated();
    f->Name = name;
    f->SetFieldDefDataType(aftAutoIncInteger, 0);
    f->AutoincInitialValue = 70000;
  }
  wider.InitLastAutoIncValues();
  EXPECT_TRUE(Manager.KeepCountersOf(wider));
  // Taking over the counters limits each one to its own field's type: 32767 for the SMALLINT and
  // 65535 for the WORD.
  EXPECT_EQ(Manager.LastAutoIncValues(), (std::vector<std::int64_t>{32767, 65535}));
  EXPECT_EQ(NativeCodeOf([&] { Manager.IncrementAutoinc(0); }), 20160);
  // The WORD counter is cycled with minimum 0, so from its type's end it wraps to 0.
  EXPECT_EQ(Manager.IncrementAutoinc(1), 0);
  FakeSession s;
  // A requested value of 1000000 is limited to the WORD's 65535 as well.
  Manager.UpdateLastAutoinc(&s, 1, 1000000);
  EXPECT_EQ(Manager.GetLastAutoinc(&s, 1), 65535);
}

TEST_F(FieldManagerTest, NullAutoincFieldsGetTheNextValue) {
  Autoinc(Add("Id", aftAutoIncSmallint), 41, 1, 0, 0, false);
  Add("Name", aftString, 5);
  Done();
  FakeSession s;
  // Filling with 0xAB shows which bytes the draw writes.
  Buffer r = MemoryRecord(0xAB);
  r[0] = 0x03;  // both NULL
  Manager.ApplyAutoincsToRecordBuffer(&s, r.data());
  EXPECT_FALSE(qxl::GetBitInBuffer(0, r.data()));
  // Only counter fields get a value; the string's null bit stays set.
  EXPECT_TRUE(qxl::GetBitInBuffer(1, r.data()));
  std::int16_t v = 0;
  std::memcpy(&v, r.data() + Field(0).MemoryOffset, 2);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(r[static_cast<std::size_t>(Field(1).MemoryOffset)], 0xAB) << "wrote past the 2-byte field";
  // The value written into the record is also this session's last value.
  EXPECT_EQ(Manager.GetLastAutoinc(&s, 0), 42);
}

TEST_F(FieldManagerTest, LastValueOfASessionThatNeverDrewOne) {
  Autoinc(Add("Id", aftAutoInc), 9, 1, 0, 0, false);
  Add("Plain", aftInteger);
  Done();
  FakeSession single, multi;
  multi.FMultiUser = true;
  // A single-user session that never drew gets the counter's current value, 9, and a field without
  // a counter gives 0.
  EXPECT_EQ(Manager.GetLastAutoinc(&single, 0), 9);
  EXPECT_EQ(Manager.GetLastAutoinc(&single, 1), 0);
  // A multi-user session that never drew raises 30012 instead.
  EXPECT_EQ(NativeCodeOf([&] { Manager.GetLastAutoinc(&multi, 0); }), 30012);
  Manager.GetNextAutoinc(&multi, 0);
  Manager.GetNextAutoinc(&single, 0);
  // Each session reports its own last draw: the multi-user one drew 10 first, then the single-user
  // one drew 11.
  EXPECT_EQ(Manager.GetLastAutoinc(&multi, 0), 10);
  EXPECT_EQ(Manager.GetLastAutoinc(&single, 0), 11);
}

TEST_F(FieldManagerTest, MostUpdatedBlockRoundTripsAndResizes) {
  Autoinc(Add("A", aftAutoInc), 5, 1, 0, 0, false);
  Add("B", aftInteger);
  Done();
  // Moves counter A from 5 to 6 so the saved block holds a value that differs from the start.
  Manager.IncrementAutoinc(0);
  std::vector<std::uint8_t> buf(64, 0xEE);
  std::int32_t offset = 3;
  Manager.SaveMostUpdated(buf.data(), static_cast<std::int32_t>(buf.size()), offset);
  // The block holds a 4-byte count and 8 bytes per field; the non-counter field B is counted too,
  // so 4 + 2×8 = 20 bytes are written after the start offset 3.
  EXPECT_EQ(offset, 3 + 4 + 16);
  EXPECT_EQ(offset, 3 + Manager.MostUpdatedSize());

  TQXLBaseFieldManager other(nullptr);
  std::int32_t readAt = 3;
  other.LoadMostUpdated(buf.data(), static_cast<std::int32_t>(buf.size()), readAt);
  // Loading advances the offset past the block by exactly as much as saving did.
  EXPECT_EQ(readAt, offset);
  EXPECT_EQ(other.LastAutoIncValues(), (std::vector<std::int64_t>{6, 0}));

  // A count of three for two fields resizes the counters to three.
  std::int32_t three = 3;
  // The count is written at offset 0, not at 3 where the block was saved, so the three counters
  // are read from whatever bytes follow; only the resulting size is checked, and 4 + 3×8 = 28
  // bytes fit in the 64-byte buffer.
  std::memcpy(buf.data(), &three, 4);
  std::int32_t at = 0;
  other.LoadMostUpdated(buf.data(), static_cast<std::int32_t>(buf.size()), at);
  EXPECT_EQ(other.LastAutoIncValues().size(), 3u);
}

TEST_F(FieldManagerTest, DamagedCounterBlocksAreRefusedUntouched) {
  Autoinc(Add("A", aftAutoInc), 5, 1, 0, 0, false);
  Done();
  struct Case {
    std::int32_t Count, BufSize, Offset;
  };
  // The cases are: a negative count; 8 counters needing 4 + 64 bytes in a 64-byte buffer; one
  // counter at offset 4 needing 16 bytes of a 12-byte buffer; a buffer too small for the count
  // itself; a negative offset; and a count whose size overflows.
  const Case cases[] = {{-1, 64, 0}, {8, 64, 0}, {1, 12, 4}, {0, 3, 0}, {0, 64, -1}, {0x7FFFFFFF, 64, 0}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buf(64, 0);
    // The count is written only where it fits inside the vector; for the negative offset nothing
    // is written.
    if (c.Offset >= 0 && c.Offset + 4 <= 64) std::memcpy(buf.data() + c.Offset, &c.Count, 4);
    std::int32_t offset = c.Offset;
    EXPECT_EQ(NativeCodeOf([&] { Manager.LoadMostUpdated(buf.data(), c.BufSize, offset); }), 10430) << c.Count;
    // A refused block must leave the caller's offset and the one counter of 5 untouched.
    EXPECT_EQ(offset, c.Offset);
    EXPECT_EQ(Manager.LastAutoIncValues(), std::vector<std::int64_t>{5});
  }
  std::uint8_t small[8];
  std::int32_t offset = 0;
  // One counter needs 4 + 8 = 12 bytes, so 8 bytes are too few to save into.
  EXPECT_EQ(NativeCodeOf([&] { Manager.SaveMostUpdated(small, sizeof small, offset); }), 10430);
}

TEST_F(FieldManagerTest, OnlyTheFirstBlobFieldsBlockSizeIsChecked) {
  Add("Id", aftInteger);
  Done();
  EXPECT_FALSE(Manager.BlobFieldsPresent());
  // Done is called again after these additions so that the new fields get offsets.
  Add("Memo", aftMemo).BLOBBlockSize = 4096;
  Add("Pic", aftGraphic).BLOBBlockSize = 0;
  Done();
  // The GRAPHIC field's block size of 0 raises nothing, because only the first BLOB field's block
  // size is checked.
  EXPECT_TRUE(Manager.BlobFieldsPresent());
  // Once the first BLOB field's block size is 0, the same call raises 10421 and names that field.
  Manager.FieldDefs().GetDef(1)->BLOBBlockSize = 0;
  EXPECT_EQ(MessageOf([&] { Manager.BlobFieldsPresent(); }),
            "BLOB block size should be > 0 for field Memo - Native error: 10421");
}

TEST_F(FieldManagerTest, DefaultsAreWrittenAndClearTheNullBit) {
  Add("Count", aftInteger).DefaultValue->SetAsInteger(42);
  Add("Name", aftString, 8).DefaultValue->SetAsAnsiString("abc");
  Add("NoDefault", aftInteger);
  Add("Memo", aftMemo).DefaultValue->SetAsAnsiString("never");
  Done();
  Buffer r = MemoryRecord();
  // Sets the null bits of all four fields.
  r[0] = 0x0F;
  // The defaults in this test are plain values, applied here without a session.
  Manager.ApplyDefaultValuesToRecordBuffer(nullptr, r.data());
  // Only bits 0 and 1 are cleared, for Count and Name. NoDefault has no value, and Memo keeps its
  // default unapplied, so both stay NULL.
  EXPECT_EQ(r[0], 0x0C);
  std::int32_t count = 0;
  std::memcpy(&count, r.data() + Field(0).MemoryOffset, 4);
  EXPECT_EQ(count, 42);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + Field(1).MemoryOffset), "abc");
}

TEST_F(FieldManagerTest, ADefaultLongerThanItsColumnIsRefusedWithoutOverrun) {
  Add("Code", aftString, 3).DefaultValue->SetAsAnsiString("far too long for three");
  Add("After", aftInteger);
  Done();
  // Filled with 0x11 and with both null bits set, so that any partial write, including one to a
  // null bit, changes the record.
  Buffer r = MemoryRecord(0x11);
  r[0] = 0x03;
  const Buffer before = r;
  // A default longer than its 3-character column raises 30526 and must leave every byte as it was.
  EXPECT_EQ(NativeCodeOf([&] { Manager.ApplyDefaultValuesToRecordBuffer(nullptr, r.data()); }), 30526);
  EXPECT_EQ(r, before);
}

namespace {

// An expression whose value the test sets.
class ValueExpression : public TestExpression {
public:
  // Returns the variant it owns, so a test can change the computed value after giving up ownership
  // of the expression.
  TQXLVariant* GetValue(bool) override { return &Value; }
  TQXLVariant Value;
};

}  // namespace

TEST_F(FieldManagerTest, ExpressionDefaultsAreComputedCastAndBounded) {
  TQXLFieldDef& n = Add("N", aftInteger);
  n.DefaultValue->SetAsAnsiString("1+1");
  auto expr = std::make_unique<ValueExpression>();
  // Gives N a computed default of 7.0, which differs from its stored default text.
  expr->Value.SetAsDouble(7.0);
  // Keeps a raw pointer so the value can still be changed once the field owns the expression.
  ValueExpression* e = expr.get();
  n.DefaultValueExpr = std::move(expr);
  TQXLFieldDef& s = Add("S", aftString, 2);
  s.DefaultValue->SetAsAnsiString("x");
  auto longExpr = std::make_unique<ValueExpression>();
  longExpr->Value.SetAsAnsiString("much longer");
  // S holds 2 characters, so this computed text is too long for it.
  s.DefaultValueExpr = std::move(longExpr);
  Done();

  Buffer r = MemoryRecord();
  r[0] = 0x03;
  // N's default is written before S's too-long one raises 30526, so N already holds 7.
  EXPECT_EQ(NativeCodeOf([&] { Manager.ApplyDefaultValuesToRecordBuffer(nullptr, r.data()); }), 30526);
  std::int32_t v = 0;
  std::memcpy(&v, r.data() + Field(0).MemoryOffset, 4);
  // The 7.0 computed as a double is written to the integer field as 7.
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(qxl::GetBitInBuffer(0, r.data()));
  // The record's last byte stays 0, so S's computed text was not written past the end.
  EXPECT_EQ(r.back(), 0) << "the too-long computed default ran into the record's end";

  // A default that computes to NULL leaves the field NULL.
  e->Value.Clear();
  // With a computed NULL for N, and S left with neither an expression nor a default, both null
  // bits must stay set.
  Manager.FieldDefs().GetDef(1)->DefaultValueExpr.reset();
  Manager.FieldDefs().GetDef(1)->DefaultValue->Clear();
  Buffer r2 = MemoryRecord();
  r2[0] = 0x03;
  Manager.ApplyDefaultValuesToRecordBuffer(nullptr, r2.data());
  EXPECT_EQ(r2[0], 0x03);
}
