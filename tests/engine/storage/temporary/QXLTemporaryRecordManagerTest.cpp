// The temporary record manager: records kept in a cache sized from the free
// memory and spilled a page at a time to a temporary file beyond it, read
// back in order of addition; 48-bit record identities; an append-only store
// whose last record may stand for copies of it.
#include "engine/storage/temporary/QXLTemporaryRecordManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/schema/QXLFieldDef.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace qxl {
namespace {

constexpr std::int32_t RecordSize = 8;

struct Store {
  // FreeMemory of 10 * 8 * Cached bytes leaves room for Cached records.
  Store(std::int64_t Cached, bool DisableTempFiles = false)
      : RM(RecordSize, 3, 2, DisableTempFiles, Cached * 10 * RecordSize) {}

  void Add(std::int64_t Count) {
    for (std::int64_t i = 0; i < Count; ++i) {
      std::uint8_t record[RecordSize];
      const std::int64_t value = RM.RecordCount() * 7 + 1;
      std::memcpy(record, &value, sizeof value);
      TQXLPageItemID id{};
      ASSERT_TRUE(RM.AddRecord(0, record, id));
      ASSERT_EQ(TemporaryRecordNo(id), RM.RecordCount() - 1);
    }
  }
  // The record numbers met walking the whole store one way, each checked against its value.
  std::vector<std::int64_t> Walk(TQXLGetRecordMode Mode) {
    TQXLNavigationInfo nav;
    (Mode == grmNext ? nav.FirstPosition : nav.LastPosition) = true;
    nav.GetRecordMode = Mode;
    std::uint8_t record[RecordSize];
    nav.RecordBuffer = record;
    std::vector<std::int64_t> seen;
    for (RM.GetRecordBuffer(0, nav); nav.GetRecordResult == grrOK; RM.GetRecordBuffer(0, nav)) {
      const std::int64_t n = TemporaryRecordNo(nav.RecordID);
      std::int64_t value;
      std::memcpy(&value, record, sizeof value);
      EXPECT_EQ(value, n * 7 + 1) << "record " << n;
      seen.push_back(n);
    }
    EXPECT_EQ(nav.GetRecordResult, Mode == grmNext ? grrEOF : grrBOF);
    return seen;
  }
  static std::vector<std::int64_t> Numbers(std::int64_t From, std::int64_t To, std::int64_t Step) {
    std::vector<std::int64_t> v;
    for (std::int64_t n = From; Step > 0 ? n <= To : n >= To; n += Step) v.push_back(n);
    return v;
  }

  TQXLTemporaryRecordManager RM;
};

TEST(TemporaryRecordManager, RecordsBeyondTheMemoryShareSpillAndReadBackInOrder) {
  for (std::int64_t cached : {0, 1, 5}) {
    Store s(cached);
    s.Add(23);
    EXPECT_EQ(s.RM.MaxCachedRecordCount(), cached);
    EXPECT_EQ(s.RM.CachedRecordCount(), cached);
    EXPECT_NE(s.RM.TempPageFile(), nullptr);
    EXPECT_EQ(s.Walk(grmNext), Store::Numbers(0, 22, 1)) << cached << " cached";
    EXPECT_EQ(s.Walk(grmPrior), Store::Numbers(22, 0, -1)) << cached << " cached";
    // Reads between adds see the records still waiting to be written.
    s.Add(2);
    EXPECT_EQ(s.Walk(grmPrior).front(), 24);
    s.RM.Empty(-2);
    EXPECT_EQ(s.RM.TempPageFile(), nullptr);
    EXPECT_TRUE(s.Walk(grmNext).empty());
    s.Add(4);
    EXPECT_EQ(s.Walk(grmNext), Store::Numbers(0, 3, 1));
  }
}

TEST(TemporaryRecordManager, WithTemporaryFilesDisabledEverythingStaysInMemory) {
  Store s(2, true);
  s.Add(50);
  EXPECT_EQ(s.RM.CachedRecordCount(), 50);
  EXPECT_EQ(s.RM.TempPageFile(), nullptr);
  EXPECT_EQ(s.Walk(grmNext), Store::Numbers(0, 49, 1));
}

TEST(TemporaryRecordManager, AppendOnlyNavigationAndNumbers) {
  Store s(2);
  s.Add(4);
  std::uint8_t record[RecordSize] = {};
  TQXLPageItemID id = TemporaryRecordID(1);
  EXPECT_FALSE(s.RM.UpdateRecord(0, record, id));
  EXPECT_FALSE(s.RM.DeleteRecord(0, id));
  EXPECT_EQ(s.RM.RecordCount(), 4);
  EXPECT_EQ(s.RM.GetApproximateRecNo(0, TemporaryRecordID(3)), 4);
  EXPECT_EQ(s.RM.GetApproximateRecNo(0, TemporaryRecordID(4)), -1);

  TQXLNavigationInfo nav;
  nav.RecordBuffer = record;
  nav.RecordID = TemporaryRecordID(4);
  nav.GetRecordMode = grmCurrent;
  s.RM.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrError);
  nav.RecordID = TemporaryRecordID(3);
  nav.GetRecordMode = grmNext;
  s.RM.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
  nav.FirstPosition = true;
  nav.GetRecordMode = grmPrior;
  s.RM.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrBOF);
  nav.FirstPosition = false;
  nav.RecordBuffer = nullptr;
  nav.RecordID = TemporaryRecordID(2);
  nav.GetRecordMode = grmCurrent;
  EXPECT_EQ(NativeCodeOf([&] { s.RM.GetRecordBuffer(0, nav); }), 10127);
  EXPECT_EQ(NativeCodeOf([] { TQXLTemporaryRecordManager rm(0, 10, 1000, false, 1 << 20); }), 10124);
}

// A repeated last record reads as copies of it, wherever the stored records
// lie (the cache or the spill file), and is kept once: its copies take no
// room, the store takes no record after them, and a repeat can be taken back.
TEST(TemporaryRecordManager, ARepeatedLastRecordReadsAsCopiesAndIsKeptOnce) {
  for (std::int64_t cached : {0, 2, 5}) {
    SCOPED_TRACE(cached);
    Store s(cached);
    s.Add(4);
    ASSERT_TRUE(s.RM.RepeatLastRecord(1000));
    EXPECT_EQ(s.RM.RecordCount(), 1004);
    EXPECT_EQ(s.RM.StoredRecordCount(), 4);
    for (const TQXLGetRecordMode Mode : {grmNext, grmPrior}) {
      TQXLNavigationInfo nav;
      (Mode == grmNext ? nav.FirstPosition : nav.LastPosition) = true;
      nav.GetRecordMode = Mode;
      std::uint8_t record[RecordSize];
      nav.RecordBuffer = record;
      std::int64_t Count = 0;
      for (s.RM.GetRecordBuffer(0, nav); nav.GetRecordResult == grrOK; s.RM.GetRecordBuffer(0, nav), ++Count) {
        const std::int64_t n = TemporaryRecordNo(nav.RecordID);
        std::int64_t value;
        std::memcpy(&value, record, sizeof value);
        ASSERT_EQ(value, std::min<std::int64_t>(n, 3) * 7 + 1) << "record " << n;
      }
      EXPECT_EQ(Count, 1004);
    }
    std::uint8_t record[RecordSize] = {};
    TQXLPageItemID id{};
    EXPECT_FALSE(s.RM.AddRecord(0, record, id));
    s.RM.RemoveLastRecord();
    EXPECT_EQ(s.RM.RecordCount(), 1003);
    EXPECT_EQ(s.RM.StoredRecordCount(), 4);
    s.RM.Empty(0);
    s.Add(2);
    EXPECT_EQ(s.Walk(grmNext), Store::Numbers(0, 1, 1));
  }
  Store empty(1);
  EXPECT_FALSE(empty.RM.RepeatLastRecord(3));
  EXPECT_EQ(empty.RM.RecordCount(), 0);
}

TEST(TemporaryRecordManager, IdentitiesHold48BitNumbers) {
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{0x7FFFFFFF}, std::int64_t{0x80000001},
                         std::int64_t{0x123480000001}, std::int64_t{0xFFFFFFFFFFFF}}) {
    const TQXLPageItemID id = TemporaryRecordID(n);
    EXPECT_EQ(TemporaryRecordNo(id), n);
  }
  EXPECT_EQ(+TemporaryRecordID(0x123480000001).PageItemNo, 0x1234);
  Store s(1);
  EXPECT_EQ(s.RM.CompareRecordID(TemporaryRecordID(0x80000000), TemporaryRecordID(0x7FFFFFFF)), 1);
  EXPECT_EQ(s.RM.CompareRecordID(TemporaryRecordID(0x100000000), TemporaryRecordID(0xFFFFFFFF)), 1);
  EXPECT_EQ(s.RM.CompareRecordID(TemporaryRecordID(5), TemporaryRecordID(6)), -1);
}

TEST(TemporaryRecordManager, TheCacheLimitFromFreeMemoryFitsItsFields) {
  constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int64_t FreeMemory;
    std::int32_t RecordSize;
    std::int32_t Expected;
  };
  const Case cases[] = {
      {1000, 10, 10},
      {0, 8, 0},
      {-5, 8, 0},
      // A tenth of 1 TiB in 8-byte records passes one memory block's size.
      {std::int64_t{1} << 40, 8, static_cast<std::int32_t>(0x7FFFFFFF / 8)},
      // In 1-byte records it passes the 32-bit count.
      {std::int64_t{1} << 40, 1, static_cast<std::int32_t>(int32Max)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaxCachedRecordCount(c.FreeMemory, c.RecordSize), c.Expected) << c.FreeMemory << " / " << c.RecordSize;
}

// The used length of a wide record ends at its last byte that is not zero,
// wherever that byte lies against the blocks the zero tail is compared in.
TEST(TemporaryRecordManager, UsedBytesEndAtTheLastByteSet) {
  constexpr std::size_t Size = 3 * 4096 + 100;
  struct TCase {
    std::size_t SetAt;  // Size: no byte set
    std::size_t Used;
  };
  const TCase Cases[] = {{Size, 0},         {0, 1},           {4095, 4096},     {4096, 4097},
                         {Size - 4097, Size - 4096}, {Size - 4096, Size - 4095}, {Size - 1, Size},
                         {100, 101},        {2 * 4096 + 99, 2 * 4096 + 100}};
  for (const TCase& c : Cases) {
    std::vector<std::uint8_t> Buffer(Size, 0);
    // A byte set before the last one must not end the scan early either.
    if (c.SetAt < Size) {
      Buffer[c.SetAt] = 7;
      Buffer[c.SetAt / 2] = 1;
    }
    EXPECT_EQ(UsedBytes(Buffer.data(), Size), c.Used) << "byte set at " << c.SetAt;
  }
  const std::uint8_t Small[3] = {1, 0, 0};
  EXPECT_EQ(UsedBytes(Small, 3), 1u);
  EXPECT_EQ(UsedBytes(Small, 0), 0u);
}

// Wide records (a long VARCHAR holding a short text) take what they hold in
// the cache, their trailing zeros restored when read; the spill page exists
// only once a record spills, and it holds what fits in its byte limit.
TEST(TemporaryRecordManager, WideRecordsTakeWhatTheyHoldAndSpillOneAtATime) {
  constexpr std::int32_t Wide = 1024 * 1024;
  // A memory share of one full record.
  TQXLTemporaryRecordManager RM(Wide, 10, 100, false, std::int64_t{10} * Wide);
  EXPECT_EQ(SpillPageRecordCount(10, Wide), 10);
  EXPECT_EQ(SpillPageRecordCount(10, std::numeric_limits<std::int32_t>::max()), 1);

  std::vector<std::uint8_t> Record(Wide, 0);
  const auto Fill = [&](std::int32_t n) {
    std::fill(Record.begin(), Record.end(), 0);
    Record[0] = static_cast<std::uint8_t>(n + 1);
    // Every third record is used to its last byte.
    if (n % 3 == 2) Record[Wide - 1] = static_cast<std::uint8_t>(n + 1);
  };
  std::int64_t Expected = 0;
  for (std::int32_t n = 0; n < 6; ++n) {
    Fill(n);
    TQXLPageItemID Id{};
    ASSERT_TRUE(RM.AddRecord(0, Record.data(), Id));
    if (n < 3) {
      Expected += n % 3 == 2 ? Wide : 1;
      EXPECT_EQ(RM.TempPageFile(), nullptr) << n;
    }
  }
  // Records are cached while the share is not used up: two short ones and a
  // full one; the rest spilled.
  EXPECT_EQ(RM.CachedRecordCount(), 3);
  EXPECT_EQ(RM.WideCacheBytes(), Expected);
  EXPECT_NE(RM.TempPageFile(), nullptr);

  TQXLNavigationInfo Nav;
  Nav.FirstPosition = true;
  Nav.GetRecordMode = grmNext;
  std::vector<std::uint8_t> Read(Wide, 0xAA);
  Nav.RecordBuffer = Read.data();
  std::int32_t Seen = 0;
  for (RM.GetRecordBuffer(0, Nav); Nav.GetRecordResult == grrOK; RM.GetRecordBuffer(0, Nav), ++Seen) {
    Fill(Seen);
    EXPECT_TRUE(Read == Record) << "record " << Seen;
    std::fill(Read.begin(), Read.end(), 0xAA);
  }
  EXPECT_EQ(Seen, 6);

  RM.RemoveLastRecord();
  RM.Empty(0);
  EXPECT_EQ(RM.WideCacheBytes(), 0);
  EXPECT_EQ(RM.TempPageFile(), nullptr);
}

// With the used bytes told by the record's fields, a wide record read into a
// buffer that held a longer one still comes back byte for byte: the longer
// text's bytes after the shorter one are cleared, the field after it kept.
TEST(TemporaryRecordManager, WideRecordsReadOverLongerOnesComeBackWhole) {
  TQXLFieldDefs Defs;
  for (const auto& [type, size] : {std::pair{aftString, 100000}, std::pair{aftInteger, 0}}) {
    TQXLFieldDef* f = Defs.AddCreated();
    f->Name = "F" + std::to_string(Defs.Count());
    f->SetFieldDefDataType(type, size);
  }
  Defs.RecalcFieldOffsets();
  const std::int32_t Size = Defs.GetMemoryRecordBufferSize();
  TQXLTemporaryRecordManager RM(Size, 10, 100, false, std::int64_t{100} * Size);
  RM.SetRecordUsedBytes([&](const std::uint8_t* Record) {
    return static_cast<std::size_t>(RecordUsedBytes(Defs, Record, Size));
  });
  const std::string Texts[] = {std::string(90000, 'L'), "ab", "", std::string(5000, 'm'), "z"};
  const auto Image = [&](std::size_t n) {
    std::vector<std::uint8_t> Record(static_cast<std::size_t>(Size), 0);
    Record[0] = Texts[n].empty() ? 1 : 0;
    std::memcpy(Record.data() + Defs.GetDef(0)->MemoryOffset, Texts[n].data(), Texts[n].size());
    // The integer after the text: set for every other record.
    if (n % 2 == 0) Record[static_cast<std::size_t>(Defs.GetDef(1)->MemoryOffset)] = static_cast<std::uint8_t>(n + 1);
    return Record;
  };
  for (std::size_t n = 0; n < std::size(Texts); ++n) {
    TQXLPageItemID Id{};
    ASSERT_TRUE(RM.AddRecord(0, Image(n).data(), Id));
  }
  EXPECT_EQ(RM.CachedRecordCount(), 5);
  // Each takes what it holds: up to the integer when set, else its text.
  const std::int64_t ToInteger = Defs.GetDef(1)->MemoryOffset + 1;
  EXPECT_EQ(RM.WideCacheBytes(), 3 * ToInteger + (1 + 2) + (1 + 5000));

  std::vector<std::uint8_t> Read(static_cast<std::size_t>(Size), 0);
  TQXLNavigationInfo Nav;
  Nav.RecordBuffer = Read.data();
  // Forwards, then backwards: each record read over its neighbour.
  for (const TQXLGetRecordMode Mode : {grmNext, grmPrior}) {
    Nav.FirstPosition = Mode == grmNext;
    Nav.LastPosition = Mode == grmPrior;
    Nav.GetRecordMode = Mode;
    std::size_t Seen = 0;
    for (RM.GetRecordBuffer(0, Nav); Nav.GetRecordResult == grrOK; RM.GetRecordBuffer(0, Nav), ++Seen) {
      const std::size_t n = Mode == grmNext ? Seen : std::size(Texts) - 1 - Seen;
      EXPECT_TRUE(Read == Image(n)) << "record " << n << (Mode == grmNext ? " forwards" : " backwards");
    }
    EXPECT_EQ(Seen, std::size(Texts));
  }
}

}  // namespace
}  // namespace qxl
