// Wide text fields in a record buffer: the used bytes of a record found from
// its values, a record cleared as far as its values reach, a text replaced
// by a shorter one with zeros after it. Each is checked against the whole
// record's bytes, so that a byte left behind shows.
#include "engine/core/abstract/QXLWideText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/schema/QXLFieldDef.h"

namespace qxl {}
using namespace qxl;

namespace {

// Id INTEGER, Name VARCHAR(100000), N INTEGER, Wide WideString(40000),
// Short VARCHAR(10): two wide text fields, narrow fields between and after.
struct WideLayout {
  TQXLFieldDefs Defs;
  std::vector<std::uint8_t> Record;

  WideLayout() {
    const std::pair<TQXLAdvancedFieldType, std::int32_t> fields[] = {
        {aftInteger, 0}, {aftString, 100000}, {aftInteger, 0}, {aftWideString, 40000}, {aftString, 10}};
    for (const auto& [type, size] : fields) {
      TQXLFieldDef* f = Defs.AddCreated();
      f->Name = "F" + std::to_string(Defs.Count());
      f->SetFieldDefDataType(type, size);
    }
    Defs.RecalcFieldOffsets();
    Record.assign(static_cast<std::size_t>(Defs.GetMemoryRecordBufferSize()), 0);
  }
  const TQXLFieldDef& Field(std::int32_t No) const { return *Defs.GetDef(No); }
  std::uint8_t* At(std::int32_t No) { return Record.data() + Field(No).MemoryOffset; }
  void Text(std::int32_t No, const std::string& T) { std::memcpy(At(No), T.data(), T.size()); }
  std::int64_t Size() const { return static_cast<std::int64_t>(Record.size()); }
};

}  // namespace

TEST(QXLWideText, OnlyTextFieldsAboveTheLimitAreWide) {
  WideLayout L;
  EXPECT_FALSE(IsWideTextField(L.Field(0)));
  EXPECT_TRUE(IsWideTextField(L.Field(1)));
  EXPECT_TRUE(IsWideTextField(L.Field(3)));
  EXPECT_FALSE(IsWideTextField(L.Field(4)));
  TQXLFieldDef Bytes;
  Bytes.SetFieldDefDataType(aftBytes, 100000);
  EXPECT_FALSE(IsWideTextField(Bytes));
}

// For a record whose wide text fields are zero after their terminator, the
// used bytes found from the values are those found from the record's end.
TEST(QXLWideText, UsedBytesFromTheValuesAreThoseOfTheWholeRecord) {
  struct TCase {
    const char* Name;
    std::function<void(WideLayout&)> Set;
  };
  const TCase Cases[] = {
      {"all zero", [](WideLayout&) {}},
      {"null bitmap only", [](WideLayout& L) { L.Record[0] = 0x1F; }},
      {"integer before the wide fields", [](WideLayout& L) { L.At(0)[3] = 9; }},
      {"short text in the first wide field", [](WideLayout& L) { L.Text(1, "Anna"); }},
      {"the first wide field full", [](WideLayout& L) { std::memset(L.At(1), 'x', 100000); }},
      {"integer between the wide fields",
       [](WideLayout& L) {
         L.Text(1, "Anna");
         L.At(2)[0] = 1;
       }},
      {"wide text whose last unit ends in a zero byte", [](WideLayout& L) { L.Text(3, std::string("A\0B\0", 4)); }},
      {"wide text whose last byte is its high byte", [](WideLayout& L) { L.Text(3, std::string("A\0\0\1", 4)); }},
      {"the narrow text after the wide fields",
       [](WideLayout& L) {
         L.Text(1, "x");
         L.Text(4, "abc");
       }},
      {"the last byte of the record", [](WideLayout& L) { L.Record.back() = 1; }},
  };
  for (const TCase& c : Cases) {
    WideLayout L;
    c.Set(L);
    EXPECT_EQ(RecordUsedBytes(L.Defs, L.Record.data(), L.Size()),
              static_cast<std::int64_t>(UsedBytes(L.Record.data(), L.Record.size())))
        << c.Name;
  }
}

TEST(QXLWideText, ARecordIsClearedAsFarAsItsValuesReach) {
  WideLayout L;
  L.Record[0] = 0xFF;
  L.At(0)[0] = 7;
  L.Text(1, std::string(70000, 'n'));
  L.At(2)[2] = 5;
  L.Text(3, std::string("h\0i\0", 4));
  L.Text(4, "tail");
  ClearRecordBytes(L.Defs, L.Record.data(), 1, L.Size());
  EXPECT_EQ(L.Record[0], 0xFF);
  EXPECT_EQ(UsedBytes(L.Record.data(), L.Record.size()), 1u);

  // A short range is cleared whole, whatever it holds.
  std::memset(L.Record.data(), 0x5A, 100);
  ClearRecordBytes(L.Defs, L.Record.data(), 10, 60);
  EXPECT_EQ(L.Record[9], 0x5A);
  for (std::size_t i = 10; i < 60; ++i) EXPECT_EQ(L.Record[i], 0) << i;
  EXPECT_EQ(L.Record[60], 0x5A);
}

TEST(QXLWideText, AShorterTextLeavesZerosWhereTheLongerOneWas) {
  struct TCase {
    std::int32_t Field;
    std::string Old, New;  // the new one with its terminator
  };
  const TCase Cases[] = {{1, std::string(80000, 'o'), std::string("ab\0", 3)},
                         {1, "abc", std::string("abcdef\0", 7)},
                         {1, "", std::string("x\0", 2)},
                         {3, std::string("l\0o\0n\0g\0", 8), std::string("s\0\0\0", 4)}};
  for (const TCase& c : Cases) {
    WideLayout L;
    L.Text(c.Field, c.Old);
    L.Text(c.Field + 1, std::string("\1", 1));  // the next field keeps its byte
    std::vector<std::uint8_t> Expected = L.Record;
    std::memset(Expected.data() + L.Field(c.Field).MemoryOffset, 0, c.Old.size());
    std::memcpy(Expected.data() + L.Field(c.Field).MemoryOffset, c.New.data(), c.New.size());
    ReplaceWideText(L.Field(c.Field), L.At(c.Field), c.New.data(), static_cast<std::int32_t>(c.New.size()));
    EXPECT_TRUE(L.Record == Expected) << c.Field << " " << c.Old.size() << " -> " << c.New.size();
  }
}
